//! `Type`, `Encode` and `Decode` of the basic Rust types on PostgreSQL: `bool` as `bool`, `i16`,
//! `i32` and `i64` as `int2`, `int4` and `int8`, `f32` and `f64` as `float4` and `float8`,
//! strings as `text` (`varchar`, `bpchar` and `name` read too), bytes as `bytea`, `Json<T>` as
//! `json` or `jsonb`, `Vec<T>` and `&[T]` as one-dimensional arrays of these, `Option<T>` as NULL
//! or the value. Values are read from PostgreSQL's binary format.

use tokio_postgres::types::{FromSql, Type as PgType};

use super::record::encode_one;
use super::{PgArguments, PgTypeInfo, PgValue, PgValueRef, Postgres};
use crate::decode::Decode;
use crate::encode::{Encode, IsNull};
use crate::error::BoxDynError;
use crate::json::{FromJson, JsonValue, ToJson};
use crate::types::{Json, Type};

/// The bytes of a value that must not be NULL.
fn bytes<'r>(value: &PgValueRef<'r>) -> Result<&'r [u8], BoxDynError> {
    value.bytes.ok_or_else(|| "unexpected NULL; try decoding as an `Option`".into())
}

/// Reads a value with the client library's reader for the built-in type `T` stands for.
fn from_sql<'r, T: FromSql<'r>>(value: PgValueRef<'r>, ty: PgType) -> Result<T, BoxDynError> {
    T::from_sql(&ty, bytes(&value)?)
}

macro_rules! scalar {
    ($($rust:ty => $pg:ident, $value:ident;)*) => {$(
        impl Type<Postgres> for $rust {
            fn type_info() -> PgTypeInfo {
                PgTypeInfo::builtin(PgType::$pg)
            }
        }

        impl<'q> Encode<'q, Postgres> for $rust {
            fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
                buf.push(PgValue::$value((*self).into()));
                Ok(IsNull::No)
            }
        }

        impl<'r> Decode<'r, Postgres> for $rust {
            fn decode(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
                from_sql(value, PgType::$pg)
            }
        }

        impl PgHasArrayType for $rust {}
    )*};
}

scalar! {
    bool => BOOL, Bool;
    i16 => INT2, Int;
    i32 => INT4, Int;
    i64 => INT8, Int;
    f32 => FLOAT4, Float4;
    f64 => FLOAT8, Float8;
}

/// A Rust type whose `Vec` and slice are PostgreSQL arrays. `u8` has none: `Vec<u8>` is `bytea`.
pub trait PgHasArrayType {}

// Text.

fn text_compatible(ty: &PgTypeInfo) -> bool {
    ty.is_one_of(&[PgType::TEXT, PgType::VARCHAR, PgType::BPCHAR, PgType::NAME, PgType::UNKNOWN])
}

impl Type<Postgres> for str {
    fn type_info() -> PgTypeInfo {
        PgTypeInfo::builtin(PgType::TEXT)
    }

    fn compatible(ty: &PgTypeInfo) -> bool {
        text_compatible(ty)
    }
}

impl Type<Postgres> for String {
    fn type_info() -> PgTypeInfo {
        <str as Type<Postgres>>::type_info()
    }

    fn compatible(ty: &PgTypeInfo) -> bool {
        text_compatible(ty)
    }
}

