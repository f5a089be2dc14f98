// drivers/sqlite/enum_type.cpp - Decode and Type on SQLite for string-backed enums.
#include "drivers/sqlite/enum_type.h"

#include "derives/context.h"
#include "derives/impls.h"
#include "derives/tokens.h"
#include "drivers/sqlite/templates.h"
#include "quote/quote.h"

namespace kelp::drivers::sqlite {

// Fills one template with the enum's Decode and Type impls for SQLite and appends it to `out`; a
// shape other than a string-backed enum returns success with `out` untouched.
Status emit_sqlite_type_impls(const syntax::DeriveInput& input, TokenStream& out) {
  static const Template impls(sqlite_template("enum_type.strong_enum_impls"));
  KELP_TRY(cx, type_derive_context(input));
  if (cx.shape != DeriveShape::StrongEnum) return ok_status();
  // Checked before anything is emitted, so an error adds no tokens.
  KELP_CHECK(check_type_derive_attributes(cx));
  emit_strong_enum_strings_impl(impls, cx, out);
  return ok_status();
}

}  // namespace kelp::drivers::sqlite
