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
    /// Whether runners on one database take turns; off for callers that keep them apart.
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

/// One row of the table of applied migrations, as a runner reads it.
pub(crate) struct Applied {
    pub(crate) version: i64,
    pub(crate) checksum: Vec<u8>,
    pub(crate) success: bool,
}

/// A database that the migrator runs on: a connection or pool of one of the databases.
pub trait MigrateTarget {
    #[doc(hidden)]
    fn run_migrations(self, migrator: &Migrator) -> Result<(), MigrateError>;
    #[doc(hidden)]
    fn undo_migrations(self, migrator: &Migrator, target: i64) -> Result<(), MigrateError>;
}

impl Migrator {
    /// Applies every embedded migration not applied yet, in version order, each in a transaction
    /// of its own unless it (or the migrator) is marked no-transaction. Another runner on the
    /// same database is waited for while it runs.
    pub fn run(&self, target: impl MigrateTarget) -> Result<(), MigrateError> {
        target.run_migrations(self)
    }

    /// Undoes the applied migrations above `target`, newest first, each with its down migration
    /// (in a transaction unless marked no-transaction). Fails before undoing anything when one
    /// of them has no down migration.
    pub fn undo(&self, executor: impl MigrateTarget, target: i64) -> Result<(), MigrateError> {
        executor.undo_migrations(self, target)
    }

    /// The forward (simple and up) migrations, in version order; two with one version fail.
    pub(crate) fn forward(&self) -> Result<Vec<&Migration>, MigrateError> {
        let mut forward: Vec<&Migration> = self.iter().filter(|m| !m.migration_type.is_down_migration()).collect();
        forward.sort_by_key(|m| m.version);
        if let Some(pair) = forward.windows(2).find(|pair| pair[0].version == pair[1].version) {
            return Err(MigrateError::DuplicateVersion(pair[0].version));
        }
        Ok(forward)
    }

    /// Checks the recorded migrations against the embedded ones: none incomplete, none missing
    /// (unless `ignore_missing`), none changed since it was applied.
    pub(crate) fn check(&self, applied: &[Applied], forward: &[&Migration]) -> Result<(), MigrateError> {
        if let Some(dirty) = applied.iter().find(|a| !a.success) {
            return Err(MigrateError::Dirty(dirty.version));
        }
        for a in applied {
            match forward.iter().find(|m| m.version == a.version) {
                Some(m) if *m.checksum != *a.checksum => return Err(MigrateError::VersionMismatch(a.version)),
                Some(_) => {}
                None if self.ignore_missing => {}
                None => return Err(MigrateError::VersionMissing(a.version)),
            }
        }
        Ok(())
    }

    /// The down migrations that undo the applied ones above `target`, newest first; fails when
    /// one of them has none.
    pub(crate) fn steps_to_undo(&self, applied: &[Applied], target: i64) -> Result<Vec<&Migration>, MigrateError> {
        let mut steps = Vec::new();
        for a in applied.iter().rev().filter(|a| a.version > target) {
            let down = self
                .iter()
                .find(|m| m.version == a.version && m.migration_type.is_down_migration())
                .ok_or(MigrateError::NotReversible(a.version))?;
            steps.push(down);
        }
        Ok(steps)
    }

    /// `run` on one connection: within the runner's turn, the record checked, then every
    /// migration not applied yet applied in version order.
    pub(crate) fn run_on(&self, conn: &impl MigrationConnection) -> Result<(), MigrateError> {
        let forward = self.forward()?;
        conn.with_turn(self, || {
            let applied = conn.applied()?;
            self.check(&applied, &forward)?;
            for migration in forward.iter().filter(|m| !applied.iter().any(|a| a.version == m.version)) {
                conn.apply(migration, self.no_tx || migration.no_tx)?;
            }
            Ok(())
        })
    }

