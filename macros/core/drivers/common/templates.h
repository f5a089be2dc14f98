// drivers/common/templates.h - the code templates of the query macros' generator, one table:
// each template's text and the arguments its emit sites pass.
#ifndef KELP_DRIVERS_COMMON_TEMPLATES_H
#define KELP_DRIVERS_COMMON_TEMPLATES_H

#include "quote/template_source.h"

namespace kelp {

// Holds the Rust text that query expansion is assembled from, looked up by key through
// driver_template. Small entries give a type or a method name, and these fill the holes of the
// three block entries, which differ in what a row becomes: a local Record, the user's struct or
// one bare value. `#name` is a hole and `#(...)*` repeats once per list element; the third string
// names the arguments, with `*` marking lists. Lists repeated together must line up: field `id`,
// its type and its index form one `try_get` line. Paths start with `::` so that a user's own
// `Option` or `String` can't capture them.
inline constexpr TemplateSource kDriverTemplates[] = {
    // generate.cpp
    {"generate.track", "const _: &::std::primitive::str = include_str!(#path);", "path"},
    {"generate.option", "::std::option::Option<#ty>", "ty"},
    {"generate.bool", "::std::primitive::bool", ""},
    {"generate.i64", "::std::primitive::i64", ""},
    {"generate.f64", "::std::primitive::f64", ""},
    {"generate.string", "::std::string::String", ""},
    {"generate.bytes", "::std::vec::Vec<::std::primitive::u8>", ""},
    {"generate.i16", "::std::primitive::i16", ""},
    {"generate.i32", "::std::primitive::i32", ""},
    {"generate.f32", "::std::primitive::f32", ""},
    {"generate.json", "::kelp::types::Json<::kelp::json::JsonValue>", ""},
    {"generate.vec", "::std::vec::Vec<#ty>", "ty"},
    {"generate.bind_checked", "bind_checked", ""},
    {"generate.bind", "bind", ""},
    {"generate.bind_as", "bind_as::<#ty>", "ty"},
    {"generate.inferred",
     R"({
        #track
        #[allow(non_snake_case, dead_code)]
        struct Record { #(#field: #ty,)* }
        #db::query_with(#sql, |__kelp_row: &#row_ty| -> ::kelp::Result<Record> {
            ::std::result::Result::Ok(Record {
                #(#field: ::kelp::Row::try_get::<#ty, _>(__kelp_row, #index)?,)*
            })
        }) #(.#bind(#arg))*
    })",
     "track db row_ty sql field* ty* index* bind* arg*"},
    {"generate.explicit",
     R"({
        #track
        #db::query_with(#sql, |__kelp_row: &#row_ty| -> ::kelp::Result<#record> {
            ::std::result::Result::Ok(#record {
                #(#field: ::kelp::Row::try_get::<#ty, _>(__kelp_row, #index)?,)*
            })
        }) #(.#bind(#arg))*
    })",
     "track db row_ty sql record field* ty* index* bind* arg*"},
    {"generate.scalar",
     R"({
        #track
        #db::query_with(#sql, |__kelp_row: &#row_ty| -> ::kelp::Result<#ty> {
            ::kelp::Row::try_get::<#ty, _>(__kelp_row, 0usize)
        }) #(.#bind(#arg))*
    })",
     "track db row_ty sql ty bind* arg*"},
};

// The template of `key`, found while compiling: an unknown key does not compile.
consteval const TemplateSource& driver_template(std::string_view key) {
  // The result is a compile-time constant, so the reference must point to static storage and stays
  // valid for the whole run.
  return find_template(kDriverTemplates, key);
}

}  // namespace kelp

#endif
