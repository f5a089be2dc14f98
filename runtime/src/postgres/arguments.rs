//! Encoded query arguments. An argument is kept as a value of its Rust kind and written in the
//! binary format of the parameter's own type when the query is bound, so that a value is never
//! read by the server as another type's bytes: an integer fits the width of its parameter or is
//! refused, text goes to text-like and enum parameters only, and so on.

use std::error::Error as StdError;
use std::marker::PhantomData;

use bytes::{BufMut, BytesMut};
use tokio_postgres::types::{Field, IsNull, Kind, ToSql, Type};

type BoxError = Box<dyn StdError + Sync + Send>;

/// One argument value.
#[derive(Debug, Clone, PartialEq)]
pub enum PgValue {
    Null,
    Bool(bool),
    /// An integer, written as `int2`, `int4` or `int8` when it fits the parameter.
    Int(i64),
    Float4(f32),
    Float8(f64),
    /// Text, for `text`, `varchar`, `bpchar`, `name` and enum parameters.
    Text(String),
    Bytes(Vec<u8>),
    /// JSON text, for `json` and `jsonb` parameters.
    Json(String),
    /// The elements of a one-dimensional array.
    Array(Vec<PgValue>),
    /// The fields of a composite type's value, in order.
    Record(Vec<PgValue>),
}

impl PgValue {
    fn kind(&self) -> &'static str {
        match self {
            PgValue::Null => "NULL",
            PgValue::Bool(_) => "a boolean",
            PgValue::Int(_) => "an integer",
            PgValue::Float4(_) => "a float4",
            PgValue::Float8(_) => "a float8",
            PgValue::Text(_) => "text",
            PgValue::Bytes(_) => "bytes",
            PgValue::Json(_) => "JSON",
            PgValue::Array(_) => "an array",
            PgValue::Record(_) => "a record",
        }
    }

    /// Writes the value in the binary format of `ty`, or says why it cannot be.
    fn write(&self, ty: &Type, out: &mut BytesMut) -> Result<IsNull, BoxError> {
        let refused = || -> BoxError { format!("cannot bind {} to a parameter of type {}", self.kind(), ty.name()).into() };
        match self {
            PgValue::Null => return Ok(IsNull::Yes),
            PgValue::Bool(v) if *ty == Type::BOOL => out.put_u8(u8::from(*v)),
            PgValue::Int(v) if *ty == Type::INT2 => out.put_i16(i16::try_from(*v).map_err(|_| out_of_range(*v, ty))?),
            PgValue::Int(v) if *ty == Type::INT4 => out.put_i32(i32::try_from(*v).map_err(|_| out_of_range(*v, ty))?),
            PgValue::Int(v) if *ty == Type::INT8 => out.put_i64(*v),
            PgValue::Float4(v) if *ty == Type::FLOAT4 => out.put_f32(*v),
            PgValue::Float4(v) if *ty == Type::FLOAT8 => out.put_f64(f64::from(*v)),
            PgValue::Float8(v) if *ty == Type::FLOAT8 => out.put_f64(*v),
            PgValue::Text(v) if is_text(ty) => out.put_slice(v.as_bytes()),
            PgValue::Bytes(v) if *ty == Type::BYTEA => out.put_slice(v),
            PgValue::Json(v) if *ty == Type::JSON => out.put_slice(v.as_bytes()),
            PgValue::Json(v) if *ty == Type::JSONB => {
                out.put_u8(1);
                out.put_slice(v.as_bytes());
            }
            PgValue::Array(elements) => {
                let Kind::Array(member) = ty.kind() else { return Err(refused()) };
                postgres_protocol::types::array_to_sql(
                    Some(postgres_protocol::types::ArrayDimension {
                        len: i32::try_from(elements.len()).map_err(|_| "an array of more than 2^31 elements")?,
                        lower_bound: 1,
                    }),
                    member.oid(),
                    elements.iter(),
                    |element, out| match element.write(member, out)? {
                        IsNull::Yes => Ok(postgres_protocol::IsNull::Yes),
                        IsNull::No => Ok(postgres_protocol::IsNull::No),
                    },
                    out,
                )?;
            }
            PgValue::Record(fields) => {
                let Kind::Composite(members) = ty.kind() else { return Err(refused()) };
                if members.len() != fields.len() {
                    return Err(format!(
                        "cannot bind a record of {} fields to a parameter of type {}, which has {}",
                        fields.len(),
                        ty.name(),
                        members.len()
                    )
                    .into());
                }
                write_record(fields, members, out)?;
            }
            _ => return Err(refused()),
        }
        Ok(IsNull::No)
    }
}

/// A composite value in the binary format: the field count, then each field's type OID, its
/// length (-1 for NULL) and its bytes, written for the field's own type.
fn write_record(fields: &[PgValue], members: &[Field], out: &mut BytesMut) -> Result<(), BoxError> {
    out.put_i32(i32::try_from(fields.len()).map_err(|_| "a record of more than 2^31 fields")?);
    for (field, member) in fields.iter().zip(members) {
        out.put_u32(member.type_().oid());
        let at = out.len();
        out.put_i32(0);
        let len = match field.write(member.type_(), out)? {
            IsNull::Yes => -1,
            IsNull::No => i32::try_from(out.len() - at - 4).map_err(|_| "a record field of more than 2^31 bytes")?,
        };
        out[at..at + 4].copy_from_slice(&len.to_be_bytes());
    }
    Ok(())
}

fn out_of_range(v: i64, ty: &Type) -> BoxError {
    format!("{v} is out of range for a parameter of type {}", ty.name()).into()
}

/// Whether text is written as-is for `ty`: the text types, and enums (whose values are labels).
fn is_text(ty: &Type) -> bool {
    matches!(ty, &Type::TEXT | &Type::VARCHAR | &Type::BPCHAR | &Type::NAME | &Type::UNKNOWN)
        || matches!(ty.kind(), Kind::Enum(_))
}

/// Encoded query arguments, in order.
#[derive(Debug, Clone, Default)]
pub struct PgArguments<'q> {
    pub(super) values: Vec<PgValue>,
    lifetime: PhantomData<&'q ()>,
}

impl<'q> PgArguments<'q> {
    /// Appends a value.
    pub fn push(&mut self, value: PgValue) {
        self.values.push(value);
    }

    pub fn len(&self) -> usize {
        self.values.len()
    }

    pub fn is_empty(&self) -> bool {
        self.values.is_empty()
    }

    pub(super) fn truncate(&mut self, len: usize) {
        self.values.truncate(len);
    }

    /// Takes the last value written, for an element of an array.
    pub(super) fn take_last(&mut self) -> Option<PgValue> {
        self.values.pop()
    }
}

impl ToSql for PgValue {
    fn to_sql(&self, ty: &Type, out: &mut BytesMut) -> Result<IsNull, BoxError> {
        self.write(ty, out)
    }

    // Every parameter type is offered; `write` refuses the ones the value cannot be.
    fn accepts(_: &Type) -> bool {
        true
    }

    tokio_postgres::types::to_sql_checked!();
}
