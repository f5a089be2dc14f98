//! Applying and undoing embedded migrations on PostgreSQL, recorded in `_kelp_migrations` as on
//! SQLite: version, description, checksum and whether the migration completed.
//!
//! Runners on one database take turns through a session-level advisory lock (`RunnerLock`),
//! held from the first read of the record to the last write, so that each applies what is
//! missing before the next one reads it. The server gives the lock back when a runner's
//! connection ends, also when it crashed.

use crate::error::Error;
use crate::migrate::{unwrap_migrate, Applied, MigrateError, MigrateTarget, MigrationConnection, Migration, Migrator};

use super::connection::{Executor, PgConnection, PgPool};
use super::query::query;

/// The table of applied migrations.
pub const MIGRATIONS_TABLE: &str = "_kelp_migrations";

const CREATE_TABLE: &str = "CREATE TABLE IF NOT EXISTS _kelp_migrations (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMPTZ NOT NULL DEFAULT now(),
    success BOOLEAN NOT NULL,
    checksum BYTEA NOT NULL
);";

/// The advisory lock's key: the same for every runner of this runtime on a database (advisory
/// locks belong to one database).
const LOCK_KEY: i64 = 0x6b65_6c70_6d69_6772; // "kelpmigr"

/// How long a runner waits for another runner on the same database to finish.
const LOCK_WAIT: &str = "60s";

fn db(e: Error) -> MigrateError {
    MigrateError::Database(e)
}

/// The turn of one runner on a database, released when dropped.
struct RunnerLock<'c> {
    conn: &'c PgConnection,
}

impl<'c> RunnerLock<'c> {
    fn acquire(conn: &'c PgConnection, wait: &str) -> Result<RunnerLock<'c>, MigrateError> {
        conn.execute_batch(&format!("SET lock_timeout = '{wait}'")).map_err(db)?;
        let locked = query("SELECT pg_advisory_lock($1)").bind(LOCK_KEY).execute(conn);
        conn.execute_batch("RESET lock_timeout").map_err(db)?;
        match locked {
            Ok(_) => Ok(RunnerLock { conn }),
            Err(e) if is_lock_timeout(&e) => Err(MigrateError::InProgress(version_in_progress(conn))),
            Err(e) => Err(db(e)),
        }
    }
}

impl Drop for RunnerLock<'_> {
    fn drop(&mut self) {
        // A failure here leaves the lock to the end of the session.
        let _ = query("SELECT pg_advisory_unlock($1)").bind(LOCK_KEY).execute(self.conn);
    }
}

/// Whether the server refused a statement for waiting past `lock_timeout` (55P03).
fn is_lock_timeout(e: &Error) -> bool {
    match e {
        Error::Database(inner) => inner
            .downcast_ref::<tokio_postgres::error::DbError>()
            .map_or(false, |db| *db.code() == tokio_postgres::error::SqlState::LOCK_NOT_AVAILABLE),
        _ => false,
    }
}

/// The migration another runner is at, read without the lock: the row it marked not successful.
fn version_in_progress(conn: &PgConnection) -> Option<i64> {
    super::query::query_scalar::<i64>(
        "SELECT version FROM _kelp_migrations WHERE success = FALSE ORDER BY version LIMIT 1",
    )
    .fetch_optional(conn)
    .ok()
    .flatten()
}

fn applied(conn: &PgConnection) -> Result<Vec<Applied>, MigrateError> {
    // Creating the table is quiet when it exists (no notice on every run).
    let exists = super::query::query_scalar::<bool>("SELECT to_regclass('_kelp_migrations') IS NOT NULL")
        .fetch_one(conn)
        .map_err(db)?;
    if !exists {
        conn.execute_batch(CREATE_TABLE).map_err(db)?;
    }
    let rows = query("SELECT version, checksum, success FROM _kelp_migrations ORDER BY version")
        .fetch_all(conn)
        .map_err(db)?;
    rows.iter()
        .map(|row| {
            use crate::row::Row;
            Ok(Applied { version: row.try_get(0usize)?, checksum: row.try_get(1usize)?, success: row.try_get(2usize)? })
        })
        .collect::<Result<_, Error>>()
        .map_err(db)
}

