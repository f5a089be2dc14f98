// derives/derives.h - the expanders of the four derive macros, called by the entry operations
// with the parsed item: `Encode`, `Decode`, `Type` (all three impls) and `FromRow`.
#ifndef KELP_DERIVES_DERIVES_H
#define KELP_DERIVES_DERIVES_H

#include "tokens/token.h"
#include "base/result.h"
#include "syntax/derive_input.h"

namespace kelp {

Result<TokenStream> expand_derive_encode(const syntax::DeriveInput& input);
Result<TokenStream> expand_derive_decode(const syntax::DeriveInput& input);
Result<TokenStream> expand_derive_type_encode_decode(const syntax::DeriveInput& input);
Result<TokenStream> expand_derive_from_row(const syntax::DeriveInput& input);

}  // namespace kelp

#endif
