// migrate/templates.h - the code templates of the embedded migrator, one table: each template's text and
// the arguments its emit sites pass, with which the template tests fill it.
#ifndef KELP_MIGRATE_TEMPLATES_H
#define KELP_MIGRATE_TEMPLATES_H

#include "quote/template_source.h"

namespace kelp {

inline constexpr TemplateSource kMigrateTemplates[] = {
    // migrator.cpp
    {"migrator.include_str", "include_str!(#path)", "path"},
    {"migrator.compile_error", "compile_error!(#message)", "message"},
    {"migrator.migration_type", "::kelp::migrate::MigrationType::#variant", "variant"},
    {"migrator.migration",
     "::kelp::migrate::Migration { version: #version, "
     "description: ::std::borrow::Cow::Borrowed(#description), "
     "migration_type: #migration_type, "
     "sql: ::std::borrow::Cow::Borrowed(#sql), "
     "no_tx: #no_tx, "
     "checksum: ::std::borrow::Cow::Borrowed(&[#(#byte),*]), }",
     "version description migration_type sql no_tx byte*"},
    {"migrator.migrator",
     "::kelp::migrate::Migrator { migrations: ::std::borrow::Cow::Borrowed(&[#(#migration),*]), "
     "..::kelp::migrate::Migrator::DEFAULT }",
     "migration*"},
};

// The template of `key`, found while compiling: an unknown key does not compile.
consteval const TemplateSource& migrate_template(std::string_view key) {
  return find_template(kMigrateTemplates, key);
}

}  // namespace kelp

#endif