/// Runs `f` in a transaction of its own, or directly when `no_tx`.
fn in_transaction(
    conn: &PgConnection,
    no_tx: bool,
    f: impl FnOnce() -> Result<(), MigrateError>,
) -> Result<(), MigrateError> {
    if no_tx {
        return f();
    }
    conn.execute_batch("BEGIN").map_err(db)?;
    match f() {
        Ok(()) => conn.execute_batch("COMMIT").map_err(db),
        Err(e) => {
            let _ = conn.execute_batch("ROLLBACK");
            Err(e)
        }
    }
}

fn run_sql(conn: &PgConnection, migration: &Migration) -> Result<(), MigrateError> {
    conn.execute_batch(&migration.sql).map_err(|source| MigrateError::Execute { version: migration.version, source })
}

fn set_success(conn: &PgConnection, version: i64, success: bool) -> Result<(), MigrateError> {
    query("UPDATE _kelp_migrations SET success = $1 WHERE version = $2")
        .bind(success)
        .bind(version)
        .execute(conn)
        .map(drop)
        .map_err(db)
}

/// Applies one migration and records it. Without a transaction the row is written first as not
/// successful, so that a failure part way leaves the migration marked as such.
fn apply(conn: &PgConnection, migration: &Migration, no_tx: bool) -> Result<(), MigrateError> {
    let insert = |success: bool| {
        query("INSERT INTO _kelp_migrations (version, description, success, checksum) VALUES ($1, $2, $3, $4)")
            .bind(migration.version)
            .bind(&*migration.description)
            .bind(success)
            .bind(&*migration.checksum)
            .execute(conn)
            .map(drop)
            .map_err(db)
    };
    in_transaction(conn, no_tx, || {
        if no_tx {
            insert(false)?;
            run_sql(conn, migration)?;
            set_success(conn, migration.version, true)
        } else {
            run_sql(conn, migration)?;
            insert(true)
        }
    })
}

/// Runs a down migration and removes the record of its version; without a transaction the
/// record is marked not successful first.
fn revert(conn: &PgConnection, down: &Migration, no_tx: bool) -> Result<(), MigrateError> {
    in_transaction(conn, no_tx, || {
        if no_tx {
            set_success(conn, down.version, false)?;
        }
        run_sql(conn, down)?;
        query("DELETE FROM _kelp_migrations WHERE version = $1").bind(down.version).execute(conn).map(drop).map_err(db)
    })
}

fn lock<'c>(migrator: &Migrator, conn: &'c PgConnection) -> Result<Option<RunnerLock<'c>>, MigrateError> {
    if migrator.locking {
        RunnerLock::acquire(conn, LOCK_WAIT).map(Some)
    } else {
        Ok(None)
    }
}

impl MigrationConnection for PgConnection {
    fn with_turn<T>(&self, migrator: &Migrator, f: impl FnOnce() -> Result<T, MigrateError>) -> Result<T, MigrateError> {
        let _turn = lock(migrator, self)?;
        f()
    }

    fn applied(&self) -> Result<Vec<Applied>, MigrateError> {
        applied(self)
    }

    fn apply(&self, migration: &Migration, no_tx: bool) -> Result<(), MigrateError> {
        apply(self, migration, no_tx)
    }

    fn revert(&self, down: &Migration, no_tx: bool) -> Result<(), MigrateError> {
        revert(self, down, no_tx)
    }
}


macro_rules! migrate_target {
    ($($executor:ty),*) => {$(
        impl MigrateTarget for $executor {
            fn run_migrations(self, migrator: &Migrator) -> Result<(), MigrateError> {
                self.with_connection(|conn| Ok(migrator.run_on(conn)?)).map_err(unwrap_migrate)
            }

            fn undo_migrations(self, migrator: &Migrator, target: i64) -> Result<(), MigrateError> {
                self.with_connection(|conn| Ok(migrator.undo_on(conn, target)?)).map_err(unwrap_migrate)
            }
        }
    )*};
}

migrate_target!(&PgConnection, &mut PgConnection, &PgPool);

