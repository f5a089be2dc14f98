//! Applying and undoing embedded migrations on SQLite. Applied migrations are recorded in the
//! table `_kelp_migrations`: version, description, checksum and whether the migration completed.
//!
//! `Migrator::locking` has no effect here: SQLite locks the whole database for a write
//! transaction, so two runners on one file cannot interleave their transactions.

use crate::error::Error;
use crate::migrate::{MigrateError, Migration, Migrator};

use super::connection::Executor;

/// The table of applied migrations.
pub const MIGRATIONS_TABLE: &str = "_kelp_migrations";

const CREATE_TABLE: &str = "CREATE TABLE IF NOT EXISTS _kelp_migrations (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL
);";

/// One row of the migrations table.
struct Applied {
    version: i64,
    checksum: Vec<u8>,
    success: bool,
}

fn db(e: rusqlite::Error) -> MigrateError {
    MigrateError::Database(Error::from(e))
}

fn applied(conn: &rusqlite::Connection) -> Result<Vec<Applied>, MigrateError> {
    conn.execute_batch(CREATE_TABLE).map_err(db)?;
    let mut statement =
        conn.prepare("SELECT version, checksum, success FROM _kelp_migrations ORDER BY version").map_err(db)?;
    let rows = statement
        .query_map([], |row| Ok(Applied { version: row.get(0)?, checksum: row.get(1)?, success: row.get(2)? }))
        .map_err(db)?;
    rows.collect::<Result<_, _>>().map_err(db)
}

/// Runs `f` in a transaction of its own, or directly when `no_tx`.
fn in_transaction(
    conn: &rusqlite::Connection,
    no_tx: bool,
    f: impl FnOnce() -> Result<(), MigrateError>,
) -> Result<(), MigrateError> {
    if no_tx {
        return f();
    }
    let tx = conn.unchecked_transaction().map_err(db)?;
    f()?;
    tx.commit().map_err(db)
}

fn run_sql(conn: &rusqlite::Connection, migration: &Migration) -> Result<(), MigrateError> {
    conn.execute_batch(&migration.sql)
        .map_err(|e| MigrateError::Execute { version: migration.version, source: Error::from(e) })
}

/// Applies one migration and records it. Without a transaction the row is written first as not
/// successful, so that a failure part way leaves the migration marked as such.
fn apply(conn: &rusqlite::Connection, migration: &Migration, no_tx: bool) -> Result<(), MigrateError> {
    let insert = |success: bool| {
        conn.execute(
            "INSERT INTO _kelp_migrations (version, description, success, checksum) VALUES (?1, ?2, ?3, ?4)",
            rusqlite::params![migration.version, &*migration.description, success, &*migration.checksum],
        )
        .map_err(db)
    };
    in_transaction(conn, no_tx, || {
        if no_tx {
            insert(false)?;
            run_sql(conn, migration)?;
            conn.execute("UPDATE _kelp_migrations SET success = TRUE WHERE version = ?1", [migration.version])
                .map_err(db)?;
        } else {
            run_sql(conn, migration)?;
            insert(true)?;
        }
        Ok(())
    })
}

/// Runs a down migration and removes the record of its version; without a transaction the
/// record is marked not successful first.
fn revert(conn: &rusqlite::Connection, down: &Migration, no_tx: bool) -> Result<(), MigrateError> {
    in_transaction(conn, no_tx, || {
        if no_tx {
            conn.execute("UPDATE _kelp_migrations SET success = FALSE WHERE version = ?1", [down.version])
                .map_err(db)?;
        }
        run_sql(conn, down)?;
        conn.execute("DELETE FROM _kelp_migrations WHERE version = ?1", [down.version]).map_err(db)?;
        Ok(())
    })
}

impl Migrator {
    /// The forward (simple and up) migrations, in version order; two with one version fail.
    fn forward(&self) -> Result<Vec<&Migration>, MigrateError> {
        let mut forward: Vec<&Migration> = self.iter().filter(|m| !m.migration_type.is_down_migration()).collect();
        forward.sort_by_key(|m| m.version);
        if let Some(pair) = forward.windows(2).find(|pair| pair[0].version == pair[1].version) {
            return Err(MigrateError::DuplicateVersion(pair[0].version));
        }
        Ok(forward)
    }

    /// Checks the recorded migrations against the embedded ones: none incomplete, none missing
    /// (unless `ignore_missing`), none changed since it was applied.
    fn check(&self, applied: &[Applied], forward: &[&Migration]) -> Result<(), MigrateError> {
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

    /// Applies every embedded migration not applied yet, in version order, each in a
    /// transaction of its own unless it (or the migrator) is marked no-transaction.
    pub fn run(&self, executor: impl Executor) -> Result<(), MigrateError> {
        let forward = self.forward()?;
        let result = executor.with_connection(|conn| {
            let applied = applied(conn)?;
            self.check(&applied, &forward)?;
            for migration in forward.iter().filter(|m| !applied.iter().any(|a| a.version == m.version)) {
                apply(conn, migration, self.no_tx || migration.no_tx)?;
            }
            Ok(())
        });
        result.map_err(unwrap_migrate)
    }

    /// Undoes the applied migrations above `target`, newest first, each with its down migration
    /// (in a transaction unless marked no-transaction). Fails before undoing anything when one of
    /// them has no down migration.
    pub fn undo(&self, executor: impl Executor, target: i64) -> Result<(), MigrateError> {
        let forward = self.forward()?;
        let result = executor.with_connection(|conn| {
            let applied = applied(conn)?;
            self.check(&applied, &forward)?;
            let mut steps = Vec::new();
            for a in applied.iter().rev().filter(|a| a.version > target) {
                let down = self
                    .iter()
                    .find(|m| m.version == a.version && m.migration_type.is_down_migration())
                    .ok_or(MigrateError::NotReversible(a.version))?;
                steps.push(down);
            }
            for down in steps {
                revert(conn, down, self.no_tx || down.no_tx)?;
            }
            Ok(())
        });
        result.map_err(unwrap_migrate)
    }
}

// `Executor::with_connection` carries `kelp::Error`; the runner's own errors travel inside it.
fn unwrap_migrate(e: Error) -> MigrateError {
    match e {
        Error::Migrate(e) => *e,
        other => MigrateError::Database(other),
    }
}
