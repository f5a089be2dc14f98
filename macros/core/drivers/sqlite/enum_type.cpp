// drivers/sqlite/enum_type.cpp - Decode and Type on SQLite for string-backed enums.
#include "drivers/sqlite/enum_type.h"

#include "derives/context.h"
#include "derives/impls.h"
#include "derives/tokens.h"
#include "drivers/sqlite/templates.h"
#include "quote/quote.h"

namespace kelp::drivers::sqlite {

Status emit_sqlite_type_impls(const syntax::DeriveInput& input, TokenStream& out) {
  static const Template impls(sqlite_template("enum_type.strong_enum_impls"));
  KELP_TRY(cx, type_derive_context(input));
  if (cx.shape != DeriveShape::StrongEnum) return ok_status();
  KELP_CHECK(check_type_derive_attributes(cx));
  QuoteList strings, variants;
  strings.reserve(cx.children.size(), cx.children.size());
  variants.reserve(cx.children.size(), cx.children.size());
  for (const ChildRecord& child : cx.children) {
    strings.push_string_literal(strong_enum_variant_string(cx, child));
    variants.push(*child.ident());
  }
  const Token& ident = *cx.input->ident;
  impls.emit(out, cx.names,
             {{"lints", impl_lint_attributes(cx)},
              {"ident", ident},
              {"string", strings},
              {"variant", variants},
              QuoteArg::string("enum_name", identifier_text(ident))});
  return ok_status();
}

}  // namespace kelp::drivers::sqlite
