// derives/impls.h - the Encode and Decode impl generators over a checked context, which
// `#[derive(Type)]` runs before its own.
#ifndef KELP_DERIVES_IMPLS_H
#define KELP_DERIVES_IMPLS_H

#include "base/result.h"
#include "derives/context.h"
#include "tokens/token.h"

namespace kelp {

// Append the impl of the context's shape (nothing for the shapes that have none) to `out`.
Status emit_encode_impl(const DeriveContext& cx, TokenStream& out);
Status emit_decode_impl(const DeriveContext& cx, TokenStream& out);

}  // namespace kelp

#endif
