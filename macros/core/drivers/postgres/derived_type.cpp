// drivers/postgres/derived_type.cpp - the PostgreSQL impls of `#[derive(Type)]`: the shape's
// own, then the Type impl naming the PostgreSQL type, then the array marker.
#if defined(KELP_DRIVER_POSTGRES)
#include "drivers/postgres/derived_type.h"

#include "derives/rename.h"
#include "drivers/postgres/composite_type.h"
#include "drivers/postgres/enum_type.h"
#include "drivers/postgres/templates.h"
#include "quote/quote.h"

namespace kelp::drivers::postgres {

// Picks the PostgreSQL impls by the item's shape, then appends the Type impl that ties the item to
// its type name, and the array impl unless the item opts out.
std::string postgres_type_name(const DeriveContext& cx) {
  if (cx.container.type_name) return cx.container.type_name->name;
  // `OrderStatus` gives `order_status`; an explicit name above is taken as written.
  return rename_all(cx.input->ident->text, RenameConvention::SnakeCase);
}

Status emit_postgres_type_impls(const syntax::DeriveInput& input, TokenStream& out) {
  static const Template type_impl(postgres_template("derived_type.type_impl"));
  static const Template array_impl(postgres_template("derived_type.array_impl"));
  KELP_TRY(cx, type_derive_context(input));
  if (cx.shape == DeriveShape::StrongEnum) {
    // Checked before anything is emitted, so a failure leaves `out` without half an expansion.
    KELP_CHECK(check_type_derive_attributes(cx));
    emit_enum_decode_impl(cx, out);
  } else if (cx.shape == DeriveShape::Struct && input.generics.params.empty()) {
    KELP_CHECK(check_type_derive_attributes(cx));
    emit_composite_encode_decode_impls(cx, out);
  } else {
    // Structs with generics land here too: success, with nothing appended.
    return ok_status();
  }
  const TokenStream lints = impl_lint_attributes(cx);
  const std::string type_name = postgres_type_name(cx);
  // The name literal carries the span of the user's `type_name`, so compiler messages about it can
  // point there.
  const SpanId name_span = cx.container.type_name ? cx.container.type_name->span : kCallSite;
  type_impl.emit(out, cx.names,
                 {{"lints", lints}, {"ident", *input.ident}, QuoteArg::string("type_name", type_name, name_span)});
  if (!cx.container.no_pg_array) array_impl.emit(out, cx.names, {{"lints", lints}, {"ident", *input.ident}});
  return ok_status();
}

}  // namespace kelp::drivers::postgres
#endif
