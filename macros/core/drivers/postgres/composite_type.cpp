// drivers/postgres/composite_type.cpp - Encode and Decode on PostgreSQL for named structs.
#if defined(KELP_DRIVER_POSTGRES)
#include "drivers/postgres/composite_type.h"

#include "derives/tokens.h"
#include "drivers/postgres/templates.h"
#include "quote/quote.h"

namespace kelp::drivers::postgres {

// Fills a single template with two parallel lists, field names and field types, both in the order
// of cx.children.
void emit_composite_encode_decode_impls(const DeriveContext& cx, TokenStream& out) {
  static const Template impls(postgres_template("composite_type.encode_decode_impls"));
  QuoteList fields, types;
  fields.reserve(cx.children.size(), cx.children.size());
  types.reserve(cx.children.size(), cx.children.size());
  for (const ChildRecord& child : cx.children) {
    // Dereferenced without a test, so each child must have a name; tuple structs must not reach
    // this.
    fields.push(*child.ident());
    const TokenSpan ty = span_of(child.field->ty.range);
    // A type such as `Vec<u8>` is several tokens but goes in as one list entry.
    types.push(ty.begin(), ty.end());
  }
  impls.emit(out, cx.names,
             {{"lints", impl_lint_attributes(cx)}, {"ident", *cx.input->ident}, {"field", fields}, {"field_ty", types}});
}

}  // namespace kelp::drivers::postgres
#endif
