// syntax/derive_input.h - the item a derive is attached to: a struct, enum or union with its
// attributes, visibility, identifier, generics and fields or variants.
#ifndef KELP_SYNTAX_DERIVE_INPUT_H
#define KELP_SYNTAX_DERIVE_INPUT_H

#include "base/optional.h"
#include "base/vec.h"
#include "syntax/attribute.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/types.h"
#include "syntax/visibility.h"

namespace kelp::syntax {

// One field: `#[attrs] vis name: Type` (named) or `#[attrs] vis Type` (unnamed).
struct Field {
  Vec<Attribute> attrs;
  Visibility vis;
  const Token* ident = nullptr;  // nullptr for an unnamed field
  const Token* colon = nullptr;
  Type ty;
  TokenRange range;              // attributes through type, comma excluded
  const Token* comma = nullptr;
};

enum class FieldsKind : std::uint8_t { Named, Unnamed, Unit };

// The fields of a struct, union or variant; `group` is the brace or parenthesis group.
struct Fields {
  FieldsKind kind = FieldsKind::Unit;
  const Token* group = nullptr;
  Vec<Field> fields;
};

// One enum variant: `#[attrs] Name fields = discriminant`.
struct Variant {
  Vec<Attribute> attrs;
  const Token* ident = nullptr;
  Fields fields;
  const Token* eq = nullptr;
  Optional<Expr> discriminant;
  TokenRange range;              // attributes through discriminant, comma excluded
  const Token* comma = nullptr;
};

enum class DataKind : std::uint8_t { Struct, Enum, Union };

struct DeriveInput {
  Vec<Attribute> attrs;
  Visibility vis;
  DataKind kind = DataKind::Struct;
  const Token* keyword = nullptr;  // `struct`, `enum` or `union`
  const Token* ident = nullptr;
  Generics generics;               // with the where clause
  Fields fields;                   // struct and union
  Vec<Variant> variants;   // enum
  const Token* body = nullptr;     // brace group, or the parenthesis group of a tuple struct
  const Token* semi = nullptr;     // `;` of a unit or tuple struct
  TokenRange range;                // the whole input as received
};

// The whole of `ts` as one struct, enum or union; "unexpected token" at a leftover.
Result<DeriveInput> parse_derive_input(const TokenStream& ts);
// One struct, enum or union at the position of `s`.
Result<DeriveInput> parse_derive_input(ParseStream& s);

}  // namespace kelp::syntax

#endif
