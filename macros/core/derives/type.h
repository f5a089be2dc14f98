// derives/type.h - the `Type` impl alone (shape dispatch and one operation per shape), which
// `#[derive(Type)]` emits after the Encode and Decode impls.
#ifndef KELP_DERIVES_TYPE_H
#define KELP_DERIVES_TYPE_H

#include <vector>

#include "tokens/token.h"
#include "base/result.h"
#include "syntax/derive_input.h"

namespace kelp {

Result<TokenStream> expand_derive_type(const syntax::DeriveInput& input);
// Empty unless the container is `#[kelp(transparent)]`.
Result<TokenStream> expand_derive_has_sql_type_transparent(const syntax::DeriveInput& input,
                                                           const syntax::Field& field);
Result<TokenStream> expand_derive_has_sql_type_weak_enum(const syntax::DeriveInput& input,
                                                         const std::vector<syntax::Variant>& variants);
// These two check the attributes; the empty stream on success.
Result<TokenStream> expand_derive_has_sql_type_strong_enum(const syntax::DeriveInput& input);
Result<TokenStream> expand_derive_has_sql_type_struct(const syntax::DeriveInput& input,
                                                      const std::vector<syntax::Field>& fields);

}  // namespace kelp

#endif
