// derives/context.h - one derive's reading of its input, built once: the shape, the container
// attributes, one record per field or variant, and the fixed names its code must rename away
// from the user's; and the checks of each shape, run over those records.
#ifndef KELP_DERIVES_CONTEXT_H
#define KELP_DERIVES_CONTEXT_H

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "base/vec.h"
#include "derives/attributes.h"
#include "quote/quote.h"
#include "syntax/derive_input.h"

namespace kelp {

// Transparent, the two enum shapes and named structs for Encode, Decode and Type; named and
// tuple structs for FromRow.
enum class DeriveShape : std::uint8_t { Transparent, WeakEnum, StrongEnum, Struct, TupleStruct };

// One field or variant and its `#[kelp(...)]` settings as read, or the error reading gave (it
// is reported only where a derive reads them, so that the first error stays the first).
struct ChildRecord {
  const syntax::Field* field = nullptr;      // viewed: a field of the input, or
  const syntax::Variant* variant = nullptr;  // viewed: a variant of the input
  Result<KelpChildAttributes> attrs = KelpChildAttributes{};

  [[nodiscard]] const syntax::TokenRange& range() const { return field != nullptr ? field->range : variant->range; }
  [[nodiscard]] const Token* ident() const { return field != nullptr ? field->ident : variant->ident; }
};

struct DeriveContext {
  const syntax::DeriveInput* input = nullptr;  // viewed: the call's parsed item
  DeriveShape shape = DeriveShape::Struct;
  KelpContainerAttributes container;           // owned
  Vec<ChildRecord> children;           // the fields or variants, in order
  bool deprecated = false;                     // `#[deprecated]` on the item, a field or a variant
  TemplateNames names;                         // fixed names of the templates the item also uses
};

// Encode, Decode and Type: the container attributes, then the shape (its errors span the whole
// input), then every field or variant read.
Result<DeriveContext> type_derive_context(const syntax::DeriveInput& input);
// FromRow: the shape first, then, for a named struct, the container and field attributes; a
// tuple struct's attributes are not read.
Result<DeriveContext> from_row_context(const syntax::DeriveInput& input);

// `#[allow(deprecated)]` when the input carries `#[deprecated]` (the generated impls name what
// it marks), else nothing: written after `#[automatically_derived]` on every impl.
TokenStream impl_lint_attributes(const DeriveContext& cx);
// `#[allow(non_snake_case)]` when a field name is not snake case (FromRow binds each field to a
// local of its name), else nothing: written on the generated `from_row`.
TokenStream from_row_lint_attributes(const DeriveContext& cx);

// The checks of one shape, in the order their errors are reported.
// A wrapper around its single field: no `rename_all` on the item, no `rename` on the field.
Status check_transparent_attributes(const DeriveContext& cx);
// Any enum: no `transparent`.
Status check_enum_attributes(const DeriveContext& cx);
// An enum stored as its integer representation: `repr` required, no renaming.
Status check_weak_enum_attributes(const DeriveContext& cx);
// An enum stored as the names of its variants: no `repr` (the variants are not looked at).
Status check_strong_enum_attributes(const DeriveContext& cx);
// A struct stored as a record of its fields: no `transparent`, `rename_all`, `repr` or `rename`.
Status check_struct_attributes(const DeriveContext& cx);
// The first field or variant whose attributes did not read.
Status check_children_read(const DeriveContext& cx);
// The check of the context's shape that Encode, Decode and Type share; for a string-backed
// enum the variants' attributes must read as well.
Status check_type_derive_attributes(const DeriveContext& cx);

}  // namespace kelp

#endif
