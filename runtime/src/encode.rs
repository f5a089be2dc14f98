//! Writing values as query arguments.

use crate::database::Database;
use crate::error::BoxDynError;

/// Whether an encoded value was NULL.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum IsNull {
    Yes,
    No,
}

/// A value that can be bound as an argument of a query on `DB`.
pub trait Encode<'q, DB: Database> {
    /// Writes the value, consuming it.
    fn encode(self, buf: &mut <DB as Database>::ArgumentBuffer<'q>) -> Result<IsNull, BoxDynError>
    where
        Self: Sized,
    {
        self.encode_by_ref(buf)
    }

    /// Writes the value.
    fn encode_by_ref(
        &self,
        buf: &mut <DB as Database>::ArgumentBuffer<'q>,
    ) -> Result<IsNull, BoxDynError>;

    /// The type the value is written as, when it differs from the static type.
    fn produces(&self) -> Option<DB::TypeInfo> {
        None
    }

    /// An estimate of the encoded size in bytes.
    fn size_hint(&self) -> usize {
        std::mem::size_of_val(self)
    }
}
