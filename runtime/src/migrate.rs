//! Embedded migrations, as `kelp::migrate!` writes them out.

use std::borrow::Cow;

/// The kind of one migration file.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum MigrationType {
    /// `<version>_<description>.sql`
    Simple,
    /// `<version>_<description>.up.sql`
    ReversibleUp,
    /// `<version>_<description>.down.sql`
    ReversibleDown,
}

impl MigrationType {
    /// Whether this is one half of a reversible pair.
    pub fn is_reversible(self) -> bool {
        !matches!(self, MigrationType::Simple)
    }

    /// Whether this migration undoes another.
    pub fn is_down_migration(self) -> bool {
        matches!(self, MigrationType::ReversibleDown)
    }
}

/// One migration: its SQL and what was read from its file name and content.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Migration {
    pub version: i64,
    pub description: Cow<'static, str>,
    pub migration_type: MigrationType,
    pub sql: Cow<'static, str>,
    pub no_tx: bool,
    pub checksum: Cow<'static, [u8]>,
}

/// An ordered set of migrations and the settings for applying them.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Migrator {
    pub migrations: Cow<'static, [Migration]>,
    pub ignore_missing: bool,
    pub locking: bool,
    pub no_tx: bool,
}

impl Migrator {
    /// No migrations, default settings; generated migrators take their other fields from here.
    pub const DEFAULT: Migrator = Migrator {
        migrations: Cow::Borrowed(&[]),
        ignore_missing: false,
        locking: true,
        no_tx: false,
    };

    /// The migrations in the order they are applied.
    pub fn iter(&self) -> std::slice::Iter<'_, Migration> {
        self.migrations.iter()
    }

    /// Versions of the migrations that run forward (simple and up migrations), in order.
    pub fn versions(&self) -> Vec<i64> {
        self.iter().filter(|m| !m.migration_type.is_down_migration()).map(|m| m.version).collect()
    }
}

impl Default for Migrator {
    fn default() -> Self {
        Migrator::DEFAULT
    }
}
