// test_attr/args.h - the arguments of `#[kelp::test(...)]`: which fixture files the test
// applies and where its migrations come from. Reads no files and resolves no paths.
#ifndef KELP_TEST_ATTR_ARGS_H
#define KELP_TEST_ATTR_ARGS_H

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/vec.h"
#include "syntax/attribute.h"
#include "syntax/literals.h"
#include "tokens/token.h"

namespace kelp::test_attr {

// The kind of one `fixtures(...)` list.
enum class FixturesKind : std::uint8_t {
  Unset,       // `fixtures()`
  DefaultDir,  // names of files in fixtures/
  CustomDir,   // `path = "dir", scripts("a", ...)`: names of files in `dir`
  FilePaths,   // complete file paths
};

struct FixturesType {
  FixturesKind kind = FixturesKind::Unset;
  syntax::LitStr dir;  // CustomDir: the `path` literal
};

enum class MigrationsKind : std::uint8_t {
  Auto,          // the package's ./migrations directory, when it exists
  Directory,     // `migrations = "dir"`
  UserMigrator,  // `migrator = "path::TO::MIGRATOR"`
  Off,           // `migrations = false`
};

struct MigrationsOpt {
  MigrationsKind kind = MigrationsKind::Auto;
  const Token* directory = nullptr;  // Directory: the string literal
  TokenStream migrator;              // UserMigrator: the path, at the literal's span
};

struct TestAttrArgs {
  Vec<std::pair<FixturesType, Vec<syntax::LitStr>>> fixture_sets;
  MigrationsOpt migration_source;
};

// The argument tokens as a comma-separated list of meta items (trailing comma and empty list
// allowed), with the syntax parser's errors.
Result<Vec<syntax::Meta>> parse_meta_items(const TokenStream& args);

// The meta items read into a TestAttrArgs, or the first misuse as a macro error.
Result<TestAttrArgs> parse_args(const Vec<syntax::Meta>& list);

// The inside of one `fixtures(...)`: the keyed form `path = "dir", scripts(...)`, else a list
// of strings; the string form's error is the one reported.
Result<std::pair<FixturesType, Vec<syntax::LitStr>>> parse_fixtures(syntax::ParseStream content);

// `path = "dir"`, the first key of the keyed form.
Status parse_fixtures_path_args(FixturesType& type, syntax::ParseStream& s);
// `scripts("a", ...)` after `path`: appends the literals.
Status parse_fixtures_scripts_args(const FixturesType& type, syntax::ParseStream& s,
                                   Vec<syntax::LitStr>& strings);
// One string of the string form: decides or checks the kind of the list, then appends it.
Status parse_fixtures_args(FixturesType& type, syntax::LitStr literal, Vec<syntax::LitStr>& strings);

// The literal an expression stands for, looking through invisible groups only; nullptr if none.
const Token* recurse_lit_lookup(const syntax::Expr& expression);

// Path rules of the host, on `/`-separated text: the number of components (a root, a leading
// `.` and every `..` count; other `.`, repeated and trailing separators do not), and the
// extension of the last component, if it has one.
std::size_t path_component_count(std::string_view path);
bool path_extension(std::string_view path, std::string_view* extension);

}  // namespace kelp::test_attr

#endif
