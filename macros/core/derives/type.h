// derives/type.h - `#[derive(Type)]`: the Encode, Decode and Type impls of one item, in that
// order, generated from one reading of it.
#ifndef KELP_DERIVES_TYPE_H
#define KELP_DERIVES_TYPE_H

#include "base/result.h"
#include "syntax/derive_input.h"
#include "tokens/token.h"

namespace kelp {

Result<TokenStream> expand_derive_type_encode_decode(const syntax::DeriveInput& input);

}  // namespace kelp

#endif
