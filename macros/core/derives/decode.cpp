// derives/decode.cpp - `#[derive(Decode)]`.
#include "derives/decode.h"

#include "derives/attributes.h"
#include "derives/derives.h"
#include "derives/impl_generics.h"
#include "derives/shape.h"
#include "derives/tokens.h"
#include "quote/quote.h"

namespace kelp {
namespace {

// Token counts for reserving output (an impl without its arms or copied types, one arm).
constexpr std::size_t kDecodeImplTokens = 140;
constexpr std::size_t kDecodeWeakArmTokens = 36;

Status decode_transparent(const syntax::DeriveInput& input, const syntax::Field& field, TokenStream& out) {
  KELP_CHECK(check_transparent_attributes(input, field));
  static const Template lifetime("'r");
  static const Template db_param("DB: ::kelp::Database");
  static const Template bound("::kelp::decode::Decode<'r, DB>");
  static const Template impl(R"(
    #[automatically_derived]
    impl #impl_generics ::kelp::decode::Decode<'r, DB> for #ident #ty_generics #where_clause {
        fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,)
            -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static
                   + ::std::marker::Send + ::std::marker::Sync,>,> {
            <#field_ty as ::kelp::decode::Decode<'r, DB>>::decode(value).map(Self)
        }
    })");
  return emit_transparent_impl(input, field, {&db_param, &lifetime}, bound, impl, kDecodeImplTokens, out);
}

Status decode_weak_enum(const syntax::DeriveInput& input, const std::vector<syntax::Variant>& variants,
                        TokenStream& out) {
  KELP_TRY(attrs, check_weak_enum_attributes(input, variants));
  static const Template arm(
      "_ if (#ident::#variant as #repr) == value => ::std::result::Result::Ok(#ident::#variant),");
  static const Template impl(R"(
    #[automatically_derived]
    impl<'r, DB: ::kelp::Database> ::kelp::decode::Decode<'r, DB> for #ident
    where #repr: ::kelp::decode::Decode<'r, DB>, {
        fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,)
            -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static
                   + ::std::marker::Send + ::std::marker::Sync,>,> {
            let value = <#repr as ::kelp::decode::Decode<'r, DB>>::decode(value)?;
            match value {
                #arms
                _ => ::std::result::Result::Err(::std::boxed::Box::new(::kelp::Error::Decode(
                    ::std::format!("invalid value {:?} for enum {}", value, #enum_name).into(),)))
            }
        }
    })");
  const Token* repr = &*attrs.repr;
  TokenStream arms;
  arms.reserve(variants.size() * kDecodeWeakArmTokens);
  for (const syntax::Variant& variant : variants)
    arm.emit(arms, {token_arg("ident", input.ident), token_arg("variant", variant.ident), token_arg("repr", repr)});
  TokenStream enum_name = string_literal_tokens(identifier_text(*input.ident));
  out.reserve(out.size() + kDecodeImplTokens + arms.size());
  impl.emit(out, {token_arg("ident", input.ident), token_arg("repr", repr), {"arms", arms}, {"enum_name", enum_name}});
  return ok_status();
}

Status check_strong_enum(const syntax::DeriveInput& input, const std::vector<syntax::Variant>& variants) {
  KELP_CHECK(check_strong_enum_attributes(input));
  for (const syntax::Variant& variant : variants) KELP_CHECK(parse_child_attributes(variant.attrs));
  return ok_status();
}

}  // namespace

Status expand_derive_decode_into(const syntax::DeriveInput& input, TokenStream& out) {
  KELP_TRY(shape, derive_shape(input));
  switch (shape) {
    case DeriveShape::Transparent: return decode_transparent(input, input.fields.fields.front(), out);
    case DeriveShape::WeakEnum: return decode_weak_enum(input, input.variants, out);
    case DeriveShape::StrongEnum: return check_strong_enum(input, input.variants);
    case DeriveShape::Struct: break;
  }
  KELP_CHECK(check_struct_attributes(input, input.fields.fields));
  return ok_status();
}

Result<TokenStream> expand_derive_decode(const syntax::DeriveInput& input) {
  return collect_tokens([&](TokenStream& out) { return expand_derive_decode_into(input, out); });
}

Result<TokenStream> expand_derive_decode_transparent(const syntax::DeriveInput& input, const syntax::Field& field) {
  return collect_tokens([&](TokenStream& out) { return decode_transparent(input, field, out); });
}

Result<TokenStream> expand_derive_decode_weak_enum(const syntax::DeriveInput& input,
                                                   const std::vector<syntax::Variant>& variants) {
  return collect_tokens([&](TokenStream& out) { return decode_weak_enum(input, variants, out); });
}

Result<TokenStream> expand_derive_decode_strong_enum(const syntax::DeriveInput& input,
                                                     const std::vector<syntax::Variant>& variants) {
  KELP_CHECK(check_strong_enum(input, variants));
  return TokenStream{};
}

Result<TokenStream> expand_derive_decode_struct(const syntax::DeriveInput& input,
                                                const std::vector<syntax::Field>& fields) {
  KELP_CHECK(check_struct_attributes(input, fields));
  return TokenStream{};
}

}  // namespace kelp
