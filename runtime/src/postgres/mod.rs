//! PostgreSQL, through Debian's tokio-postgres on a Tokio runtime of each connection's own: the
//! database that generated impls run against, its connections and rows, the basic Rust types'
//! `Encode` / `Decode` / `Type` (arrays of them too), a small query API with `$1`, `$2`, ...
//! placeholders, and the migrator's run and undo.

mod arguments;
mod checked;
mod connection;
mod migrate;
mod query;
mod record;
pub(crate) mod testing;
mod type_info;
mod types;

pub use arguments::{PgArguments, PgValue};
pub use checked::ArgumentFor;
pub use connection::{Executor, PgConnection, PgPool, PgRow};
pub use migrate::MIGRATIONS_TABLE;
pub use record::{PgRecordDecoder, PgRecordEncoder};
pub use query::{query, query_as, query_scalar, query_with, Query, QueryAs, QueryScalar, QueryWith};

/// The client library's connection settings, for `PgConnection::connect_with`.
pub use tokio_postgres::Config as PgConnectOptions;
pub use type_info::PgTypeInfo;
pub use types::PgHasArrayType;

use crate::database::Database;

/// The PostgreSQL database.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Postgres;

/// A borrowed column value: its type and its bytes in PostgreSQL's binary format, `None` for NULL.
#[derive(Debug, Clone, Copy)]
pub struct PgValueRef<'r> {
    pub type_info: &'r PgTypeInfo,
    pub bytes: Option<&'r [u8]>,
}

impl Database for Postgres {
    type ArgumentBuffer<'q> = PgArguments<'q>;
    type ValueRef<'r> = PgValueRef<'r>;
    type TypeInfo = PgTypeInfo;

    const NAME: &'static str = "PostgreSQL";

    fn value_type_info(value: &PgValueRef<'_>) -> Option<PgTypeInfo> {
        value.bytes.map(|_| value.type_info.clone())
    }
}
