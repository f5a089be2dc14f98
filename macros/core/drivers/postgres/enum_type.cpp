// drivers/postgres/enum_type.cpp - Decode on PostgreSQL for string-backed enums.
#if defined(KELP_DRIVER_POSTGRES)
#include "drivers/postgres/enum_type.h"

#include "derives/impls.h"
#include "derives/tokens.h"
#include "drivers/postgres/templates.h"
#include "quote/quote.h"

namespace kelp::drivers::postgres {

// Fills the enum_type.decode_impl template from the derive context and appends the result to
// `out`; the template is a function-local static, built on the first call and reused.
void emit_enum_decode_impl(const DeriveContext& cx, TokenStream& out) {
  static const Template impl(postgres_template("enum_type.decode_impl"));
  emit_strong_enum_strings_impl(impl, cx, out);
}

}  // namespace kelp::drivers::postgres
#endif
