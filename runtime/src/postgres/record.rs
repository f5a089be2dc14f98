//! Composite values field by field, for the impls `#[derive(Type)]` gives a named struct: its
//! fields are written in order into a record, and read back in order from one.

use std::sync::OnceLock;

use tokio_postgres::types::Type as PgType;

use super::{PgArguments, PgTypeInfo, PgValue, PgValueRef, Postgres};
use crate::decode::Decode;
use crate::encode::{Encode, IsNull};
use crate::error::BoxDynError;
use crate::types::Type;

/// Encodes one value into `scratch` and takes it back out: the value an argument would be.
pub(super) fn encode_one<'q, T: Encode<'q, Postgres>>(
    value: T,
    scratch: &mut PgArguments<'q>,
) -> Result<PgValue, BoxDynError> {
    let is_null = value.encode(scratch)?;
    let written = scratch.take_last().ok_or("an encoder wrote no value")?;
    if !scratch.is_empty() {
        scratch.truncate(0);
        return Err("an encoder wrote more than one value".into());
    }
    Ok(if is_null == IsNull::Yes { PgValue::Null } else { written })
}

/// The fields of one composite value, encoded in order; `finish` writes the record.
#[derive(Debug, Default)]
pub struct PgRecordEncoder<'q> {
    fields: Vec<PgValue>,
    scratch: PgArguments<'q>,
}

impl<'q> PgRecordEncoder<'q> {
    pub fn new() -> Self {
        PgRecordEncoder::default()
    }

    /// Appends the next field.
    pub fn encode<T: Encode<'q, Postgres>>(&mut self, value: T) -> Result<&mut Self, BoxDynError> {
        self.fields.push(encode_one(value, &mut self.scratch)?);
        Ok(self)
    }

    /// Writes the record of the fields appended as one argument, and starts a new one.
    pub fn finish(&mut self, buf: &mut PgArguments<'q>) -> Result<IsNull, BoxDynError> {
        buf.push(PgValue::Record(std::mem::take(&mut self.fields)));
        Ok(IsNull::No)
    }
}

/// Reads the fields of one composite value in order, each as the type the server gave it.
#[derive(Debug)]
pub struct PgRecordDecoder<'r> {
    fields: Option<&'r [PgTypeInfo]>,
    buf: &'r [u8],
    count: usize,
    index: usize,
}

impl<'r> PgRecordDecoder<'r> {
    /// Starts reading a record; a NULL value is an error (decode an `Option` for that).
    pub fn new(value: PgValueRef<'r>) -> Result<Self, BoxDynError> {
        let mut buf = value.bytes.ok_or("unexpected NULL; try decoding as an `Option`")?;
        let count = read_i32(&mut buf)?;
        let count = usize::try_from(count).map_err(|_| "a record with a negative field count")?;
        let fields = value.type_info.fields();
        if let Some(known) = fields {
            if known.len() != count {
                return Err(format!("a record of type {} with {count} fields, not {}", value.type_info, known.len()).into());
            }
        }
        Ok(PgRecordDecoder { fields, buf, count, index: 0 })
    }

    /// Reads the next field as `T`, whose type must be compatible with the field's.
    pub fn try_decode<T: Decode<'r, Postgres> + Type<Postgres>>(&mut self) -> Result<T, BoxDynError> {
        if self.index == self.count {
            return Err(format!("the record has {} fields, and more were read", self.count).into());
        }
        let oid = read_i32(&mut self.buf)? as u32;
        let len = read_i32(&mut self.buf)?;
        let bytes = if len < 0 {
            None
        } else {
            let len = len as usize;
            if self.buf.len() < len {
                return Err("a record field runs past the end of the value".into());
            }
            let (bytes, rest) = self.buf.split_at(len);
            self.buf = rest;
            Some(bytes)
        };
        let type_info = match self.fields.map(|fields| &fields[self.index]) {
            Some(field) if field.oid() == oid => field,
            _ => builtin(oid).ok_or_else(|| format!("field {} of the record has a type of unknown OID {oid}", self.index + 1))?,
        };
        self.index += 1;
        if bytes.is_some() && !T::compatible(type_info) {
            return Err(format!(
                "field {} of the record: mismatched types; Rust type `{}` (as PostgreSQL type `{}`) is not compatible with PostgreSQL type `{}`",
                self.index,
                std::any::type_name::<T>(),
                T::type_info(),
                type_info
            )
            .into());
        }
        T::decode(PgValueRef { type_info, bytes }).map_err(|e| format!("field {} of the record: {e}", self.index).into())
    }

    /// Checks that every field was read.
    pub fn finish(&self) -> Result<(), BoxDynError> {
        if self.index == self.count {
            Ok(())
        } else {
            Err(format!("the record has {} fields, and {} were read", self.count, self.index).into())
        }
    }
}

fn read_i32(buf: &mut &[u8]) -> Result<i32, BoxDynError> {
    if buf.len() < 4 {
        return Err("a record ends early".into());
    }
    let (head, rest) = buf.split_at(4);
    *buf = rest;
    Ok(i32::from_be_bytes([head[0], head[1], head[2], head[3]]))
}

/// The mapped built-in types and their arrays by OID, for the fields of a record whose type the
/// server did not describe (an anonymous `ROW(...)`).
fn builtin(oid: u32) -> Option<&'static PgTypeInfo> {
    static TYPES: OnceLock<Vec<PgTypeInfo>> = OnceLock::new();
    TYPES
        .get_or_init(|| {
            [
                PgType::BOOL, PgType::INT2, PgType::INT4, PgType::INT8, PgType::FLOAT4, PgType::FLOAT8,
                PgType::TEXT, PgType::VARCHAR, PgType::BPCHAR, PgType::NAME, PgType::BYTEA, PgType::JSON,
                PgType::JSONB, PgType::BOOL_ARRAY, PgType::INT2_ARRAY, PgType::INT4_ARRAY, PgType::INT8_ARRAY,
                PgType::FLOAT4_ARRAY, PgType::FLOAT8_ARRAY, PgType::TEXT_ARRAY, PgType::VARCHAR_ARRAY,
                PgType::BPCHAR_ARRAY, PgType::NAME_ARRAY, PgType::BYTEA_ARRAY, PgType::JSON_ARRAY, PgType::JSONB_ARRAY,
            ]
            .iter()
            .map(PgTypeInfo::from_type)
            .collect()
        })
        .iter()
        .find(|ty| ty.oid() == oid)
}
