//! Type information of Rust types, and the JSON column wrapper.

use crate::database::Database;

/// The database type that values of a Rust type map to.
pub trait Type<DB: Database> {
    fn type_info() -> DB::TypeInfo;

    fn compatible(ty: &DB::TypeInfo) -> bool {
        *ty == Self::type_info()
    }
}

impl<DB: Database, T: Type<DB> + ?Sized> Type<DB> for &'_ T {
    fn type_info() -> DB::TypeInfo {
        T::type_info()
    }

    fn compatible(ty: &DB::TypeInfo) -> bool {
        T::compatible(ty)
    }
}

impl<DB: Database, T: Type<DB>> Type<DB> for Option<T> {
    fn type_info() -> DB::TypeInfo {
        T::type_info()
    }

    fn compatible(ty: &DB::TypeInfo) -> bool {
        T::compatible(ty)
    }
}

/// A value stored in a column as JSON text.
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq)]
pub struct Json<T: ?Sized>(pub T);
