// derives/decode.cpp - `#[derive(Decode)]`.
#include "derives/decode.h"

#include "derives/context.h"
#include "derives/impl_generics.h"
#include "derives/impls.h"
#include "derives/tokens.h"
#include "quote/quote.h"

namespace kelp {
namespace derive_decode_detail {

// Writes the generated `Decode` impl for one parsed item. expand_derive_decode builds the context,
// checks its attributes and only then emits; emit_decode_impl picks a generator by shape and
// relies on that check having passed. A wrapper hands the raw value to its field's type and wraps
// the result, a `repr` enum decodes the integer and searches for the variant that has it, and the
// remaining shapes add no tokens.
Status decode_transparent(const DeriveContext& cx, TokenStream& out) {
  static const Template lifetime("'r");
  static const Template db_param("DB: ::kelp::Database");
  static const Template bound("::kelp::decode::Decode<'r, DB>");
  static const Template impl(R"(
    #[automatically_derived] #lints
    impl #impl_generics ::kelp::decode::Decode<'r, DB> for #ident #ty_generics #where_clause {
        fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,)
            -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static
                   + ::std::marker::Send + ::std::marker::Sync,>,> {
            <#field_ty as ::kelp::decode::Decode<'r, DB>>::decode(value).map(Self)
        }
    })");
  // Each parameter goes in at the front, so the one listed last ends up first: for `struct
  // W<T>(T)` the list becomes `'r`, `DB`, `T`.
  return emit_transparent_impl(cx, {&db_param, &lifetime}, bound, impl, out);
}

// The arms compare in guards because a cast is not a Rust pattern. With `Red = 1, Green = 2`, a
// decoded 2 fails Red's guard and gives Green, while 7 reaches the last arm and becomes an error
// naming the value and the enum. Without variants, just that error arm is left.
void decode_weak_enum(const DeriveContext& cx, TokenStream& out) {
  static const Template impl(R"(
    #[automatically_derived] #lints
    impl<'r, DB: ::kelp::Database> ::kelp::decode::Decode<'r, DB> for #ident
    where #repr: ::kelp::decode::Decode<'r, DB>, {
        fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,)
            -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static
                   + ::std::marker::Send + ::std::marker::Sync,>,> {
            let value = <#repr as ::kelp::decode::Decode<'r, DB>>::decode(value)?;
            match value {
                #(_ if (#ident::#variant as #repr) == value => ::std::result::Result::Ok(#ident::#variant),)*
                _ => ::std::result::Result::Err(::std::boxed::Box::new(::kelp::Error::Decode(
                    ::std::format!("invalid value {:?} for enum {}", value, #enum_name).into(),)))
            }
        }
    })");
  QuoteList variants;
  variants.reserve(cx.children.size(), cx.children.size());
  for (const ChildRecord& child : cx.children) variants.push(*child.ident());
  const Token& ident = *cx.input->ident;
  // `repr` is dereferenced untested: the attribute check requires it for this shape.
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
