//! `Type`, `Encode` and `Decode` of the basic Rust types on SQLite: integers as INTEGER (a
//! narrower type is range-checked when read), floats as REAL, `bool` as INTEGER 0 / 1, strings
//! as TEXT, bytes as BLOB, `Json<T>` as JSON text, `Option<T>` as NULL or the value.

use super::{Sqlite, SqliteArguments, SqliteTypeInfo, SqliteValue, SqliteValueRef};
use crate::decode::Decode;
use crate::encode::{Encode, IsNull};
use crate::error::BoxDynError;
use crate::json::{FromJson, JsonValue, ToJson};
use crate::types::{Json, Type};

fn kind(value: &SqliteValueRef<'_>) -> &'static str {
    match value {
        SqliteValueRef::Null => "NULL",
        SqliteValueRef::Integer(_) => "INTEGER",
        SqliteValueRef::Real(_) => "REAL",
        SqliteValueRef::Text(_) => "TEXT",
        SqliteValueRef::Blob(_) => "BLOB",
    }
}

fn unexpected(expected: SqliteTypeInfo, found: &SqliteValueRef<'_>) -> BoxDynError {
    match found {
        SqliteValueRef::Null => "unexpected NULL; try decoding as an `Option`".into(),
        other => format!("expected {expected}, found {}", kind(other)).into(),
    }
}

macro_rules! type_info {
    ($info:ident: $($ty:ty),*) => {$(
        impl Type<Sqlite> for $ty {
            fn type_info() -> SqliteTypeInfo {
                SqliteTypeInfo::$info
            }
        }
    )*};
}

type_info!(Integer: i8, i16, i32, i64, u8, u16, u32, u64);
type_info!(Text: str, String);
type_info!(Blob: [u8], Vec<u8>);

impl Type<Sqlite> for bool {
    fn type_info() -> SqliteTypeInfo {
        SqliteTypeInfo::Integer
    }
}

// An INTEGER reads as a float too: SQLite itself turns integers into REAL in a REAL column.
impl Type<Sqlite> for f64 {
    fn type_info() -> SqliteTypeInfo {
        SqliteTypeInfo::Real
    }

    fn compatible(ty: &SqliteTypeInfo) -> bool {
        matches!(ty, SqliteTypeInfo::Real | SqliteTypeInfo::Integer)
    }
}

impl Type<Sqlite> for f32 {
    fn type_info() -> SqliteTypeInfo {
        SqliteTypeInfo::Real
    }

    fn compatible(ty: &SqliteTypeInfo) -> bool {
        <f64 as Type<Sqlite>>::compatible(ty)
    }
}

impl<T> Type<Sqlite> for Json<T> {
    fn type_info() -> SqliteTypeInfo {
        SqliteTypeInfo::Text
    }
}

// Integers: written as i64, which SQLite stores; a u64 above i64::MAX cannot be written.

impl<'q> Encode<'q, Sqlite> for i64 {
    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Integer(*self));
        Ok(IsNull::No)
    }
}

impl<'r> Decode<'r, Sqlite> for i64 {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        match value {
            SqliteValueRef::Integer(v) => Ok(v),
            other => Err(unexpected(SqliteTypeInfo::Integer, &other)),
        }
    }
}

macro_rules! narrow_integer {
    ($($ty:ty),*) => {$(
        impl<'q> Encode<'q, Sqlite> for $ty {
            fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
                buf.push(SqliteValue::Integer(i64::try_from(*self)?));
                Ok(IsNull::No)
            }
        }

        impl<'r> Decode<'r, Sqlite> for $ty {
            fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
                Ok(<$ty>::try_from(<i64 as Decode<'r, Sqlite>>::decode(value)?)?)
            }
        }
    )*};
}

narrow_integer!(i8, i16, i32, u8, u16, u32, u64);

impl<'q> Encode<'q, Sqlite> for bool {
    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Integer(i64::from(*self)));
        Ok(IsNull::No)
    }
}

impl<'r> Decode<'r, Sqlite> for bool {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        Ok(<i64 as Decode<'r, Sqlite>>::decode(value)? != 0)
    }
}

impl<'q> Encode<'q, Sqlite> for f64 {
    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Real(*self));
        Ok(IsNull::No)
    }
}

