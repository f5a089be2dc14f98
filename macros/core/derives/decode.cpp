// derives/decode.cpp - `#[derive(Decode)]`.
#include "derives/decode.h"

#include "derives/attributes.h"
#include "derives/derives.h"
#include "derives/impl_generics.h"
#include "derives/shape.h"
#include "derives/tokens.h"
#include "quote/quote.h"

namespace kelp {

Result<TokenStream> expand_derive_decode(const syntax::DeriveInput& input) {
  KELP_TRY(shape, derive_shape(input));
  switch (shape) {
    case DeriveShape::Transparent: return expand_derive_decode_transparent(input, input.fields.fields.front());
    case DeriveShape::WeakEnum: return expand_derive_decode_weak_enum(input, input.variants);
    case DeriveShape::StrongEnum: return expand_derive_decode_strong_enum(input, input.variants);
    case DeriveShape::Struct: break;
  }
  return expand_derive_decode_struct(input, input.fields.fields);
}

Result<TokenStream> expand_derive_decode_transparent(const syntax::DeriveInput& input, const syntax::Field& field) {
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
  TokenStream field_ty = field.ty.range.to_stream();
  TokenStream ty_generics = input.generics.type_generics();
  ImplGenerics generics(input.generics);
  KELP_CHECK(generics.insert_param_front(db_param()));
  KELP_CHECK(generics.insert_param_front(lifetime()));
  generics.push_predicate(field_ty, bound());
  TokenStream out;
  impl.emit(out, {{"impl_generics", generics.impl_generics()},
                  token_arg("ident", input.ident),
                  {"ty_generics", ty_generics},
                  {"where_clause", generics.where_clause()},
                  {"field_ty", field_ty}});
  return out;
}

Result<TokenStream> expand_derive_decode_weak_enum(const syntax::DeriveInput& input,
                                                   const std::vector<syntax::Variant>& variants) {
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
  for (const syntax::Variant& variant : variants)
    arm.emit(arms, {token_arg("ident", input.ident), token_arg("variant", variant.ident), token_arg("repr", repr)});
  TokenStream enum_name = string_literal_tokens(identifier_text(*input.ident));
  TokenStream out;
  impl.emit(out, {token_arg("ident", input.ident), token_arg("repr", repr), {"arms", arms}, {"enum_name", enum_name}});
  return out;
}

Result<TokenStream> expand_derive_decode_strong_enum(const syntax::DeriveInput& input,
                                                     const std::vector<syntax::Variant>& variants) {
  KELP_CHECK(check_strong_enum_attributes(input));
  for (const syntax::Variant& variant : variants) KELP_CHECK(parse_child_attributes(variant.attrs));
  return TokenStream{};
}

Result<TokenStream> expand_derive_decode_struct(const syntax::DeriveInput& input,
                                                const std::vector<syntax::Field>& fields) {
  KELP_CHECK(check_struct_attributes(input, fields));
  return TokenStream{};
}

}  // namespace kelp
