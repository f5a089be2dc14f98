//! A tiny in-memory database: rows of typed values, and the encoders and decoders of the basic
//! Rust types for it. Everything runs on SQLite; this second database is kept for what SQLite
//! cannot show: that the derived impls are generic over the database (a second `Database` with
//! type information of its own, such as a boolean and a JSON type that SQLite does not have).

use crate::database::Database;
use crate::decode::Decode;
use crate::encode::{Encode, IsNull};
use crate::error::{BoxDynError, Error};
use crate::json::{FromJson, JsonValue, ToJson};
use crate::row::{ColumnIndex, Row};
use crate::types::{Json, Type};

/// The in-memory database.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct MemDb;

/// One stored value.
#[derive(Debug, Clone, PartialEq)]
pub enum MemValue {
    Null,
    Int(i64),
    Float(f64),
    Text(String),
    Bool(bool),
    /// JSON document text.
    Json(String),
}

/// The type of a stored value.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum MemType {
    Int,
    Float,
    Text,
    Bool,
    Json,
}

impl MemValue {
    /// The type of the value, `None` for NULL.
    pub fn type_info(&self) -> Option<MemType> {
        match self {
            MemValue::Null => None,
            MemValue::Int(_) => Some(MemType::Int),
            MemValue::Float(_) => Some(MemType::Float),
            MemValue::Text(_) => Some(MemType::Text),
            MemValue::Bool(_) => Some(MemType::Bool),
            MemValue::Json(_) => Some(MemType::Json),
        }
    }

    /// The value as a JSON document, for `MemValue::Json` and JSON held as text.
    pub fn json(text: &str) -> MemValue {
        MemValue::Json(text.to_owned())
    }
}

impl Database for MemDb {
    type ArgumentBuffer<'q> = Vec<MemValue>;
    type ValueRef<'r> = &'r MemValue;
    type TypeInfo = MemType;

    const NAME: &'static str = "MemDb";

    fn value_type_info(value: &&MemValue) -> Option<MemType> {
        value.type_info()
    }
}

/// Encodes one value the way a query would bind it: the values written and whether it was NULL.
pub fn encode<'q, T: Encode<'q, MemDb> + ?Sized>(value: &T) -> Result<(Vec<MemValue>, IsNull), BoxDynError> {
    let mut buf = Vec::new();
    let is_null = value.encode_by_ref(&mut buf)?;
    Ok((buf, is_null))
}

/// Decodes one value as a column read would, without the type check of `Row::try_get`.
pub fn decode<'r, T: Decode<'r, MemDb>>(value: &'r MemValue) -> Result<T, BoxDynError> {
    T::decode(value)
}

/// One result row: named columns in order.
#[derive(Debug, Clone, Default, PartialEq)]
pub struct MemRow {
    columns: Vec<(String, MemValue)>,
}

impl MemRow {
    pub fn new() -> Self {
        MemRow::default()
    }

    /// Appends a column, or replaces the value of the column of that name.
    pub fn with(mut self, name: &str, value: impl Into<MemValue>) -> Self {
        let value = value.into();
        match self.columns.iter_mut().find(|(n, _)| n == name) {
            Some((_, existing)) => *existing = value,
            None => self.columns.push((name.to_owned(), value)),
        }
        self
    }

    /// The column names in order.
    pub fn names(&self) -> impl Iterator<Item = &str> {
        self.columns.iter().map(|(name, _)| name.as_str())
    }
}

impl Row for MemRow {
    type Database = MemDb;

    fn len(&self) -> usize {
        self.columns.len()
    }

    fn value_at(&self, index: usize) -> &MemValue {
        &self.columns[index].1
    }
}

impl ColumnIndex<MemRow> for usize {
    fn index(&self, row: &MemRow) -> Result<usize, Error> {
        if *self < row.columns.len() {
            Ok(*self)
        } else {
            Err(Error::ColumnIndexOutOfBounds { index: *self, len: row.columns.len() })
        }
    }
}

impl ColumnIndex<MemRow> for str {
    fn index(&self, row: &MemRow) -> Result<usize, Error> {
        row.columns
            .iter()
            .position(|(name, _)| name == self)
            .ok_or_else(|| Error::ColumnNotFound(self.to_owned()))
    }

    fn describe(&self) -> String {
        self.to_owned()
    }
}

macro_rules! from_value {
    ($($ty:ty => $variant:ident($conv:expr)),* $(,)?) => {$(
        impl From<$ty> for MemValue {
            fn from(v: $ty) -> Self {
                MemValue::$variant($conv(v))
            }
        }
    )*};
}

from_value! {
    i32 => Int(i64::from),
    i64 => Int(|v| v),
    f64 => Float(|v| v),
    bool => Bool(|v| v),
    String => Text(|v| v),
    &str => Text(str::to_owned),
}

impl<T: Into<MemValue>> From<Option<T>> for MemValue {
    fn from(v: Option<T>) -> Self {
        v.map_or(MemValue::Null, Into::into)
    }
}

impl<T: ToJson> From<Json<T>> for MemValue {
    fn from(v: Json<T>) -> Self {
        MemValue::Json(v.0.to_json().to_text())
    }
}

