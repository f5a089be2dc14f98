// drivers/postgres/templates.h - the code templates of what `#[derive(Type)]` adds for
// PostgreSQL, one table: each template's text and the arguments its emit sites pass.
#ifndef KELP_DRIVERS_POSTGRES_TEMPLATES_H
#define KELP_DRIVERS_POSTGRES_TEMPLATES_H

#include "quote/template_source.h"

namespace kelp {

// Holds the Rust source that the PostgreSQL side of the derive emits, as rows of key, text and
// argument names. An emit site picks its row by key through postgres_template and builds a
// Template from it, as emit_enum_decode_impl does. In the text `#name` takes an argument and
// `#(...)*` repeats for the arguments marked `*` in the list, so text and list must change
// together. In the enum impl a label "low" of variant Low becomes one match arm, and an unlisted
// label ends in the decode error. The composite impls encode and decode fields in the same order,
// which keeps record positions matched.
inline constexpr TemplateSource kPostgresTemplates[] = {
    // derived_type.cpp
    {"derived_type.type_impl",
     R"(
    #[automatically_derived] #lints
    impl ::kelp::Type<::kelp::postgres::Postgres> for #ident {
        fn type_info() -> ::kelp::postgres::PgTypeInfo {
            ::kelp::postgres::PgTypeInfo::named(#type_name)
        }
    })",
     "lints ident type_name"},
    {"derived_type.array_impl",
     R"(
    #[automatically_derived] #lints
    impl ::kelp::postgres::PgHasArrayType for #ident {})",
     "lints ident"},

    // enum_type.cpp
    {"enum_type.decode_impl",
     R"(
    #[automatically_derived] #lints
    impl<'r> ::kelp::decode::Decode<'r, ::kelp::postgres::Postgres> for #ident {
        fn decode(value: ::kelp::postgres::PgValueRef<'r>,)
            -> ::std::result::Result<Self, ::kelp::error::BoxDynError> {
            let value = <&'r ::std::primitive::str as ::kelp::decode::Decode<'r, ::kelp::postgres::Postgres>>::decode(value)?;
            match value {
                #(#string => ::std::result::Result::Ok(#ident::#variant),)*
                _ => ::std::result::Result::Err(::std::boxed::Box::new(::kelp::Error::Decode(
                    ::std::format!("invalid value {:?} for enum {}", value, #enum_name).into(),)))
            }
        }
    })",
     "lints ident string* variant* enum_name"},

    // composite_type.cpp
    {"composite_type.encode_decode_impls",
     R"(
    #[automatically_derived] #lints
    impl<'q> ::kelp::encode::Encode<'q, ::kelp::postgres::Postgres> for #ident {
        fn encode_by_ref(&self, buf: &mut ::kelp::postgres::PgArguments<'q>,)
            -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
            let val = &mut ::kelp::postgres::PgRecordEncoder::new();
            #(val.encode(&self.#field)?;)*
            val.finish(buf)
        }
    }
    #[automatically_derived] #lints
    impl<'r> ::kelp::decode::Decode<'r, ::kelp::postgres::Postgres> for #ident {
        fn decode(value: ::kelp::postgres::PgValueRef<'r>,)
            -> ::std::result::Result<Self, ::kelp::error::BoxDynError> {
            let val = &mut ::kelp::postgres::PgRecordDecoder::new(value)?;
            let value = #ident { #(#field: val.try_decode::<#field_ty>()?,)* };
            val.finish()?;
            ::std::result::Result::Ok(value)
        }
    })",
     "lints ident field* field_ty*"},
};

// The template of `key`, found while compiling: an unknown key does not compile.
consteval const TemplateSource& postgres_template(std::string_view key) {
  // Being consteval, this needs a key that is itself a compile-time constant. The result refers to
  // a row of the table, which has static storage, so it can be held for as long as needed. A new
  // template needs just a new row, with a key that no other row uses.
  return find_template(kPostgresTemplates, key);
}

}  // namespace kelp

#endif
