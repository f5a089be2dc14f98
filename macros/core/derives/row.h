// derives/row.h - the `FromRow` impl: named structs read by column name under the field
// attributes, tuple structs read by column position.
#ifndef KELP_DERIVES_ROW_H
#define KELP_DERIVES_ROW_H

#include <vector>

#include "tokens/token.h"
#include "base/result.h"
#include "syntax/derive_input.h"

namespace kelp {

Result<TokenStream> expand_derive_from_row_struct(const syntax::DeriveInput& input,
                                                  const std::vector<syntax::Field>& fields);
// Cannot fail; `#[kelp(...)]` attributes are not read.
TokenStream expand_derive_from_row_struct_unnamed(const syntax::DeriveInput& input,
                                                  const std::vector<syntax::Field>& fields);

}  // namespace kelp

#endif
