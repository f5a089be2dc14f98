// derives/decode.cpp - `#[derive(Decode)]`.
#include "derives/decode.h"

#include "derives/context.h"
#include "derives/impl_generics.h"
#include "derives/impls.h"
#include "derives/templates.h"
#include "derives/tokens.h"
#include "quote/quote.h"

namespace kelp {
namespace derive_decode_detail {

Status decode_transparent(const DeriveContext& cx, TokenStream& out) {
  static const Template lifetime(derive_template("decode.lifetime"));
  static const Template db_param(derive_template("decode.db_param"));
  static const Template bound(derive_template("decode.bound"));
  static const Template impl(derive_template("decode.transparent_impl"));
  return emit_transparent_impl(cx, {&db_param, &lifetime}, bound, impl, out);
}

void decode_weak_enum(const DeriveContext& cx, TokenStream& out) {
  static const Template impl(derive_template("decode.weak_enum_impl"));
  QuoteList variants;
  variants.reserve(cx.children.size(), cx.children.size());
  for (const ChildRecord& child : cx.children) variants.push(*child.ident());
  const Token& ident = *cx.input->ident;
  impl.emit(out, cx.names,
            {{"lints", impl_lint_attributes(cx)},
             {"ident", ident},
             {"repr", *cx.container.repr},
             {"variant", variants},
             QuoteArg::string("enum_name", identifier_text(ident))});
}

}  // namespace derive_decode_detail

Status emit_decode_impl(const DeriveContext& cx, TokenStream& out) {
  switch (cx.shape) {
    case DeriveShape::Transparent: return derive_decode_detail::decode_transparent(cx, out);
    case DeriveShape::WeakEnum: derive_decode_detail::decode_weak_enum(cx, out); break;
    case DeriveShape::StrongEnum:
    case DeriveShape::Struct:
    case DeriveShape::TupleStruct: break;
  }
  return ok_status();
}

Result<TokenStream> expand_derive_decode(const syntax::DeriveInput& input) {
  KELP_TRY(cx, type_derive_context(input));
  KELP_CHECK(check_type_derive_attributes(cx));
  TokenStream out;
  KELP_CHECK(emit_decode_impl(cx, out));
  return out;
}

}  // namespace kelp
