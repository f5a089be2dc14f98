// migrate/migrator.cpp - migrator expression from a scanned migrations directory.
#include "migrate/migrator.h"

#include <utility>

#include "sys/fs.h"
#include "base/optional.h"
#include "unicode/utf8.h"
#include "migrate/source.h"
#include "migrate/templates.h"
#include "sys/resolve_path.h"
#include "quote/quote.h"
#include "syntax/literals.h"

namespace kelp {
namespace migrator_detail {

// `include_str!("<canonical path>")`, or a `compile_error!` when the file's path cannot be
// canonicalised or its canonical form is not UTF-8.
void emit_sql(const std::string& path, TokenStream& out) {
  static const Template include_str(migrate_template("migrator.include_str"));
  static const Template compile_error(migrate_template("migrator.compile_error"));
  IoResult<std::string> canonical = fs::canonicalize(path);
  if (!canonical.ok()) {
    std::string message =
        "error canonicalizing migration path " + fs::display_path(path) + ": " + canonical.error().display();
    compile_error.emit(out, {QuoteArg::string("message", message)});
    return;
  }
  if (!is_valid_utf8(*canonical)) {
    std::string message = "migration path cannot be represented as a string: " + fs::display_path(path);
    compile_error.emit(out, {QuoteArg::string("message", message)});
    return;
  }
  include_str.emit(out, {QuoteArg::string("path", *canonical)});
}

}  // namespace migrator_detail

void QuoteMigrationType::to_tokens(TokenStream& out) const {
  static const Template t(migrate_template("migrator.migration_type"));
  t.emit(out, {QuoteArg::ident("variant", type.name())});
}

void QuoteMigration::to_tokens(TokenStream& out) const {
  static const Template t(migrate_template("migrator.migration"));
  TokenStream version;
  push_signed_literal(version, migration.version, "i64");
  TokenStream migration_type;
  QuoteMigrationType{migration.migration_type}.to_tokens(migration_type);
  TokenStream sql;
  migrator_detail::emit_sql(path, sql);
  QuoteList checksum;
  checksum.reserve(migration.checksum.size(), migration.checksum.size());
  for (std::uint8_t byte : migration.checksum) checksum.push_integer_literal(byte, "u8");
  t.emit(out, {{"version", version},
               QuoteArg::string("description", migration.description),
               {"migration_type", migration_type},
               {"sql", sql},
               QuoteArg::ident("no_tx", migration.no_tx ? "true" : "false"),
               {"byte", checksum}});
}

Result<TokenStream> expand_migrator_from_lit_dir(const syntax::LitStr& literal) {
  return expand_migrator_from_dir(literal.value, literal.span);
}

Result<TokenStream> expand_migrator_from_lit_dir(const Token& literal) {
  Optional<syntax::LitStr> lit = syntax::lit_str_of(literal);
  if (!lit) return Error::at(literal.span, "expected string literal");
  return expand_migrator_from_lit_dir(*lit);
}

Result<TokenStream> expand_migrator_from_dir(std::string_view dir, SpanId span) {
  KELP_TRY(path, resolve_path(dir, span));
  return expand_migrator(path);
}

Result<TokenStream> expand_migrator(const std::string& path) {
  static const Template t(migrate_template("migrator.migrator"));
  IoResult<std::string> canonical = fs::canonicalize(path);
  if (!canonical.ok())
    return Error::plain_error("error canonicalizing migration directory " + fs::display_path(path) + ": " +
                              canonical.error().display());

  ResolveResult scanned = resolve_blocking(*canonical);
  if (!scanned.ok()) return Error::plain_error(std::move(scanned).error().message);

  QuoteList migrations;
  migrations.reserve(scanned.value().size(), 0);
  for (ResolvedMigration& resolved : scanned.value()) {
    TokenStream one;
    QuoteMigration{std::move(resolved.migration), std::move(resolved.path)}.to_tokens(one);
    migrations.push(one);
  }
  TokenStream out;
  t.emit(out, {{"migration", migrations}});
  return out;
}

}  // namespace kelp
