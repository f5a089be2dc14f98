//! Result rows and how their columns are indexed.

use std::fmt::Debug;

use crate::database::Database;
use crate::decode::Decode;
use crate::error::Error;
use crate::types::Type;

/// Something that selects one column of a row of type `R`: a name or a position.
pub trait ColumnIndex<R: ?Sized>: Debug {
    /// The position of the column in the row.
    fn index(&self, row: &R) -> Result<usize, Error>;

    /// The index as error messages show it: a column name or a position.
    fn describe(&self) -> String {
        format!("{self:?}")
    }
}

impl<R: ?Sized, I: ColumnIndex<R> + ?Sized> ColumnIndex<R> for &'_ I {
    fn index(&self, row: &R) -> Result<usize, Error> {
        (**self).index(row)
    }

    fn describe(&self) -> String {
        (**self).describe()
    }
}

/// One result row.
pub trait Row: Sized + Send + Sync + 'static {
    type Database: Database;

    /// The number of columns.
    fn len(&self) -> usize;

    fn is_empty(&self) -> bool {
        self.len() == 0
    }

    /// The value of the column at a position already checked to be in range.
    fn value_at(&self, index: usize) -> <Self::Database as Database>::ValueRef<'_>;

    /// Reads one column, checking that its type is compatible with `T`.
    fn try_get<'r, T, I>(&'r self, index: I) -> Result<T, Error>
    where
        I: ColumnIndex<Self>,
        T: Decode<'r, Self::Database> + Type<Self::Database>,
    {
        let position = index.index(self)?;
        let value = self.value_at(position);
        if let Some(ty) = <Self::Database as Database>::value_type_info(&value) {
            if !T::compatible(&ty) {
                return Err(Error::ColumnDecode {
                    index: index.describe(),
                    source: format!(
                        "mismatched types; Rust type `{}` (as {} type `{:?}`) is not compatible with {} type `{:?}`",
                        std::any::type_name::<T>(),
                        <Self::Database as Database>::NAME,
                        T::type_info(),
                        <Self::Database as Database>::NAME,
                        ty
                    )
                    .into(),
                });
            }
        }
        T::decode(value).map_err(|source| Error::ColumnDecode { index: index.describe(), source })
    }

    /// Reads one column without the type check: for types that have `Decode` but no `Type`.
    fn try_get_unchecked<'r, T, I>(&'r self, index: I) -> Result<T, Error>
    where
        I: ColumnIndex<Self>,
        T: Decode<'r, Self::Database>,
    {
        let position = index.index(self)?;
        T::decode(self.value_at(position)).map_err(|source| Error::ColumnDecode { index: index.describe(), source })
    }
}