impl<'q> Encode<'q, Postgres> for &'q str {
    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(PgValue::Text((*self).to_owned()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'q> Encode<'q, Postgres> for String {
    fn encode(self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(PgValue::Text(self));
        Ok(IsNull::No)
    }

    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(PgValue::Text(self.clone()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

// Text and enum labels are UTF-8 in the binary format.
impl<'r> Decode<'r, Postgres> for &'r str {
    fn decode(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
        Ok(std::str::from_utf8(bytes(&value)?)?)
    }
}

impl<'r> Decode<'r, Postgres> for String {
    fn decode(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
        <&str as Decode<'r, Postgres>>::decode(value).map(str::to_owned)
    }
}

impl PgHasArrayType for String {}
impl PgHasArrayType for &'_ str {}

// Bytes.

impl Type<Postgres> for [u8] {
    fn type_info() -> PgTypeInfo {
        PgTypeInfo::builtin(PgType::BYTEA)
    }
}

impl Type<Postgres> for Vec<u8> {
    fn type_info() -> PgTypeInfo {
        PgTypeInfo::builtin(PgType::BYTEA)
    }
}

impl<'q> Encode<'q, Postgres> for &'q [u8] {
    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(PgValue::Bytes(self.to_vec()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'q> Encode<'q, Postgres> for Vec<u8> {
    fn encode(self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(PgValue::Bytes(self));
        Ok(IsNull::No)
    }

    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(PgValue::Bytes(self.clone()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'r> Decode<'r, Postgres> for &'r [u8] {
    fn decode(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
        bytes(&value)
    }
}

impl<'r> Decode<'r, Postgres> for Vec<u8> {
    fn decode(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
        bytes(&value).map(<[u8]>::to_vec)
    }
}

impl PgHasArrayType for Vec<u8> {}

// JSON: `json` is its text; `jsonb` is a version byte (1) and the text.

impl<T> Type<Postgres> for Json<T> {
    fn type_info() -> PgTypeInfo {
        PgTypeInfo::builtin(PgType::JSONB)
    }

    fn compatible(ty: &PgTypeInfo) -> bool {
        ty.is_one_of(&[PgType::JSON, PgType::JSONB])
    }
}

impl<'q, T: ToJson> Encode<'q, Postgres> for Json<T> {
    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(PgValue::Json(self.0.to_json().to_text()));
        Ok(IsNull::No)
    }
}

impl<'r, T: FromJson> Decode<'r, Postgres> for Json<T> {
    fn decode(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
        let mut raw = bytes(&value)?;
        if value.type_info.is_one_of(&[PgType::JSONB]) {
            match raw.split_first() {
                Some((1, rest)) => raw = rest,
                _ => return Err("unsupported jsonb version".into()),
            }
        }
        T::from_json(&JsonValue::parse(std::str::from_utf8(raw)?)?).map(Json)
    }
}

impl<T> PgHasArrayType for Json<T> {}

// Arrays: one dimension (or none, for an empty array), NULL elements read as `Option`s.

impl<T: Type<Postgres> + PgHasArrayType> Type<Postgres> for Vec<T> {
    fn type_info() -> PgTypeInfo {
        PgTypeInfo::array_of(T::type_info())
    }

    fn compatible(ty: &PgTypeInfo) -> bool {
        ty.element().map_or(false, T::compatible)
    }
}

impl<T: Type<Postgres> + PgHasArrayType> Type<Postgres> for [T] {
    fn type_info() -> PgTypeInfo {
        PgTypeInfo::array_of(T::type_info())
    }

    fn compatible(ty: &PgTypeInfo) -> bool {
        ty.element().map_or(false, T::compatible)
    }
}

impl<T: PgHasArrayType> PgHasArrayType for Option<T> {}

fn encode_elements<'q, 'e, T: Encode<'q, Postgres> + 'e>(
    elements: impl Iterator<Item = &'e T>,
    buf: &mut PgArguments<'q>,
) -> Result<IsNull, BoxDynError> {
    let mut values = Vec::new();
    let mut scratch = PgArguments::default();
    for element in elements {
        values.push(encode_one(element, &mut scratch).map_err(|e| format!("an array element: {e}"))?);
    }
    buf.push(PgValue::Array(values));
    Ok(IsNull::No)
}

impl<'q, T: Encode<'q, Postgres> + PgHasArrayType> Encode<'q, Postgres> for Vec<T> {
    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        encode_elements(self.iter(), buf)
    }
}

impl<'q, T: Encode<'q, Postgres> + PgHasArrayType> Encode<'q, Postgres> for &'_ [T] {
    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        encode_elements(self.iter(), buf)
    }
}

impl<'r, T: Decode<'r, Postgres> + PgHasArrayType> Decode<'r, Postgres> for Vec<T> {
    fn decode(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
        let element = value.type_info.element().ok_or_else(|| format!("expected an array, found {}", value.type_info))?;
        let array = postgres_protocol::types::array_from_sql(bytes(&value)?)?;
        if fallible_iterator::FallibleIterator::count(array.dimensions())? > 1 {
            return Err("a multi-dimensional array cannot be read into a Vec".into());
        }
        let mut out = Vec::new();
        let mut values = array.values();
        while let Some(bytes) = fallible_iterator::FallibleIterator::next(&mut values)? {
            out.push(T::decode(PgValueRef { type_info: element, bytes })?);
        }
        Ok(out)
    }
}

// References and NULL.

impl<'q, T: Encode<'q, Postgres> + ?Sized> Encode<'q, Postgres> for &'_ T {
    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        (**self).encode_by_ref(buf)
    }

    fn produces(&self) -> Option<PgTypeInfo> {
        (**self).produces()
    }

    fn size_hint(&self) -> usize {
        (**self).size_hint()
    }
}

impl<'q, T: Encode<'q, Postgres>> Encode<'q, Postgres> for Option<T> {
    fn encode(self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        match self {
            Some(v) => v.encode(buf),
            None => {
                buf.push(PgValue::Null);
                Ok(IsNull::Yes)
            }
        }
    }

    fn encode_by_ref(&self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        match self {
            Some(v) => v.encode_by_ref(buf),
            None => {
                buf.push(PgValue::Null);
                Ok(IsNull::Yes)
            }
        }
    }

    fn produces(&self) -> Option<PgTypeInfo> {
        self.as_ref().and_then(Encode::produces)
    }

    fn size_hint(&self) -> usize {
        self.as_ref().map_or(0, Encode::size_hint)
    }
}

impl<'r, T: Decode<'r, Postgres>> Decode<'r, Postgres> for Option<T> {
    fn decode(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
        match value.bytes {
            None => Ok(None),
            Some(_) => T::decode(value).map(Some),
        }
    }
}
