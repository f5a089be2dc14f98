//! Connections, a pool of connections to one database, and the rows queries return.
//!
//! Each connection drives its client on a single-threaded Tokio runtime of its own, so that the
//! API stays blocking, as SQLite's is: a call runs the client and its socket until it is done.

use std::sync::{Arc, Mutex};
use std::time::Duration;

use tokio_postgres::types::{FromSql, Type as PgType};

use super::{PgTypeInfo, PgValueRef, Postgres};
use crate::error::{Error, Result};
use crate::row::{ColumnIndex, Row};

/// How long connecting may take, unless the URL says otherwise.
const CONNECT_TIMEOUT: Duration = Duration::from_secs(10);

impl From<tokio_postgres::Error> for Error {
    fn from(e: tokio_postgres::Error) -> Self {
        // The server's own error (severity, message, detail) rather than the client's wrapping.
        match e.as_db_error() {
            Some(db) => Error::Database(Box::new(db.clone())),
            None => Error::Database(Box::new(e)),
        }
    }
}

/// One connection to a PostgreSQL database.
pub struct PgConnection {
    client: tokio_postgres::Client,
    runtime: tokio::runtime::Runtime,
}

impl std::fmt::Debug for PgConnection {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("PgConnection").finish_non_exhaustive()
    }
}

impl PgConnection {
    /// Connects to the database a `postgres://` URL (or a `key=value` string) names. A Unix
    /// socket is named by its directory, as the host: `postgres://user:password@%2Frun%2Fpg/db`
    /// or `?host=/run/pg`.
    pub fn connect(url: &str) -> Result<PgConnection> {
        PgConnection::connect_with(&url.parse()?)
    }

    /// Connects with the client library's settings.
    pub fn connect_with(config: &tokio_postgres::Config) -> Result<PgConnection> {
        let mut config = config.clone();
        if config.get_connect_timeout().is_none() {
            config.connect_timeout(CONNECT_TIMEOUT);
        }
        let runtime = tokio::runtime::Builder::new_current_thread()
            .enable_all()
            .build()
            .map_err(|e| Error::Database(format!("cannot start the client's runtime: {e}").into()))?;
        let (client, connection) = runtime.block_on(config.connect(tokio_postgres::NoTls))?;
        // Runs whenever the runtime does, that is during each call on the client.
        runtime.spawn(connection);
        Ok(PgConnection { client, runtime })
    }

    /// Runs SQL text of any number of statements, without arguments (a script or fixture).
    pub fn execute_batch(&self, sql: &str) -> Result<()> {
        self.block_on(self.client.batch_execute(sql))
    }

    /// Runs one of the client's futures to its end.
    pub(super) fn block_on<T>(&self, f: impl std::future::Future<Output = Result<T, tokio_postgres::Error>>) -> Result<T> {
        Ok(self.runtime.block_on(f)?)
    }

    pub(super) fn client(&self) -> &tokio_postgres::Client {
        &self.client
    }
}

/// Connections to one database, made when needed and reused.
#[derive(Debug, Clone)]
pub struct PgPool {
    inner: Arc<PoolInner>,
}

#[derive(Debug)]
struct PoolInner {
    config: tokio_postgres::Config,
    idle: Mutex<Vec<PgConnection>>,
}

impl PgPool {
    /// A pool for the database, which is connected to once to check the URL.
    pub fn connect(url: &str) -> Result<PgPool> {
        PgPool::connect_with(&url.parse()?)
    }

    /// A pool for the database of the client library's settings.
    pub fn connect_with(config: &tokio_postgres::Config) -> Result<PgPool> {
        let first = PgConnection::connect_with(config)?;
        Ok(PgPool { inner: Arc::new(PoolInner { config: config.clone(), idle: Mutex::new(vec![first]) }) })
    }

    /// A connection of its own, to the pool's database.
    pub fn acquire(&self) -> Result<PgConnection> {
        PgConnection::connect_with(&self.inner.config)
    }
}

/// Where a query runs: a connection, or a pool that lends one for the query.
pub trait Executor {
    /// Runs `f` on one connection.
    #[doc(hidden)]
    fn with_connection<T>(self, f: impl FnOnce(&PgConnection) -> Result<T>) -> Result<T>;
}

