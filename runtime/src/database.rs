//! The database abstraction that generated impls are generic over.

use std::fmt::Debug;

/// A database: the types its arguments, column values and type descriptions have.
pub trait Database: 'static + Sized + Send + Sync + Debug {
    /// Where encoded query arguments are written.
    type ArgumentBuffer<'q>;
    /// A borrowed column value, as handed to `Decode`.
    type ValueRef<'r>;
    /// A description of a column or argument type.
    type TypeInfo: Debug + Clone + PartialEq + Send + Sync;

    /// The database's name, for messages.
    const NAME: &'static str;

    /// The type of a value, or `None` for NULL (which is compatible with every type).
    fn value_type_info(value: &Self::ValueRef<'_>) -> Option<Self::TypeInfo>;
}
