//! SQLite, through the system's library (rusqlite): the database that generated impls run
//! against, its connections and rows, the basic Rust types' `Encode` / `Decode` / `Type`, a small
//! query API, and the migrator's run and undo.

mod connection;
mod migrate;
mod query;
mod types;

use std::fmt;

pub use rusqlite::types::{Value as SqliteValue, ValueRef as SqliteValueRef};

pub use connection::{Executor, SqliteConnection, SqlitePool, SqliteRow};
pub use migrate::MIGRATIONS_TABLE;
pub use query::{query, query_as, query_scalar, query_with, Query, QueryAs, QueryScalar, QueryWith};

use crate::database::Database;

/// The SQLite database.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Sqlite;

/// The type of a value: one of SQLite's storage classes. SQLite has no boolean or JSON type;
/// `bool` is stored as an INTEGER and JSON as TEXT.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum SqliteTypeInfo {
    Integer,
    Real,
    Text,
    Blob,
}

impl fmt::Display for SqliteTypeInfo {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(match self {
            SqliteTypeInfo::Integer => "INTEGER",
            SqliteTypeInfo::Real => "REAL",
            SqliteTypeInfo::Text => "TEXT",
            SqliteTypeInfo::Blob => "BLOB",
        })
    }
}

impl SqliteTypeInfo {
    /// The storage class of a value; `None` for NULL.
    pub fn of(value: &SqliteValueRef<'_>) -> Option<SqliteTypeInfo> {
        match value {
            SqliteValueRef::Null => None,
            SqliteValueRef::Integer(_) => Some(SqliteTypeInfo::Integer),
            SqliteValueRef::Real(_) => Some(SqliteTypeInfo::Real),
            SqliteValueRef::Text(_) => Some(SqliteTypeInfo::Text),
            SqliteValueRef::Blob(_) => Some(SqliteTypeInfo::Blob),
        }
    }
}

/// Encoded query arguments, in order: borrowed from the bound values where they allow it.
#[derive(Debug, Clone, Default)]
pub struct SqliteArguments<'q> {
    values: Vec<rusqlite::types::ToSqlOutput<'q>>,
}

impl<'q> SqliteArguments<'q> {
    /// Appends an owned value.
    pub fn push(&mut self, value: SqliteValue) {
        self.values.push(rusqlite::types::ToSqlOutput::Owned(value));
    }

    /// Appends a value borrowed for the life of the query.
    pub fn push_ref(&mut self, value: SqliteValueRef<'q>) {
        self.values.push(rusqlite::types::ToSqlOutput::Borrowed(value));
    }

    /// The number of values.
    pub fn len(&self) -> usize {
        self.values.len()
    }

    pub fn is_empty(&self) -> bool {
        self.values.is_empty()
    }

    /// The values, as they will be bound.
    pub fn values(&self) -> impl Iterator<Item = SqliteValueRef<'_>> {
        self.values.iter().map(|v| match v {
            rusqlite::types::ToSqlOutput::Borrowed(r) => *r,
            rusqlite::types::ToSqlOutput::Owned(v) => SqliteValueRef::from(v),
            _ => SqliteValueRef::Null,
        })
    }

    fn truncate(&mut self, len: usize) {
        self.values.truncate(len);
    }
}

impl Database for Sqlite {
    type ArgumentBuffer<'q> = SqliteArguments<'q>;
    type ValueRef<'r> = SqliteValueRef<'r>;
    type TypeInfo = SqliteTypeInfo;

    const NAME: &'static str = "SQLite";

    fn value_type_info(value: &SqliteValueRef<'_>) -> Option<SqliteTypeInfo> {
        SqliteTypeInfo::of(value)
    }
}

/// The version of the SQLite library in use, such as `3.40.1`.
pub fn version() -> &'static str {
    rusqlite::version()
}

/// Encodes one value as `bind` would: the values written and whether it was NULL.
pub fn encode<'q, T: crate::Encode<'q, Sqlite>>(value: T) -> Result<(Vec<SqliteValue>, crate::encode::IsNull), crate::error::BoxDynError> {
    let mut buf = SqliteArguments::default();
    let is_null = value.encode(&mut buf)?;
    Ok((buf.values().map(SqliteValue::from).collect(), is_null))
}

impl From<rusqlite::Error> for crate::Error {
    fn from(e: rusqlite::Error) -> Self {
        crate::Error::Database(Box::new(e))
    }
}