impl Executor for &PgConnection {
    fn with_connection<T>(self, f: impl FnOnce(&PgConnection) -> Result<T>) -> Result<T> {
        f(self)
    }
}

impl Executor for &mut PgConnection {
    fn with_connection<T>(self, f: impl FnOnce(&PgConnection) -> Result<T>) -> Result<T> {
        f(self)
    }
}

impl Executor for &PgPool {
    fn with_connection<T>(self, f: impl FnOnce(&PgConnection) -> Result<T>) -> Result<T> {
        let idle = self.inner.idle.lock().unwrap_or_else(|e| e.into_inner()).pop();
        let conn = match idle {
            Some(conn) => conn,
            None => PgConnection::connect_with(&self.inner.config)?,
        };
        let result = f(&conn);
        // A transaction cannot outlive the loan: one left open is rolled back. A connection that
        // was closed, or cannot roll back, is not reused.
        let reusable = !conn.client.is_closed() && conn.block_on(conn.client.batch_execute("ROLLBACK")).is_ok();
        if reusable {
            self.inner.idle.lock().unwrap_or_else(|e| e.into_inner()).push(conn);
        }
        result
    }
}

/// The name and type of one result column.
#[derive(Debug, Clone, PartialEq)]
pub(super) struct PgColumn {
    pub(super) name: String,
    pub(super) type_info: PgTypeInfo,
}

/// One result row: the columns of its query and the values, in binary format.
#[derive(Debug, Clone, PartialEq)]
pub struct PgRow {
    columns: Arc<[PgColumn]>,
    values: Vec<Option<Vec<u8>>>,
}

/// A column's bytes whatever its type: what a row is copied out of the client's row with.
struct RawBytes(Option<Vec<u8>>);

impl<'a> FromSql<'a> for RawBytes {
    fn from_sql(_: &PgType, raw: &'a [u8]) -> Result<Self, Box<dyn std::error::Error + Sync + Send>> {
        Ok(RawBytes(Some(raw.to_vec())))
    }

    fn from_sql_null(_: &PgType) -> Result<Self, Box<dyn std::error::Error + Sync + Send>> {
        Ok(RawBytes(None))
    }

    fn accepts(_: &PgType) -> bool {
        true
    }
}

impl PgRow {
    pub(super) fn columns_of(statement: &tokio_postgres::Statement) -> Arc<[PgColumn]> {
        statement
            .columns()
            .iter()
            .map(|c| PgColumn { name: c.name().to_owned(), type_info: PgTypeInfo::from_type(c.type_()) })
            .collect()
    }

    pub(super) fn read(columns: &Arc<[PgColumn]>, row: &tokio_postgres::Row) -> Result<PgRow> {
        let mut values = Vec::with_capacity(columns.len());
        for i in 0..columns.len() {
            values.push(row.try_get::<_, RawBytes>(i)?.0);
        }
        Ok(PgRow { columns: Arc::clone(columns), values })
    }

    /// The column names in order, as the server gives them (`AS` names, else the column's).
    pub fn names(&self) -> impl Iterator<Item = &str> {
        self.columns.iter().map(|c| c.name.as_str())
    }
}

impl Row for PgRow {
    type Database = Postgres;

    fn len(&self) -> usize {
        self.values.len()
    }

    fn value_at(&self, index: usize) -> PgValueRef<'_> {
        PgValueRef { type_info: &self.columns[index].type_info, bytes: self.values[index].as_deref() }
    }
}

impl ColumnIndex<PgRow> for usize {
    fn index(&self, row: &PgRow) -> Result<usize, Error> {
        if *self < row.len() {
            Ok(*self)
        } else {
            Err(Error::ColumnIndexOutOfBounds { index: *self, len: row.len() })
        }
    }
}

/// A name selects the first column of that name, exactly as written (case included).
impl ColumnIndex<PgRow> for str {
    fn index(&self, row: &PgRow) -> Result<usize, Error> {
        row.columns.iter().position(|c| c.name == self).ok_or_else(|| Error::ColumnNotFound(self.to_owned()))
    }

    fn describe(&self) -> String {
        self.to_owned()
    }
}
