// derives/decode.h - the `Decode` impl of each derive shape: the wrapped field's type or the
// `repr` integer matched against the variants; nothing for string enums and named structs.
#ifndef KELP_DERIVES_DECODE_H
#define KELP_DERIVES_DECODE_H

#include <vector>

#include "tokens/token.h"
#include "base/result.h"
#include "syntax/derive_input.h"

namespace kelp {

// `expand_derive_decode`, appending the impl (if any) to `out`; on failure `out` may hold a
// partial impl and must be dropped.
Status expand_derive_decode_into(const syntax::DeriveInput& input, TokenStream& out);

Result<TokenStream> expand_derive_decode_transparent(const syntax::DeriveInput& input, const syntax::Field& field);
Result<TokenStream> expand_derive_decode_weak_enum(const syntax::DeriveInput& input,
                                                   const std::vector<syntax::Variant>& variants);
// These two check the attributes; the empty stream on success.
Result<TokenStream> expand_derive_decode_strong_enum(const syntax::DeriveInput& input,
                                                     const std::vector<syntax::Variant>& variants);
Result<TokenStream> expand_derive_decode_struct(const syntax::DeriveInput& input,
                                                const std::vector<syntax::Field>& fields);

}  // namespace kelp

#endif
