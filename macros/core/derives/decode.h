// derives/decode.h - `#[derive(Decode)]`: decoding the wrapped field's type or the `repr`
// integer and converting it; nothing for a string-backed enum or a named struct.
#ifndef KELP_DERIVES_DECODE_H
#define KELP_DERIVES_DECODE_H

#include "base/result.h"
#include "syntax/derive_input.h"
#include "tokens/token.h"

namespace kelp {

Result<TokenStream> expand_derive_decode(const syntax::DeriveInput& input);

}  // namespace kelp

#endif
