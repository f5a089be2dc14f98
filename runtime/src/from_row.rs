//! Building values from rows.

use crate::error::Result;
use crate::row::Row;

/// A type that can be built from one row of type `R`.
pub trait FromRow<'r, R: Row>: Sized {
    fn from_row(row: &'r R) -> Result<Self>;
}
