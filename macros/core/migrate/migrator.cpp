// migrate/migrator.cpp - migrator expression from a scanned migrations directory.
#include "migrate/migrator.h"

#include <utility>
#include <vector>

#include "paths/resolve_path.h"
#include "migrate/source.h"
#include "quote/quote.h"
#include "base/fs.h"
#include "tokens/literal.h"
#include "base/utf8.h"

namespace kelp {
namespace {

const Template& migrator_template() {
  static const Template t(
      "::kelp::migrate::Migrator { migrations: ::std::borrow::Cow::Borrowed(&[#migrations]), "
      "..::kelp::migrate::Migrator::DEFAULT }");
  return t;
}

const Template& migration_template() {
  static const Template t(
      "::kelp::migrate::Migration { version: #version, "
      "description: ::std::borrow::Cow::Borrowed(#description), "
      "migration_type: #migration_type, "
      "sql: ::std::borrow::Cow::Borrowed(#sql), "
      "no_tx: #no_tx, "
      "checksum: ::std::borrow::Cow::Borrowed(&[#checksum]), }");
  return t;
}

const Template& migration_type_template() {
  static const Template t("::kelp::migrate::MigrationType::#variant");
  return t;
}

const Template& include_str_template() {
  static const Template t("include_str!(#path)");
  return t;
}

const Template& compile_error_template() {
  static const Template t("compile_error!(#message)");
  return t;
}

// `include_str!("<canonical path>")`, or a `compile_error!` when the file's path cannot be
// canonicalised or its canonical form is not UTF-8.
TokenStream sql_tokens(const std::string& path) {
  TokenStream out;
  IoResult<std::string> canonical = fs::canonicalize(path);
  if (!canonical.ok()) {
    std::string message =
        "error canonicalizing migration path " + fs::display_path(path) + ": " + canonical.error().display();
    compile_error_template().emit(out, {{"message", string_literal_tokens(message)}});
    return out;
  }
  if (!is_valid_utf8(*canonical)) {
    std::string message = "migration path cannot be represented as a string: " + fs::display_path(path);
    compile_error_template().emit(out, {{"message", string_literal_tokens(message)}});
    return out;
  }
  include_str_template().emit(out, {{"path", string_literal_tokens(*canonical)}});
  return out;
}

}  // namespace

void QuoteMigrationType::to_tokens(TokenStream& out) const {
  migration_type_template().emit(out, {{"variant", ident_tokens(type.name())}});
}

void QuoteMigration::to_tokens(TokenStream& out) const {
  TokenStream version;
  push_signed_literal(version, migration.version, "i64");
  TokenStream migration_type;
  QuoteMigrationType{migration.migration_type}.to_tokens(migration_type);
  TokenStream checksum;
  for (std::size_t i = 0; i < migration.checksum.size(); ++i) {
    if (i > 0) checksum.push_punct(',', Spacing::Alone);
    push_integer_literal(checksum, migration.checksum[i], "u8");
  }
  migration_template().emit(out, {
                                     {"version", version},
                                     {"description", string_literal_tokens(migration.description)},
                                     {"migration_type", migration_type},
                                     {"sql", sql_tokens(path)},
                                     {"no_tx", ident_tokens(migration.no_tx ? "true" : "false")},
                                     {"checksum", checksum},
                                 });
}

Result<TokenStream> expand_migrator_from_lit_dir(const Token& literal) {
  std::optional<std::string> dir;
  if (literal.kind == TokenKind::Literal) dir = string_literal_value(literal.text);
  if (!dir) return Error::at(literal.span, "expected string literal");
  return expand_migrator_from_dir(*dir, literal.span);
}

Result<TokenStream> expand_migrator_from_dir(std::string_view dir, SpanId span) {
  KELP_TRY(path, resolve_path(dir, span));
  return expand_migrator(path);
}

Result<TokenStream> expand_migrator(const std::string& path) {
  IoResult<std::string> canonical = fs::canonicalize(path);
  if (!canonical.ok())
    return Error::plain_error("error canonicalizing migration directory " + fs::display_path(path) + ": " +
                              canonical.error().display());

  ResolveResult scanned = resolve_blocking(*canonical);
  if (!scanned.ok()) return Error::plain_error(std::move(scanned).error().message);

  TokenStream migrations;
  bool first = true;
  for (ResolvedMigration& resolved : scanned.value()) {
    if (!first) migrations.push_punct(',', Spacing::Alone);
    first = false;
    QuoteMigration{std::move(resolved.migration), std::move(resolved.path)}.to_tokens(migrations);
  }
  TokenStream out;
  migrator_template().emit(out, {{"migrations", migrations}});
  return out;
}

}  // namespace kelp
