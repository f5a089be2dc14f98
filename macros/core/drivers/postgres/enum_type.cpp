// drivers/postgres/enum_type.cpp - Decode on PostgreSQL for string-backed enums.
#if defined(KELP_DRIVER_POSTGRES)
#include "drivers/postgres/enum_type.h"

#include "derives/impls.h"
#include "derives/tokens.h"
#include "drivers/postgres/templates.h"
#include "quote/quote.h"

namespace kelp::drivers::postgres {

void emit_enum_decode_impl(const DeriveContext& cx, TokenStream& out) {
  static const Template impl(postgres_template("enum_type.decode_impl"));
  QuoteList strings, variants;
  strings.reserve(cx.children.size(), cx.children.size());
  variants.reserve(cx.children.size(), cx.children.size());
  for (const ChildRecord& child : cx.children) {
    strings.push_string_literal(strong_enum_variant_string(cx, child));
    variants.push(*child.ident());
  }
  const Token& ident = *cx.input->ident;
  impl.emit(out, cx.names,
            {{"lints", impl_lint_attributes(cx)},
             {"ident", ident},
             {"string", strings},
             {"variant", variants},
             QuoteArg::string("enum_name", identifier_text(ident))});
}

}  // namespace kelp::drivers::postgres
#endif