fn unexpected(expected: &str, found: &MemValue) -> BoxDynError {
    match found {
        MemValue::Null => format!("unexpected NULL, expected {expected}").into(),
        other => format!("expected {expected}, found {other:?}").into(),
    }
}

// Type, Encode and Decode of the basic types.

macro_rules! simple_type {
    ($ty:ty, $mem:ident) => {
        impl Type<MemDb> for $ty {
            fn type_info() -> MemType {
                MemType::$mem
            }
        }
    };
}

simple_type!(i32, Int);
simple_type!(i64, Int);
simple_type!(f64, Float);
simple_type!(bool, Bool);
simple_type!(String, Text);
simple_type!(str, Text);

impl<T> Type<MemDb> for Json<T> {
    fn type_info() -> MemType {
        MemType::Json
    }

    fn compatible(ty: &MemType) -> bool {
        matches!(ty, MemType::Json | MemType::Text)
    }
}

impl<'q> Encode<'q, MemDb> for i32 {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        buf.push(MemValue::Int(i64::from(*self)));
        Ok(IsNull::No)
    }
}

impl<'q> Encode<'q, MemDb> for i64 {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        buf.push(MemValue::Int(*self));
        Ok(IsNull::No)
    }
}

impl<'q> Encode<'q, MemDb> for f64 {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        buf.push(MemValue::Float(*self));
        Ok(IsNull::No)
    }
}

impl<'q> Encode<'q, MemDb> for bool {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        buf.push(MemValue::Bool(*self));
        Ok(IsNull::No)
    }
}

impl<'q> Encode<'q, MemDb> for String {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        buf.push(MemValue::Text(self.clone()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'q> Encode<'q, MemDb> for str {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        buf.push(MemValue::Text(self.to_owned()));
        Ok(IsNull::No)
    }

    fn size_hint(&self) -> usize {
        self.len()
    }
}

impl<'q, T: Encode<'q, MemDb> + ?Sized> Encode<'q, MemDb> for &'_ T {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        (**self).encode_by_ref(buf)
    }

    fn produces(&self) -> Option<MemType> {
        (**self).produces()
    }

    fn size_hint(&self) -> usize {
        (**self).size_hint()
    }
}

impl<'q, T: Encode<'q, MemDb>> Encode<'q, MemDb> for Option<T> {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        match self {
            Some(v) => v.encode_by_ref(buf),
            None => {
                buf.push(MemValue::Null);
                Ok(IsNull::Yes)
            }
        }
    }

    fn produces(&self) -> Option<MemType> {
        self.as_ref().and_then(Encode::produces)
    }

    fn size_hint(&self) -> usize {
        self.as_ref().map_or(0, Encode::size_hint)
    }
}

impl<'q, T: ToJson> Encode<'q, MemDb> for Json<T> {
    fn encode_by_ref(&self, buf: &mut Vec<MemValue>) -> Result<IsNull, BoxDynError> {
        buf.push(MemValue::Json(self.0.to_json().to_text()));
        Ok(IsNull::No)
    }
}

impl<'r> Decode<'r, MemDb> for i64 {
    fn decode(value: &'r MemValue) -> Result<Self, BoxDynError> {
        match value {
            MemValue::Int(v) => Ok(*v),
            other => Err(unexpected("an integer", other)),
        }
    }
}

impl<'r> Decode<'r, MemDb> for i32 {
    fn decode(value: &'r MemValue) -> Result<Self, BoxDynError> {
        Ok(i32::try_from(<i64 as Decode<MemDb>>::decode(value)?)?)
    }
}

impl<'r> Decode<'r, MemDb> for f64 {
    fn decode(value: &'r MemValue) -> Result<Self, BoxDynError> {
        match value {
            MemValue::Float(v) => Ok(*v),
            other => Err(unexpected("a float", other)),
        }
    }
}

impl<'r> Decode<'r, MemDb> for bool {
    fn decode(value: &'r MemValue) -> Result<Self, BoxDynError> {
        match value {
            MemValue::Bool(v) => Ok(*v),
            other => Err(unexpected("a boolean", other)),
        }
    }
}

impl<'r> Decode<'r, MemDb> for &'r str {
    fn decode(value: &'r MemValue) -> Result<Self, BoxDynError> {
        match value {
            MemValue::Text(v) => Ok(v),
            other => Err(unexpected("text", other)),
        }
    }
}

impl<'r> Decode<'r, MemDb> for String {
    fn decode(value: &'r MemValue) -> Result<Self, BoxDynError> {
        <&str as Decode<MemDb>>::decode(value).map(str::to_owned)
    }
}

impl<'r, T: Decode<'r, MemDb>> Decode<'r, MemDb> for Option<T> {
    fn decode(value: &'r MemValue) -> Result<Self, BoxDynError> {
        match value {
            MemValue::Null => Ok(None),
            other => T::decode(other).map(Some),
        }
    }
}

impl<'r, T: FromJson> Decode<'r, MemDb> for Json<T> {
    fn decode(value: &'r MemValue) -> Result<Self, BoxDynError> {
        match value {
            MemValue::Json(text) | MemValue::Text(text) => T::from_json(&JsonValue::parse(text)?).map(Json),
            other => Err(unexpected("JSON", other)),
        }
    }
}
