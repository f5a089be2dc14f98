// derives/type.cpp - `#[derive(Type)]`: the Encode, Decode and Type impls of one context.
#include "derives/type.h"

#include "derives/context.h"
#include "derives/impl_generics.h"
#include "derives/impls.h"
#include "quote/quote.h"

namespace kelp {
namespace derive_type_detail {

// Only a wrapper marked `#[kelp(transparent)]` gets a Type impl.
Status type_transparent(const DeriveContext& cx, TokenStream& out) {
  if (!cx.container.transparent) return ok_status();
  static const Template db_param("DB: ::kelp::Database");
  static const Template bound("::kelp::Type<DB>");
  static const Template impl(R"(
    #[automatically_derived] #lints
    impl #impl_generics ::kelp::Type<DB> for #ident #ty_generics #where_clause {
        fn type_info() -> DB::TypeInfo {
            <#field_ty as ::kelp::Type<DB>>::type_info()
        }
        fn compatible(ty: &DB::TypeInfo) -> ::std::primitive::bool {
            <#field_ty as ::kelp::Type<DB>>::compatible(ty)
        }
    })");
  return emit_transparent_impl(cx, {&db_param}, bound, impl, out);
}

void type_weak_enum(const DeriveContext& cx, TokenStream& out) {
  static const Template impl(R"(
    #[automatically_derived] #lints
    impl<DB: ::kelp::Database> ::kelp::Type<DB> for #ident where #repr: ::kelp::Type<DB>, {
        fn type_info() -> DB::TypeInfo {
            <#repr as ::kelp::Type<DB>>::type_info()
        }
        fn compatible(ty: &DB::TypeInfo) -> bool {
            <#repr as ::kelp::Type<DB>>::compatible(ty)
        }
    })");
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
  return out;
}

}  // namespace kelp
