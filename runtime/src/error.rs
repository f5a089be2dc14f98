//! The runtime's error type and the boxed error of encoders and decoders.

use std::fmt;

/// The error type of `Encode`, `Decode` and conversions.
pub type BoxDynError = Box<dyn std::error::Error + 'static + Send + Sync>;

/// A result with the runtime's error.
pub type Result<T, E = Error> = std::result::Result<T, E>;

/// Errors of queries, rows and migrations.
#[derive(Debug)]
#[non_exhaustive]
pub enum Error {
    /// The database refused a statement or a connection (its own message).
    Database(BoxDynError),
    /// A query argument could not be encoded.
    Encode(BoxDynError),
    /// A query that must return a row returned none.
    RowNotFound,
    /// Applying or undoing migrations failed.
    Migrate(Box<crate::migrate::MigrateError>),
    /// A value could not be decoded.
    Decode(BoxDynError),
    /// No column of the row has this name.
    ColumnNotFound(String),
    /// A column index past the end of the row.
    ColumnIndexOutOfBounds { index: usize, len: usize },
    /// A column's value could not be decoded into the requested type.
    ColumnDecode { index: String, source: BoxDynError },
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Error::Database(e) => write!(f, "error returned from database: {e}"),
            Error::Encode(e) => write!(f, "error occurred while encoding a value: {e}"),
            Error::RowNotFound => write!(f, "no rows returned by a query that expected to return at least one row"),
            Error::Migrate(e) => write!(f, "{e}"),
            Error::Decode(e) => write!(f, "error occurred while decoding: {e}"),
            Error::ColumnNotFound(name) => write!(f, "no column found for name: {name}"),
            Error::ColumnIndexOutOfBounds { index, len } => {
                write!(f, "column index out of bounds: the len is {len}, but the index is {index}")
            }
            Error::ColumnDecode { index, source } => {
                write!(f, "error occurred while decoding column {index}: {source}")
            }
        }
    }
}

impl std::error::Error for Error {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            Error::Database(e) | Error::Encode(e) | Error::Decode(e) | Error::ColumnDecode { source: e, .. } => {
                Some(&**e)
            }
            // Displayed as the migration error itself, so its cause comes next.
            Error::Migrate(e) => std::error::Error::source(&**e),
            _ => None,
        }
    }
}

impl From<crate::migrate::MigrateError> for Error {
    fn from(e: crate::migrate::MigrateError) -> Self {
        Error::Migrate(Box::new(e))
    }
}
