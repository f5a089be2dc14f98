//! Reading column values.

use crate::database::Database;
use crate::error::BoxDynError;

/// A type that can be read from a column value of `DB`.
pub trait Decode<'r, DB: Database>: Sized {
    fn decode(value: <DB as Database>::ValueRef<'r>) -> Result<Self, BoxDynError>;
}
