// derives/encode.h - `#[derive(Encode)]`: delegation to the wrapped field, to the `repr`
// integer, or to the variant's string; nothing for a named struct.
#ifndef KELP_DERIVES_ENCODE_H
#define KELP_DERIVES_ENCODE_H

#include "base/result.h"
#include "syntax/derive_input.h"
#include "tokens/token.h"

namespace kelp {

Result<TokenStream> expand_derive_encode(const syntax::DeriveInput& input);

}  // namespace kelp

#endif
