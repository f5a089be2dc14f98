// migrate/migrator.h - the `migrate!` expansion: a migrations directory written out as a
// `::kelp::migrate::Migrator` expression that includes every file by its canonical path.
#ifndef KELP_MIGRATE_MIGRATOR_H
#define KELP_MIGRATE_MIGRATOR_H

#include <string>
#include <string_view>

#include "tokens/token.h"
#include "migrate/migration.h"
#include "migrate/migration_type.h"
#include "base/result.h"
#include "syntax/literals.h"

namespace kelp {

// Writes `::kelp::migrate::MigrationType::<Variant>`.
struct QuoteMigrationType {
  MigrationType type;
  void to_tokens(TokenStream& out) const;
};

// A scanned migration and the path of its file, written as one `::kelp::migrate::Migration`
// value. A file whose path cannot be canonicalised or is not UTF-8 gets a `compile_error!`
// in place of its `include_str!`.
struct QuoteMigration {
  Migration migration;
  std::string path;
  void to_tokens(TokenStream& out) const;
};

// `literal` is the whole input of `migrate!`, as parsed: a string literal naming the directory
// relative to the package root. Path errors are macro errors at the literal.
Result<TokenStream> expand_migrator_from_lit_dir(const syntax::LitStr& literal);
// The same from the literal's token; "expected string literal" for any other token.
Result<TokenStream> expand_migrator_from_lit_dir(const Token& literal);
// `dir` resolved against the package root; resolution errors are anchored at `span`.
Result<TokenStream> expand_migrator_from_dir(std::string_view dir, SpanId span);
// The migrator of an already resolved directory; failures are plain errors.
Result<TokenStream> expand_migrator(const std::string& path);

}  // namespace kelp

#endif
