// derives/type.cpp - `#[derive(Type)]`: the Encode, Decode and Type impls joined, and the
// Type impl of each shape.
#include "derives/type.h"

#include "derives/attributes.h"
#include "derives/decode.h"
#include "derives/derives.h"
#include "derives/encode.h"
#include "derives/impl_generics.h"
#include "derives/shape.h"
#include "derives/tokens.h"
#include "quote/quote.h"

namespace kelp {
namespace {

Status type_transparent(const syntax::DeriveInput& input, const syntax::Field& field, TokenStream& out) {
  KELP_TRY(attrs, check_transparent_attributes(input, field));
  if (!attrs.transparent) return ok_status();
  static const Template db_param("DB: ::kelp::Database");
  static const Template bound("::kelp::Type<DB>");
  static const Template impl(R"(
    #[automatically_derived]
    impl #impl_generics ::kelp::Type<DB> for #ident #ty_generics #where_clause {
        fn type_info() -> DB::TypeInfo {
            <#field_ty as ::kelp::Type<DB>>::type_info()
        }
        fn compatible(ty: &DB::TypeInfo) -> ::std::primitive::bool {
            <#field_ty as ::kelp::Type<DB>>::compatible(ty)
        }
    })");
  return emit_transparent_impl(input, field, {&db_param}, bound, impl, 80, out);
}

Status type_weak_enum(const syntax::DeriveInput& input, const std::vector<syntax::Variant>& variants,
                      TokenStream& out) {
  KELP_TRY(attrs, check_weak_enum_attributes(input, variants));
  static const Template impl(R"(
    #[automatically_derived]
    impl<DB: ::kelp::Database> ::kelp::Type<DB> for #ident where #repr: ::kelp::Type<DB>, {
        fn type_info() -> DB::TypeInfo {
            <#repr as ::kelp::Type<DB>>::type_info()
        }
        fn compatible(ty: &DB::TypeInfo) -> bool {
            <#repr as ::kelp::Type<DB>>::compatible(ty)
        }
    })");
  out.reserve(out.size() + 80);
  impl.emit(out, {token_arg("ident", input.ident), token_arg("repr", &*attrs.repr)});
  return ok_status();
}

// `expand_derive_type`, appending the impl (if any) to `out`.
Status type_into(const syntax::DeriveInput& input, TokenStream& out) {
  KELP_TRY(shape, derive_shape(input));
  switch (shape) {
    case DeriveShape::Transparent: return type_transparent(input, input.fields.fields.front(), out);
    case DeriveShape::WeakEnum: return type_weak_enum(input, input.variants, out);
    case DeriveShape::StrongEnum: KELP_CHECK(check_strong_enum_attributes(input)); return ok_status();
    case DeriveShape::Struct: break;
  }
  KELP_CHECK(check_struct_attributes(input, input.fields.fields));
  return ok_status();
}

}  // namespace

Result<TokenStream> expand_derive_type_encode_decode(const syntax::DeriveInput& input) {
  // One stream for the three impls, in this order; the first failure drops it.
  return collect_tokens([&](TokenStream& out) -> Status {
    out.reserve(500 + 56 * input.variants.size());
    KELP_CHECK(expand_derive_encode_into(input, out));
    KELP_CHECK(expand_derive_decode_into(input, out));
    return type_into(input, out);
  });
}

Result<TokenStream> expand_derive_type(const syntax::DeriveInput& input) {
  return collect_tokens([&](TokenStream& out) { return type_into(input, out); });
}

Result<TokenStream> expand_derive_has_sql_type_transparent(const syntax::DeriveInput& input,
                                                           const syntax::Field& field) {
  return collect_tokens([&](TokenStream& out) { return type_transparent(input, field, out); });
}

Result<TokenStream> expand_derive_has_sql_type_weak_enum(const syntax::DeriveInput& input,
                                                         const std::vector<syntax::Variant>& variants) {
  return collect_tokens([&](TokenStream& out) { return type_weak_enum(input, variants, out); });
}

Result<TokenStream> expand_derive_has_sql_type_strong_enum(const syntax::DeriveInput& input) {
  KELP_CHECK(check_strong_enum_attributes(input));
  return TokenStream{};
}

Result<TokenStream> expand_derive_has_sql_type_struct(const syntax::DeriveInput& input,
                                                      const std::vector<syntax::Field>& fields) {
  KELP_CHECK(check_struct_attributes(input, fields));
  return TokenStream{};
}

}  // namespace kelp
