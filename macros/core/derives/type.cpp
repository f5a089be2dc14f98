// derives/type.cpp - `#[derive(Type)]`: the Encode, Decode and Type impls of one context.
#include "derives/type.h"

#include "derives/context.h"
#include "derives/impl_generics.h"
#include "derives/impls.h"
#include "derives/templates.h"
#include "derives/unknown_keys.h"
#include "quote/quote.h"

namespace kelp {
namespace derive_type_detail {

// Only a wrapper marked `#[kelp(transparent)]` gets a Type impl.
Status type_transparent(const DeriveContext& cx, TokenStream& out) {
  if (!cx.container.transparent) return ok_status();
  static const Template db_param(derive_template("type.db_param"));
  static const Template bound(derive_template("type.bound"));
  static const Template impl(derive_template("type.transparent_impl"));
  return emit_transparent_impl(cx, {&db_param}, bound, impl, out);
}

void type_weak_enum(const DeriveContext& cx, TokenStream& out) {
  static const Template impl(derive_template("type.weak_enum_impl"));
  impl.emit(out, cx.names, {{"lints", impl_lint_attributes(cx)}, {"ident", *cx.input->ident}, {"repr", *cx.container.repr}});
}

Status emit_type_impl(const DeriveContext& cx, TokenStream& out) {
  switch (cx.shape) {
    case DeriveShape::Transparent: return type_transparent(cx, out);
    case DeriveShape::WeakEnum: type_weak_enum(cx, out); break;
    case DeriveShape::StrongEnum:
    case DeriveShape::Struct:
    case DeriveShape::TupleStruct: break;
  }
  return ok_status();
}

}  // namespace derive_type_detail

Result<TokenStream> expand_derive_type_encode_decode(const syntax::DeriveInput& input) {
  KELP_TRY(cx, type_derive_context(input));
  // The three impls share the shape's check, so its first error is the Encode step's.
  KELP_CHECK(check_type_derive_attributes(cx));
  TokenStream out;
  KELP_CHECK(emit_encode_impl(cx, out));
  KELP_CHECK(emit_decode_impl(cx, out));
  KELP_CHECK(derive_type_detail::emit_type_impl(cx, out));
  if (cx.shape == DeriveShape::StrongEnum) emit_unknown_key_warnings(cx, out);
  return out;
}

}  // namespace kelp
