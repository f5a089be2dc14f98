//! Applying and undoing embedded migrations on SQLite. Applied migrations are recorded in the
//! table `_kelp_migrations`: version, description, checksum and whether the migration completed.
//!
//! Runners on one database file take turns (see `RunnerLock`), so that each reads the record and
//! applies what is missing before the next one reads it.

use std::ffi::OsString;
use std::path::{Path, PathBuf};
use std::time::Duration;

use crate::error::Error;
use crate::migrate::{unwrap_migrate, Applied, MigrateError, MigrateTarget, MigrationConnection, Migration, Migrator};

use super::connection::{Executor, SqliteConnection, SqlitePool};

/// The table of applied migrations.
pub const MIGRATIONS_TABLE: &str = "_kelp_migrations";

const CREATE_TABLE: &str = "CREATE TABLE IF NOT EXISTS _kelp_migrations (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL
);";

fn db(e: rusqlite::Error) -> MigrateError {
    MigrateError::Database(Error::from(e))
}

/// How long a runner waits for another runner on the same database to finish.
const LOCK_WAIT: Duration = Duration::from_secs(60);

/// The turn of one runner on a database file, held from its first read of the record to its
/// last write of it, and released when dropped.
///
/// SQLite's own locks cannot serve: a write transaction on the database held that long would put
/// every migration into one transaction, and a `-- no-transaction` migration (VACUUM, say) cannot
/// run inside one at all, nor while another connection holds even a read lock on the file. So the
/// turn is an exclusive transaction on a second, empty SQLite file beside the database
/// (`<database>-migrations-lock`), which touches nothing else: SQLite takes the operating system's
/// file locks for it, which a crashed runner gives back, waits for it through the busy timeout,
/// and keeps it apart between connections of one process too. The file is left in place, since
/// removing it would let a runner lock a file that the next one no longer finds.
///
/// Under the lock a row not marked successful belongs to a runner that failed or died, never to
/// one still at work.
struct RunnerLock {
    _lock: rusqlite::Connection,
}

impl RunnerLock {
    /// Waits up to `wait` for the turn on `conn`'s database file. A database in memory is
    /// private to its connection and needs none.
    fn acquire(conn: &rusqlite::Connection, wait: Duration) -> Result<Option<RunnerLock>, MigrateError> {
        let Some(database) = database_file(conn)? else {
            return Ok(None);
        };
        let path = lock_path(&database);
        let cannot_lock = |e: rusqlite::Error| {
            MigrateError::Database(Error::Database(
                format!("cannot lock the migrations with {}: {e}", path.display()).into(),
            ))
        };
        let flags = rusqlite::OpenFlags::SQLITE_OPEN_READ_WRITE
            | rusqlite::OpenFlags::SQLITE_OPEN_CREATE
            | rusqlite::OpenFlags::SQLITE_OPEN_NO_MUTEX;
        let lock = rusqlite::Connection::open_with_flags(&path, flags).map_err(cannot_lock)?;
        lock.busy_timeout(wait).map_err(cannot_lock)?;
        match lock.execute_batch("BEGIN EXCLUSIVE") {
            Ok(()) => Ok(Some(RunnerLock { _lock: lock })),
            Err(e) if e.sqlite_error_code() == Some(rusqlite::ErrorCode::DatabaseBusy) => {
                Err(MigrateError::InProgress(version_in_progress(conn)))
            }
            Err(e) => Err(cannot_lock(e)),
        }
    }
}

/// The file of `conn`'s main database as SQLite resolved it (absolute); `None` for one in memory
/// or a temporary one, which SQLite names with the empty text.
fn database_file(conn: &rusqlite::Connection) -> Result<Option<PathBuf>, MigrateError> {
    let file: Vec<u8> = conn
        .query_row("SELECT file FROM pragma_database_list WHERE name = 'main'", [], |row| {
            Ok(row.get_ref(0)?.as_bytes()?.to_vec())
        })
        .map_err(db)?;
    if file.is_empty() {
        return Ok(None);
    }
    path_from_bytes(file).map(Some)
}

/// A path SQLite gave: its bytes as they are on Unix, UTF-8 elsewhere.
fn path_from_bytes(bytes: Vec<u8>) -> Result<PathBuf, MigrateError> {
    #[cfg(unix)]
    {
        use std::os::unix::ffi::OsStringExt;
        Ok(PathBuf::from(OsString::from_vec(bytes)))
    }
    #[cfg(not(unix))]
    {
        String::from_utf8(bytes)
            .map(PathBuf::from)
            .map_err(|_| MigrateError::Database(Error::Database("the database's file name is not UTF-8".into())))
    }
}

fn lock_path(database: &Path) -> PathBuf {
    let mut path = OsString::from(database.as_os_str());
    path.push("-migrations-lock");
    PathBuf::from(path)
}

/// The migration another runner is at, read without the lock: the row it marked not successful,
/// if the record can be read.
fn version_in_progress(conn: &rusqlite::Connection) -> Option<i64> {
    conn.query_row(
        "SELECT version FROM _kelp_migrations WHERE success = FALSE ORDER BY version LIMIT 1",
        [],
        |row| row.get(0),
    )
    .ok()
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

/// The runner's turn on the database, unless `locking` is off (the caller keeps runners apart
/// itself).
fn lock(migrator: &Migrator, conn: &rusqlite::Connection) -> Result<Option<RunnerLock>, MigrateError> {
    if migrator.locking {
        RunnerLock::acquire(conn, LOCK_WAIT)
    } else {
        Ok(None)
    }
}

impl MigrationConnection for rusqlite::Connection {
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

migrate_target!(&SqliteConnection, &mut SqliteConnection, &SqlitePool);

#[cfg(test)]
mod tests {
    use super::*;
    use crate::testing::TestDatabase;

    // A runner that does not get its turn in time names what the holder is at, and never calls a
    // migration partially applied; the turn is free again once the holder is done.
    #[test]
    fn a_runner_kept_waiting_reports_the_migration_in_progress() {
        let db = TestDatabase::create("runtime.migrate.in_progress").unwrap();
        let holder = rusqlite::Connection::open(db.path()).unwrap();
        let turn = RunnerLock::acquire(&holder, Duration::ZERO).unwrap().expect("a database file is locked");
        let other = rusqlite::Connection::open(db.path()).unwrap();
        let wait = Duration::from_millis(50);
        let message = |result: Result<Option<RunnerLock>, MigrateError>| match result {
            Err(e @ MigrateError::InProgress(_)) => e.to_string(),
            Err(e) => panic!("expected the migrations in progress, got {e}"),
            Ok(_) => panic!("took a turn that another runner holds"),
        };
        // Before the record exists, then with a migration recorded as begun.
        assert_eq!(message(RunnerLock::acquire(&other, wait)), "another process is applying migrations to this database");
        applied(&holder).unwrap();
        holder
            .execute("INSERT INTO _kelp_migrations (version, description, success, checksum) VALUES (3, 'x', FALSE, x'')", [])
            .unwrap();
        assert_eq!(message(RunnerLock::acquire(&other, wait)), "migration 3 is being applied by another process");
        drop(turn);
        assert!(RunnerLock::acquire(&other, wait).unwrap().is_some());
        // A database in memory is private to its connection and gets no lock.
        let memory = rusqlite::Connection::open_in_memory().unwrap();
        assert!(RunnerLock::acquire(&memory, wait).unwrap().is_none());
        assert!(lock_path(db.path()).is_file());
    }
}