    /// `undo` on one connection: within the runner's turn, the record checked, then the applied
    /// migrations above `target` reverted, newest first.
    pub(crate) fn undo_on(&self, conn: &impl MigrationConnection, target: i64) -> Result<(), MigrateError> {
        let forward = self.forward()?;
        conn.with_turn(self, || {
            let applied = conn.applied()?;
            self.check(&applied, &forward)?;
            for down in self.steps_to_undo(&applied, target)? {
                conn.revert(down, self.no_tx || down.no_tx)?;
            }
            Ok(())
        })
    }
}

/// What the migrator needs of one connection of a database.
pub(crate) trait MigrationConnection {
    /// Runs `f` holding this runner's turn on the database (unless `locking` is off).
    fn with_turn<T>(&self, migrator: &Migrator, f: impl FnOnce() -> Result<T, MigrateError>) -> Result<T, MigrateError>;
    /// The record of applied migrations, in version order.
    fn applied(&self) -> Result<Vec<Applied>, MigrateError>;
    /// Applies one migration and records it, in a transaction of its own unless `no_tx`.
    fn apply(&self, migration: &Migration, no_tx: bool) -> Result<(), MigrateError>;
    /// Runs one down migration and removes its version from the record.
    fn revert(&self, down: &Migration, no_tx: bool) -> Result<(), MigrateError>;
}

/// The runner's error out of `kelp::Error`, which carries it through a database's
/// `Executor::with_connection`.
pub(crate) fn unwrap_migrate(e: crate::error::Error) -> MigrateError {
    match e {
        crate::error::Error::Migrate(e) => *e,
        other => MigrateError::Database(other),
    }
}

impl Default for Migrator {
    fn default() -> Self {
        Migrator::DEFAULT
    }
}

/// Why applying or undoing migrations failed. Every check that can fail before a migration runs
/// does so before the first one is applied.
#[derive(Debug)]
#[non_exhaustive]
pub enum MigrateError {
    /// A statement of the runner itself failed (its table, a transaction).
    Database(crate::Error),
    /// The SQL of a migration failed. Run in a transaction, nothing of it was kept; run without
    /// one, it stays recorded as not successful (see `Dirty`).
    Execute { version: i64, source: crate::Error },
    /// An applied migration's checksum differs from the embedded migration of that version.
    VersionMismatch(i64),
    /// A migration recorded as applied is not among the embedded ones (and `ignore_missing` is
    /// not set).
    VersionMissing(i64),
    /// A migration run without a transaction failed earlier; the database needs fixing by hand.
    Dirty(i64),
    /// Another runner kept the database's migrations locked for longer than this one waits:
    /// applying the migration of this version, when its record could be read.
    InProgress(Option<i64>),
    /// Two forward migrations share a version; neither can be recorded apart from the other.
    DuplicateVersion(i64),
    /// Undoing would have to revert a migration that has no down migration.
    NotReversible(i64),
}

impl std::fmt::Display for MigrateError {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        match self {
            MigrateError::Database(e) => write!(f, "while running migrations: {e}"),
            MigrateError::Execute { version, source } => write!(f, "migration {version} failed: {source}"),
            MigrateError::VersionMismatch(v) => {
                write!(f, "migration {v} was previously applied but has been modified")
            }
            MigrateError::VersionMissing(v) => {
                write!(f, "migration {v} was previously applied but is missing in the resolved migrations")
            }
            MigrateError::Dirty(v) => write!(
                f,
                "migration {v} is partially applied; fix and remove its row from the migrations table"
            ),
            MigrateError::InProgress(Some(v)) => write!(f, "migration {v} is being applied by another process"),
            MigrateError::InProgress(None) => write!(f, "another process is applying migrations to this database"),
            MigrateError::DuplicateVersion(v) => write!(f, "more than one migration has version {v}"),
            MigrateError::NotReversible(v) => {
                write!(f, "migration {v} cannot be undone: it has no down migration")
            }
        }
    }
}

impl std::error::Error for MigrateError {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            MigrateError::Database(e) | MigrateError::Execute { source: e, .. } => Some(e),
            _ => None,
        }
    }
}
