// derives/type.cpp - `#[derive(Type)]`: the Encode, Decode and Type impls joined, and the
// Type impl of each shape.
#include "derives/type.h"

#include "derives/attributes.h"
#include "derives/derives.h"
#include "derives/impl_generics.h"
#include "derives/shape.h"
#include "derives/tokens.h"
#include "quote/quote.h"

namespace kelp {

Result<TokenStream> expand_derive_type_encode_decode(const syntax::DeriveInput& input) {
  KELP_TRY(encode, expand_derive_encode(input));
  KELP_TRY(decode, expand_derive_decode(input));
  KELP_TRY(type, expand_derive_type(input));
  TokenStream out = std::move(encode);
  out.reserve(out.size() + decode.size() + type.size());
  out.append(decode);
  out.append(type);
  return out;
}

Result<TokenStream> expand_derive_type(const syntax::DeriveInput& input) {
  KELP_TRY(shape, derive_shape(input));
  switch (shape) {
    case DeriveShape::Transparent: return expand_derive_has_sql_type_transparent(input, input.fields.fields.front());
    case DeriveShape::WeakEnum: return expand_derive_has_sql_type_weak_enum(input, input.variants);
    case DeriveShape::StrongEnum: return expand_derive_has_sql_type_strong_enum(input);
    case DeriveShape::Struct: break;
  }
  return expand_derive_has_sql_type_struct(input, input.fields.fields);
}

Result<TokenStream> expand_derive_has_sql_type_transparent(const syntax::DeriveInput& input,
                                                           const syntax::Field& field) {
  KELP_TRY(attrs, check_transparent_attributes(input, field));
  if (!attrs.transparent) return TokenStream{};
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
  TokenStream field_ty = field.ty.range.to_stream();
  TokenStream ty_generics = input.generics.type_generics();
  ImplGenerics generics(input.generics);
  KELP_CHECK(generics.insert_param_front(db_param()));
  generics.push_predicate(field_ty, bound());
  TokenStream out;
  impl.emit(out, {{"impl_generics", generics.impl_generics()},
                  token_arg("ident", input.ident),
                  {"ty_generics", ty_generics},
                  {"where_clause", generics.where_clause()},
                  {"field_ty", field_ty}});
  return out;
}

Result<TokenStream> expand_derive_has_sql_type_weak_enum(const syntax::DeriveInput& input,
                                                         const std::vector<syntax::Variant>& variants) {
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
  TokenStream out;
  impl.emit(out, {token_arg("ident", input.ident), token_arg("repr", &*attrs.repr)});
  return out;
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
