//! The type of a PostgreSQL value or of a Rust type's values there.

use std::borrow::Cow;
use std::fmt;

use tokio_postgres::types::{Kind, Type as PgType};

/// A PostgreSQL type: its name, its OID where known (0 for a type known only by name, such as a
/// user's enum type), and for an array its element type. Two infos are equal when their OIDs
/// are, or, where either OID is unknown, their names.
#[derive(Debug, Clone)]
pub struct PgTypeInfo {
    name: Cow<'static, str>,
    oid: u32,
    element: Option<Box<PgTypeInfo>>,
    /// A composite type's field types, in order, as the server described them.
    fields: Option<Vec<PgTypeInfo>>,
    is_enum: bool,
}

impl PgTypeInfo {
    /// A type known by name only, such as `CREATE TYPE mood AS ENUM (...)`.
    pub const fn named(name: &'static str) -> PgTypeInfo {
        PgTypeInfo { name: Cow::Borrowed(name), oid: 0, element: None, fields: None, is_enum: false }
    }

    /// The array type whose elements are of `element`.
    pub fn array_of(element: PgTypeInfo) -> PgTypeInfo {
        PgTypeInfo {
            name: Cow::Owned(format!("_{}", element.name)),
            oid: 0,
            element: Some(Box::new(element)),
            fields: None,
            is_enum: false,
        }
    }

    /// The type as the client library describes it.
    pub fn from_type(ty: &PgType) -> PgTypeInfo {
        let element = match ty.kind() {
            Kind::Array(member) => Some(Box::new(PgTypeInfo::from_type(member))),
            _ => None,
        };
        let fields = match ty.kind() {
            Kind::Composite(fields) => Some(fields.iter().map(|f| PgTypeInfo::from_type(f.type_())).collect()),
            _ => None,
        };
        PgTypeInfo {
            name: Cow::Owned(ty.name().to_owned()),
            oid: ty.oid(),
            element,
            fields,
            is_enum: matches!(ty.kind(), Kind::Enum(_)),
        }
    }

    /// A built-in type of the client library, e.g. `Type::INT4`.
    pub fn builtin(ty: PgType) -> PgTypeInfo {
        PgTypeInfo::from_type(&ty)
    }

    /// The type's name, as `pg_type.typname` has it.
    pub fn name(&self) -> &str {
        &self.name
    }

    /// The type's OID; 0 where only the name is known.
    pub fn oid(&self) -> u32 {
        self.oid
    }

    /// The element type of an array type.
    pub fn element(&self) -> Option<&PgTypeInfo> {
        self.element.as_deref()
    }

    /// A composite type's field types, in order (as described by the server).
    pub fn fields(&self) -> Option<&[PgTypeInfo]> {
        self.fields.as_deref()
    }

    /// Whether this is an enum type (as described by the server).
    pub fn is_enum(&self) -> bool {
        self.is_enum
    }

    /// Whether this is one of the built-in types `types` (compared by OID).
    pub fn is_one_of(&self, types: &[PgType]) -> bool {
        types.iter().any(|ty| ty.oid() == self.oid)
    }
}

impl PartialEq for PgTypeInfo {
    fn eq(&self, other: &PgTypeInfo) -> bool {
        if self.oid != 0 && other.oid != 0 {
            self.oid == other.oid
        } else {
            self.name == other.name
        }
    }
}

impl fmt::Display for PgTypeInfo {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.name)
    }
}
