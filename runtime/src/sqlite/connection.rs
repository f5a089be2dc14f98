//! Connections, a pool of connections to one database file, and the rows queries return.

use std::path::{Path, PathBuf};
use std::sync::{Arc, Mutex};
use std::time::Duration;

use super::{Sqlite, SqliteValue, SqliteValueRef};
use crate::error::{Error, Result};
use crate::row::{ColumnIndex, Row};

/// How long a connection waits for another connection's lock on the same file.
const BUSY_TIMEOUT: Duration = Duration::from_secs(5);

fn open_raw(path: Option<&Path>) -> Result<rusqlite::Connection> {
    let conn = match path {
        Some(path) => rusqlite::Connection::open(path)?,
        None => rusqlite::Connection::open_in_memory()?,
    };
    conn.busy_timeout(BUSY_TIMEOUT)?;
    conn.execute_batch("PRAGMA foreign_keys = ON;")?;
    Ok(conn)
}

/// One connection to a SQLite database.
#[derive(Debug)]
pub struct SqliteConnection {
    conn: rusqlite::Connection,
}

impl SqliteConnection {
    /// Opens the database file, creating it when it does not exist. Foreign keys are enforced.
    pub fn open(path: impl AsRef<Path>) -> Result<SqliteConnection> {
        Ok(SqliteConnection { conn: open_raw(Some(path.as_ref()))? })
    }

    /// Opens a new private in-memory database.
    pub fn open_in_memory() -> Result<SqliteConnection> {
        Ok(SqliteConnection { conn: open_raw(None)? })
    }

    /// Runs SQL text of any number of statements, without arguments (a script or fixture).
    pub fn execute_batch(&self, sql: &str) -> Result<()> {
        Ok(self.conn.execute_batch(sql)?)
    }

    /// The database file; `None` for an in-memory database.
    pub fn path(&self) -> Option<&Path> {
        self.conn.path().filter(|p| !p.as_os_str().is_empty())
    }
}

/// Connections to one database file, opened when needed and reused.
#[derive(Debug, Clone)]
pub struct SqlitePool {
    inner: Arc<PoolInner>,
}

#[derive(Debug)]
struct PoolInner {
    path: PathBuf,
    idle: Mutex<Vec<rusqlite::Connection>>,
}

impl SqlitePool {
    /// A pool for the database file, which is opened (and created if missing) once to check it.
    pub fn connect(path: impl AsRef<Path>) -> Result<SqlitePool> {
        let path = path.as_ref().to_owned();
        let first = open_raw(Some(&path))?;
        Ok(SqlitePool { inner: Arc::new(PoolInner { path, idle: Mutex::new(vec![first]) }) })
    }

    /// A connection of its own, to the pool's database.
    pub fn acquire(&self) -> Result<SqliteConnection> {
        SqliteConnection::open(&self.inner.path)
    }

    /// The database file.
    pub fn path(&self) -> &Path {
        &self.inner.path
    }
}

/// Where a query runs: a connection, or a pool that lends one for the query.
pub trait Executor {
    /// Runs `f` on one connection.
    #[doc(hidden)]
    fn with_connection<T>(self, f: impl FnOnce(&rusqlite::Connection) -> Result<T>) -> Result<T>;
}

impl Executor for &SqliteConnection {
    fn with_connection<T>(self, f: impl FnOnce(&rusqlite::Connection) -> Result<T>) -> Result<T> {
        f(&self.conn)
    }
}

impl Executor for &mut SqliteConnection {
    fn with_connection<T>(self, f: impl FnOnce(&rusqlite::Connection) -> Result<T>) -> Result<T> {
        f(&self.conn)
    }
}

impl Executor for &SqlitePool {
    fn with_connection<T>(self, f: impl FnOnce(&rusqlite::Connection) -> Result<T>) -> Result<T> {
        let idle = self.inner.idle.lock().unwrap_or_else(|e| e.into_inner()).pop();
        let conn = match idle {
            Some(conn) => conn,
            None => open_raw(Some(&self.inner.path))?,
        };
        let result = f(&conn);
        // A connection left inside a transaction (a panic cannot get here) is not reused.
        if conn.is_autocommit() {
            self.inner.idle.lock().unwrap_or_else(|e| e.into_inner()).push(conn);
        }
        result
    }
}

/// One result row: the column names of its query and the values, read out of SQLite.
#[derive(Debug, Clone, PartialEq)]
pub struct SqliteRow {
    columns: Arc<[String]>,
    values: Vec<SqliteValue>,
}

impl SqliteRow {
    pub(super) fn read(columns: &Arc<[String]>, row: &rusqlite::Row<'_>) -> Result<SqliteRow> {
        let mut values = Vec::with_capacity(columns.len());
        for i in 0..columns.len() {
            values.push(SqliteValue::from(row.get_ref(i)?));
        }
        Ok(SqliteRow { columns: Arc::clone(columns), values })
    }

    /// The column names in order, as SQLite gives them (`AS` names, else the column's).
    pub fn names(&self) -> impl Iterator<Item = &str> {
        self.columns.iter().map(String::as_str)
    }
}

impl Row for SqliteRow {
    type Database = Sqlite;

    fn len(&self) -> usize {
        self.values.len()
    }

    fn value_at(&self, index: usize) -> SqliteValueRef<'_> {
        SqliteValueRef::from(&self.values[index])
    }
}

impl ColumnIndex<SqliteRow> for usize {
    fn index(&self, row: &SqliteRow) -> Result<usize, Error> {
        if *self < row.len() {
            Ok(*self)
        } else {
            Err(Error::ColumnIndexOutOfBounds { index: *self, len: row.len() })
        }
    }
}

/// A name selects the first column of that name, exactly as written (case included).
impl ColumnIndex<SqliteRow> for str {
    fn index(&self, row: &SqliteRow) -> Result<usize, Error> {
        row.columns.iter().position(|name| name == self).ok_or_else(|| Error::ColumnNotFound(self.to_owned()))
    }

    fn describe(&self) -> String {
        self.to_owned()
    }
}
