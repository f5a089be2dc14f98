// drivers/sqlite/templates.h - the code templates of the SQLite driver, one table: each
// template's text and the arguments its emit sites pass.
#ifndef KELP_DRIVERS_SQLITE_TEMPLATES_H
#define KELP_DRIVERS_SQLITE_TEMPLATES_H

#include "quote/template_source.h"

namespace kelp {

inline constexpr TemplateSource kSqliteTemplates[] = {
    // enum_type.cpp
    {"enum_type.strong_enum_impls",
     R"(
    #[automatically_derived] #lints
    impl<'r> ::kelp::decode::Decode<'r, ::kelp::sqlite::Sqlite> for #ident {
        fn decode(value: ::kelp::sqlite::SqliteValueRef<'r>,)
            -> ::std::result::Result<Self, ::kelp::error::BoxDynError> {
            let value = <&'r ::std::primitive::str as ::kelp::decode::Decode<'r, ::kelp::sqlite::Sqlite>>::decode(value)?;
            match value {
                #(#string => ::std::result::Result::Ok(#ident::#variant),)*
                _ => ::std::result::Result::Err(::std::boxed::Box::new(::kelp::Error::Decode(
                    ::std::format!("invalid value {:?} for enum {}", value, #enum_name).into(),)))
            }
        }
    }
    #[automatically_derived] #lints
    impl ::kelp::Type<::kelp::sqlite::Sqlite> for #ident {
        fn type_info() -> ::kelp::sqlite::SqliteTypeInfo {
            <::std::primitive::str as ::kelp::Type<::kelp::sqlite::Sqlite>>::type_info()
        }
        fn compatible(ty: &::kelp::sqlite::SqliteTypeInfo) -> ::std::primitive::bool {
            <::std::primitive::str as ::kelp::Type<::kelp::sqlite::Sqlite>>::compatible(ty)
        }
    })",
     "lints ident string* variant* enum_name"},
};

// The template of `key`, found while compiling: an unknown key does not compile.
consteval const TemplateSource& sqlite_template(std::string_view key) {
  return find_template(kSqliteTemplates, key);
}

}  // namespace kelp

#endif
