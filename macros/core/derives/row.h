// derives/row.h - `#[derive(FromRow)]`: named structs read by column name under the field
// attributes, tuple structs read by column position.
#ifndef KELP_DERIVES_ROW_H
#define KELP_DERIVES_ROW_H

#include "base/result.h"
#include "syntax/derive_input.h"
#include "tokens/token.h"

namespace kelp {

Result<TokenStream> expand_derive_from_row(const syntax::DeriveInput& input);

}  // namespace kelp

#endif