impl<'r> Decode<'r, Sqlite> for f64 {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        match value {
            SqliteValueRef::Real(v) => Ok(v),
            SqliteValueRef::Integer(v) => Ok(v as f64),
            other => Err(unexpected(SqliteTypeInfo::Real, &other)),
        }
    }
}

impl<'q> Encode<'q, Sqlite> for f32 {
    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Real(f64::from(*self)));
        Ok(IsNull::No)
    }
}

impl<'r> Decode<'r, Sqlite> for f32 {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        Ok(<f64 as Decode<'r, Sqlite>>::decode(value)? as f32)
    }
}

// Text and bytes: a borrowed `&'q str` / `&'q [u8]` is bound without a copy.

impl<'q> Encode<'q, Sqlite> for &'q str {
    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push_ref(SqliteValueRef::Text(self.as_bytes()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'q> Encode<'q, Sqlite> for String {
    fn encode(self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Text(self));
        Ok(IsNull::No)
    }

    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Text(self.clone()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'r> Decode<'r, Sqlite> for &'r str {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        match value {
            SqliteValueRef::Text(bytes) => Ok(std::str::from_utf8(bytes)?),
            other => Err(unexpected(SqliteTypeInfo::Text, &other)),
        }
    }
}

impl<'r> Decode<'r, Sqlite> for String {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        <&str as Decode<'r, Sqlite>>::decode(value).map(str::to_owned)
    }
}

impl<'q> Encode<'q, Sqlite> for &'q [u8] {
    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push_ref(SqliteValueRef::Blob(self));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'q> Encode<'q, Sqlite> for Vec<u8> {
    fn encode(self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Blob(self));
        Ok(IsNull::No)
    }

    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Blob(self.clone()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'r> Decode<'r, Sqlite> for &'r [u8] {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        match value {
            SqliteValueRef::Blob(bytes) => Ok(bytes),
            other => Err(unexpected(SqliteTypeInfo::Blob, &other)),
        }
    }
}

impl<'r> Decode<'r, Sqlite> for Vec<u8> {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        <&[u8] as Decode<'r, Sqlite>>::decode(value).map(<[u8]>::to_vec)
    }
}

// References, NULL and JSON.

impl<'q, T: Encode<'q, Sqlite> + ?Sized> Encode<'q, Sqlite> for &'_ T {
    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        (**self).encode_by_ref(buf)
    }

    fn produces(&self) -> Option<SqliteTypeInfo> {
        (**self).produces()
    }

    fn size_hint(&self) -> usize {
        (**self).size_hint()
    }
}

impl<'q, T: Encode<'q, Sqlite>> Encode<'q, Sqlite> for Option<T> {
    fn encode(self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        match self {
            Some(v) => v.encode(buf),
            None => {
                buf.push(SqliteValue::Null);
                Ok(IsNull::Yes)
            }
        }
    }

    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        match self {
            Some(v) => v.encode_by_ref(buf),
            None => {
                buf.push(SqliteValue::Null);
                Ok(IsNull::Yes)
            }
        }
    }

    fn produces(&self) -> Option<SqliteTypeInfo> {
        self.as_ref().and_then(Encode::produces)
    }

    fn size_hint(&self) -> usize {
        self.as_ref().map_or(0, Encode::size_hint)
    }
}

impl<'r, T: Decode<'r, Sqlite>> Decode<'r, Sqlite> for Option<T> {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        match value {
            SqliteValueRef::Null => Ok(None),
            other => T::decode(other).map(Some),
        }
    }
}

impl<'q, T: ToJson> Encode<'q, Sqlite> for Json<T> {
    fn encode_by_ref(&self, buf: &mut SqliteArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(SqliteValue::Text(self.0.to_json().to_text()));
        Ok(IsNull::No)
    }
}

impl<'r, T: FromJson> Decode<'r, Sqlite> for Json<T> {
    fn decode(value: SqliteValueRef<'r>) -> Result<Self, BoxDynError> {
        let text = <&str as Decode<'r, Sqlite>>::decode(value)?;
        T::from_json(&JsonValue::parse(text)?).map(Json)
    }
}
