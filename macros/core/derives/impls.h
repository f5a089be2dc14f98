// derives/impls.h - the Encode and Decode impl generators over a checked context, which
// `#[derive(Type)]` runs before its own.
#ifndef KELP_DERIVES_IMPLS_H
#define KELP_DERIVES_IMPLS_H

#include <string>

#include "base/result.h"
#include "derives/context.h"
#include "quote/quote.h"
#include "tokens/token.h"

namespace kelp {

// Append the impl of the context's shape (nothing for the shapes that have none) to `out`.
Status emit_encode_impl(const DeriveContext& cx, TokenStream& out);
Status emit_decode_impl(const DeriveContext& cx, TokenStream& out);

// The string a variant of a string-backed enum is stored as: its `rename`, else its name
// converted by the item's `rename_all`, else its name. The variant's attributes must have read.
std::string strong_enum_variant_string(const DeriveContext& cx, const ChildRecord& variant);

// Emits `impl` for a string-backed enum, a database's impl over its stored strings, with the
// slots `lints`, `ident`, `enum_name` (the item's name as text) and the repetitions `string`
// (each variant's stored string) and `variant` (its identifier).
void emit_strong_enum_strings_impl(const Template& impl, const DeriveContext& cx, TokenStream& out);

}  // namespace kelp

#endif
