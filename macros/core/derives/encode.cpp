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

Result<TokenStream> expand_derive_encode(const syntax::DeriveInput& input) {
  KELP_TRY(shape, derive_shape(input));
  switch (shape) {
    case DeriveShape::Transparent: return expand_derive_encode_transparent(input, input.fields.fields.front());
    case DeriveShape::WeakEnum: return expand_derive_encode_weak_enum(input, input.variants);
    case DeriveShape::StrongEnum: return expand_derive_encode_strong_enum(input, input.variants);
    case DeriveShape::Struct: break;
  }
  return expand_derive_encode_struct(input, input.fields.fields);
}

Result<TokenStream> expand_derive_encode_transparent(const syntax::DeriveInput& input, const syntax::Field& field) {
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
  TokenStream field_ty = field.ty.range.to_stream();
  TokenStream ty_generics = input.generics.type_generics();
  ImplGenerics generics(input.generics);
  KELP_CHECK(generics.insert_param_front(lifetime()));
  KELP_CHECK(generics.insert_param_front(db_param()));
  generics.push_predicate(field_ty, bound());
  TokenStream out;
  impl.emit(out, {{"impl_generics", generics.impl_generics()},
                  {"ident", input.ident, input.ident + 1},
                  {"ty_generics", ty_generics},
                  {"where_clause", generics.where_clause()},
                  {"field_ty", field_ty}});
  return out;
}

Result<TokenStream> expand_derive_encode_weak_enum(const syntax::DeriveInput& input,
                                                   const std::vector<syntax::Variant>& variants) {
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
  for (const syntax::Variant& variant : variants)
    arm.emit(arms, {token_arg("ident", input.ident), token_arg("variant", variant.ident), token_arg("repr", repr)});
  TokenStream out;
  impl.emit(out, {token_arg("ident", input.ident), token_arg("repr", repr), {"arms", arms}});
  return out;
}

Result<TokenStream> expand_derive_encode_strong_enum(const syntax::DeriveInput& input,
                                                     const std::vector<syntax::Variant>& variants) {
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
  for (const syntax::Variant& variant : variants) {
    KELP_TRY(child, parse_child_attributes(variant.attrs));
    std::string name;
    if (child.rename) name = std::move(*child.rename);
    else if (!attrs.rename_all) name = identifier_text(*variant.ident);
    else name = rename_all(identifier_text(*variant.ident), *attrs.rename_all);
    TokenStream string = string_literal_tokens(name);
    arm.emit(arms, {token_arg("ident", input.ident), token_arg("variant", variant.ident), {"string", string}});
  }
  TokenStream out;
  impl.emit(out, {token_arg("ident", input.ident), {"arms", arms}});
  return out;
}

Result<TokenStream> expand_derive_encode_struct(const syntax::DeriveInput& input,
                                                const std::vector<syntax::Field>& fields) {
  KELP_CHECK(check_struct_attributes(input, fields));
  return TokenStream{};
}

}  // namespace kelp
