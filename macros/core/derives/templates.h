// derives/templates.h - the code templates of the derives, one table: each template's text and
// the arguments its emit sites pass, with which the template tests fill it.
#ifndef KELP_DERIVES_TEMPLATES_H
#define KELP_DERIVES_TEMPLATES_H

#include "quote/template_source.h"

namespace kelp {

// Supplies the Rust text that the derive generators fill in, looked up by key through
// derive_template while compiling. A `#name` hole takes the argument of that name, and `#( )*`
// repeats once per item of the lists passed, marked `*` in the third string, so a renamed hole
// must change there and at its emit sites too. Many row entries are fragments that depend on
// order. For a plain `try_from` field, push_field_statement appends row.convert to row.plain_read,
// then row.plain_stmt wraps both and adds the single `?`; a `?` inside a read would break the
// chained `.and_then`. Likewise row.struct_impl_body starts at its brace because emit_impl_header
// has already printed the header and where clause.
inline constexpr TemplateSource kDeriveTemplates[] = {
    // context.cpp
    {"context.allow_deprecated", "#[allow(deprecated)]", ""},
    {"context.allow_non_snake_case", "#[allow(non_snake_case)]", ""},

    // decode.cpp
    {"decode.lifetime", "'r", ""},
    {"decode.db_param", "DB: ::kelp::Database", ""},
    {"decode.bound", "::kelp::decode::Decode<'r, DB>", ""},
    {"decode.transparent_impl",
     R"(
    #[automatically_derived] #lints
    impl #impl_generics ::kelp::decode::Decode<'r, DB> for #ident #ty_generics #where_clause {
        fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,)
            -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static
                   + ::std::marker::Send + ::std::marker::Sync,>,> {
            <#field_ty as ::kelp::decode::Decode<'r, DB>>::decode(value).map(Self)
        }
    })",
     "lints impl_generics ident ty_generics where_clause field_ty"},
    {"decode.weak_enum_impl",
     R"(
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
    })",
     "lints ident repr variant* enum_name"},

    // encode.cpp
    {"encode.lifetime", "'q", ""},
    {"encode.db_param", "DB: ::kelp::Database", ""},
    {"encode.bound", "::kelp::encode::Encode<'q, DB>", ""},
    {"encode.transparent_impl",
     R"(
    #[automatically_derived] #lints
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
    })",
     "lints impl_generics ident ty_generics where_clause field_ty"},
    {"encode.self_ref", "self", ""},
    {"encode.deref_self", "*self", ""},
    {"encode.allow_unreachable", "#[allow(unreachable_code)]", ""},
    {"encode.weak_enum_impl",
     R"(
    #[automatically_derived] #lints
    impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for #ident
    where #repr: ::kelp::encode::Encode<'q, DB>, {
        fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,)
            -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
            let value = match #subject { #(#ident::#variant => (#ident::#variant as #repr),)* };
            <#repr as ::kelp::encode::Encode<DB>>::encode_by_ref(&value, buf)
        }
        fn size_hint(&self) -> usize {
            <#repr as ::kelp::encode::Encode<DB>>::size_hint(&Default::default())
        }
    })",
     "lints ident repr subject variant*"},
    {"encode.strong_enum_impl",
     R"(
    #[automatically_derived] #lints
    impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for #ident
    where &'q ::std::primitive::str: ::kelp::encode::Encode<'q, DB>, {
        fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,)
            -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
            let val = match #subject { #(#ident::#variant => #string,)* };
            <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::encode(val, buf)
        }
        fn size_hint(&self) -> ::std::primitive::usize {
            let val = match #subject { #(#ident::#variant => #string,)* };
            <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::size_hint(&val)
        }
    })",
     "lints ident subject variant* string*"},

    // row.cpp
    {"row.fresh", "'a", ""},
    {"row.row_param", "R: ::kelp::Row", ""},
    {"row.column_index", "::kelp::ColumnIndex<R>", ""},
    {"row.decode_bound", "::kelp::decode::Decode<#lt, R::Database>", "lt"},
    {"row.type_bound", "::kelp::types::Type<R::Database>", ""},
    {"row.skip_stmt", "let #id: #ty = Default::default();", "id ty"},
    {"row.json_of", "::kelp::types::Json<#ty>", "ty"},
    {"row.nullable_json_of", "::core::option::Option<::kelp::types::Json<#ty>>", "ty"},
    {"row.plain_read", "__row.try_get(#col)", "col"},
    {"row.json_read", "__row.try_get::<::kelp::types::Json<_>, _>(#col)", "col"},
    {"row.json_value", ".map(|x| x.0)", ""},
    {"row.nullable_read",
     "__row.try_get::<::core::option::Option<::kelp::types::Json<_>>, _>(#col).map(|x| x.and_then(|y| y.0))",
     "col"},
    {"row.flatten_read", "<#ty as ::kelp::FromRow<#lt, R>>::from_row(__row)", "ty lt"},
    {"row.convert",
     R"(
    .and_then(|v| {
        <#ty as ::std::convert::TryFrom::<#target>>::try_from(v).map_err(|e| {
            #[allow(unreachable_code)]
            ::kelp::Error::ColumnDecode { index: #col.to_string(), source: kelp::__spec_error!(e), }
        })
    }))",
     "ty target col"},
    {"row.convert_inner",
     R"(
    .and_then(|v| {
        <#ty as ::std::convert::TryFrom::<#target>>::try_from(v.0).map_err(|e| {
            #[allow(unreachable_code)]
            ::kelp::Error::ColumnDecode { index: #col.to_string(), source: kelp::__spec_error!(e), }
        })
    }))",
     "ty target col"},
    {"row.field_default_stmt",
     R"(
    let #id: #ty = #expr.or_else(|e| match e {
        ::kelp::Error::ColumnNotFound(_) => { ::std::result::Result::Ok(Default::default()) },
        e => ::std::result::Result::Err(e)
    })?;)",
     "id ty expr"},
    {"row.container_default_stmt",
     R"(
    let #id: #ty = #expr.or_else(|e| match e {
        ::kelp::Error::ColumnNotFound(_) => { ::std::result::Result::Ok(__default.#id) },
        e => ::std::result::Result::Err(e)
    })?;)",
     "id ty expr"},
    {"row.plain_stmt", "let #id: #ty = #expr?;", "id ty expr"},
    {"row.plain_column_stmt", "let #id: #ty = __row.try_get(#col)?;", "id ty col"},
    {"row.header",
     "#[automatically_derived] #lints impl #impl_generics ::kelp::FromRow<#lt, R> for #ident #ty_generics",
     "lints impl_generics lt ident ty_generics"},
    {"row.str_ref", "&#lt ::std::primitive::str", "lt"},
    {"row.default_bound", "::std::default::Default", ""},
    {"row.default_stmt", "let __default = #ident::default();", "ident"},
    {"row.from_row_bound", "::kelp::FromRow<#lt, R>", "lt"},
    {"row.struct_impl_body",
     R"({
        #fn_lints fn from_row(__row: &#lt R) -> ::kelp::Result<Self> {
            #body
            ::std::result::Result::Ok(#ident { #(#name),* })
        }
    })",
     "fn_lints lt ident body name*"},
    {"row.usize_index", "::std::primitive::usize", ""},
    {"row.tuple_impl_body",
     R"({
        fn from_row(row: &#lt R) -> ::kelp::Result<Self> {
            ::std::result::Result::Ok(#ident(#(row.try_get(#index)?),*))
        }
    })",
     "lt ident index*"},

    // type.cpp
    {"type.db_param", "DB: ::kelp::Database", ""},
    {"type.bound", "::kelp::Type<DB>", ""},
    {"type.transparent_impl",
     R"(
    #[automatically_derived] #lints
    impl #impl_generics ::kelp::Type<DB> for #ident #ty_generics #where_clause {
        fn type_info() -> DB::TypeInfo {
            <#field_ty as ::kelp::Type<DB>>::type_info()
        }
        fn compatible(ty: &DB::TypeInfo) -> ::std::primitive::bool {
            <#field_ty as ::kelp::Type<DB>>::compatible(ty)
        }
    })",
     "lints impl_generics ident ty_generics where_clause field_ty"},
    {"type.weak_enum_impl",
     R"(
    #[automatically_derived] #lints
    impl<DB: ::kelp::Database> ::kelp::Type<DB> for #ident where #repr: ::kelp::Type<DB>, {
        fn type_info() -> DB::TypeInfo {
            <#repr as ::kelp::Type<DB>>::type_info()
        }
        fn compatible(ty: &DB::TypeInfo) -> bool {
            <#repr as ::kelp::Type<DB>>::compatible(ty)
        }
    })",
     "lints ident repr"},

    // unknown_keys.cpp: rustc warns where `#key` is written, with the note.
    {"unknown_keys.warning",
     R"(
    #lints
    const _: () = {
        #[deprecated(note = #note)]
        #[allow(non_upper_case_globals)]
        const unknown_kelp_key: () = ();
        let _ = #key;
    };)",
     "lints note key"},
};

// The template of `key`, found while compiling: an unknown key does not compile.
consteval const TemplateSource& derive_template(std::string_view key) {
  // The reference points into kDeriveTemplates itself, not at a copy. A consteval function may
  // return it only because the namespace-scope table has static storage, and for the same reason
  // it stays valid for the static Template objects the generators build from it. The key must be a
  // constant expression too, so a key assembled at run time cannot be passed. Only the key takes
  // part in this lookup: renaming "row.plain_stmt" in the table stops push_field_statement from
  // compiling, while renaming its `#expr` hole goes unnoticed here.
  return find_template(kDeriveTemplates, key);
}

}  // namespace kelp

#endif
