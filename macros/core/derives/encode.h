// derives/encode.h - the `Encode` impl of each derive shape: delegation to the wrapped field,
// to the `repr` integer, or to the variant's string; nothing for a named struct.
#ifndef KELP_DERIVES_ENCODE_H
#define KELP_DERIVES_ENCODE_H

#include <vector>

#include "tokens/token.h"
#include "base/result.h"
#include "syntax/derive_input.h"

namespace kelp {

// `expand_derive_encode`, appending the impl (if any) to `out`; on failure `out` may hold a
// partial impl and must be dropped.
Status expand_derive_encode_into(const syntax::DeriveInput& input, TokenStream& out);

Result<TokenStream> expand_derive_encode_transparent(const syntax::DeriveInput& input, const syntax::Field& field);
Result<TokenStream> expand_derive_encode_weak_enum(const syntax::DeriveInput& input,
                                                   const std::vector<syntax::Variant>& variants);
Result<TokenStream> expand_derive_encode_strong_enum(const syntax::DeriveInput& input,
                                                     const std::vector<syntax::Variant>& variants);
// Checks the attributes; always the empty stream on success.
Result<TokenStream> expand_derive_encode_struct(const syntax::DeriveInput& input,
                                                const std::vector<syntax::Field>& fields);

}  // namespace kelp

#endif
