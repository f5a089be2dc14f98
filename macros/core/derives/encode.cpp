// derives/encode.cpp - `#[derive(Encode)]`.
#include "derives/encode.h"

#include "derives/attributes.h"
#include "derives/derives.h"
#include "derives/impl_generics.h"
#include "derives/rename.h"
#include "derives/shape.h"
#include "derives/tokens.h"
#include "quote/quote.h"

namespace kelp {
namespace {

// Token counts for reserving output (an impl without its arms or copied types, one arm).
constexpr std::size_t kEncodeImplTokens = 160;
constexpr std::size_t kEncodeWeakArmTokens = 18;
constexpr std::size_t kStrongArmTokens = 8;

Status encode_transparent(const syntax::DeriveInput& input, const syntax::Field& field, TokenStream& out) {
  KELP_CHECK(check_transparent_attributes(input, field));
  static const Template lifetime("'q");
  static const Template db_param("DB: ::kelp::Database");
  static const Template bound("::kelp::encode::Encode<'q, DB>");
  static const Template impl(R"(
    #[automatically_derived]
    impl #impl_generics ::kelp::encode::Encode<'q, DB> for #ident #ty_generics #where_clause {
        fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,)
            -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
            <#field_ty as ::kelp::encode::Encode<'q, DB>>::encode_by_ref(&self.0, buf)
        }
        fn produces(&self) -> Option<DB::TypeInfo> {
            <#field_ty as ::kelp::encode::Encode<'q, DB>>::produces(&self.0)
        }
        fn size_hint(&self) -> usize {
            <#field_ty as ::kelp::encode::Encode<'q, DB>>::size_hint(&self.0)
        }
    })");
  return emit_transparent_impl(input, field, {&lifetime, &db_param}, bound, impl, kEncodeImplTokens, out);
}

Status encode_weak_enum(const syntax::DeriveInput& input, const std::vector<syntax::Variant>& variants,
                        TokenStream& out) {
  KELP_TRY(attrs, check_weak_enum_attributes(input, variants));
  static const Template arm("#ident::#variant => (#ident::#variant as #repr),");
  static const Template impl(R"(
    #[automatically_derived]
    impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for #ident
    where #repr: ::kelp::encode::Encode<'q, DB>, {
        fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,)
            -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
            let value = match self { #arms };
            <#repr as ::kelp::encode::Encode<DB>>::encode_by_ref(&value, buf)
        }
        fn size_hint(&self) -> usize {
            <#repr as ::kelp::encode::Encode<DB>>::size_hint(&Default::default())
        }
    })");
  const Token* repr = &*attrs.repr;
  TokenStream arms;
  arms.reserve(variants.size() * kEncodeWeakArmTokens);
  for (const syntax::Variant& variant : variants)
    arm.emit(arms, {token_arg("ident", input.ident), token_arg("variant", variant.ident), token_arg("repr", repr)});
  out.reserve(out.size() + kEncodeImplTokens + arms.size());
  impl.emit(out, {token_arg("ident", input.ident), token_arg("repr", repr), {"arms", arms}});
  return ok_status();
}

Status encode_strong_enum(const syntax::DeriveInput& input, const std::vector<syntax::Variant>& variants,
                          TokenStream& out) {
  KELP_TRY(attrs, check_strong_enum_attributes(input));
  static const Template arm("#ident::#variant => #string,");
  static const Template impl(R"(
    #[automatically_derived]
    impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for #ident
    where &'q ::std::primitive::str: ::kelp::encode::Encode<'q, DB>, {
        fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,)
            -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
            let val = match self { #arms };
            <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::encode(val, buf)
        }
        fn size_hint(&self) -> ::std::primitive::usize {
            let val = match self { #arms };
            <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::size_hint(&val)
        }
    })");
  TokenStream arms;
  arms.reserve(variants.size() * kStrongArmTokens);
  for (const syntax::Variant& variant : variants) {
    KELP_TRY(child, parse_child_attributes(variant.attrs));
    std::string name;
    if (child.rename) name = std::move(*child.rename);
    else if (!attrs.rename_all) name = identifier_text(*variant.ident);
    else name = rename_all(identifier_text(*variant.ident), *attrs.rename_all);
    TokenStream string = string_literal_tokens(name);
    arm.emit(arms, {token_arg("ident", input.ident), token_arg("variant", variant.ident), {"string", string}});
  }
  out.reserve(out.size() + kEncodeImplTokens + 2 * arms.size());
  impl.emit(out, {token_arg("ident", input.ident), {"arms", arms}});
  return ok_status();
}

}  // namespace

Status expand_derive_encode_into(const syntax::DeriveInput& input, TokenStream& out) {
  KELP_TRY(shape, derive_shape(input));
  switch (shape) {
    case DeriveShape::Transparent: return encode_transparent(input, input.fields.fields.front(), out);
    case DeriveShape::WeakEnum: return encode_weak_enum(input, input.variants, out);
    case DeriveShape::StrongEnum: return encode_strong_enum(input, input.variants, out);
    case DeriveShape::Struct: break;
  }
  KELP_CHECK(check_struct_attributes(input, input.fields.fields));
  return ok_status();
}

Result<TokenStream> expand_derive_encode(const syntax::DeriveInput& input) {
  return collect_tokens([&](TokenStream& out) { return expand_derive_encode_into(input, out); });
}

Result<TokenStream> expand_derive_encode_transparent(const syntax::DeriveInput& input, const syntax::Field& field) {
  return collect_tokens([&](TokenStream& out) { return encode_transparent(input, field, out); });
}

Result<TokenStream> expand_derive_encode_weak_enum(const syntax::DeriveInput& input,
                                                   const std::vector<syntax::Variant>& variants) {
  return collect_tokens([&](TokenStream& out) { return encode_weak_enum(input, variants, out); });
}

Result<TokenStream> expand_derive_encode_strong_enum(const syntax::DeriveInput& input,
                                                     const std::vector<syntax::Variant>& variants) {
  return collect_tokens([&](TokenStream& out) { return encode_strong_enum(input, variants, out); });
}

Result<TokenStream> expand_derive_encode_struct(const syntax::DeriveInput& input,
                                                const std::vector<syntax::Field>& fields) {
  KELP_CHECK(check_struct_attributes(input, fields));
  return TokenStream{};
}

}  // namespace kelp
