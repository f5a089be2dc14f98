// The `migrate!` expansion at the token level: the migrator and migration templates with
// their exact spacing and spans, ordering, embedded compile errors, path handling, failures.
#include "migrate/migrator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sys/fs.h"
#include "tokens/literal.h"
#include "base/sha2.h"
#include "support/query_test_util.h"
#include "support/os_codes.h"
#include "support/temp_dir.h"
#include "support/token_render.h"

namespace kelp {
namespace {

using testing::TempDir;

// Sets (or with nullopt unsets) CARGO_MANIFEST_DIR for one test and restores it afterwards.
struct ManifestDir : testing::ScopedEnv {
  explicit ManifestDir(std::optional<std::string> value) : ScopedEnv("CARGO_MANIFEST_DIR", std::move(value)) {}
};

// One line per stream that shows kind and spacing.
std::string render(const TokenStream& ts) { return testing::render_spacing(ts.tokens()); }

bool all_at_call_site(const TokenStream& ts) {
  for (const Token& t : ts.tokens())
    if (t.span != kCallSite || (t.kind == TokenKind::Group && t.span_open != kCallSite)) return false;
  return true;
}

std::string migration_text(std::string_view version, std::string_view description_literal, std::string_view type,
                           std::string_view sql, std::string_view no_tx, const std::string& content) {
  std::string bytes;
  Sha384Digest digest = sha384(content);
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (i > 0) bytes += " , ";
    bytes += std::to_string(digest[i]) + "u8";
  }
  return std::string(":: kelp :: migrate :: Migration { version : ") + std::string(version) +
         " , description : :: std :: borrow :: Cow :: Borrowed ( " + std::string(description_literal) +
         " ) , migration_type : :: kelp :: migrate :: MigrationType :: " + std::string(type) +
         " , sql : :: std :: borrow :: Cow :: Borrowed ( " + std::string(sql) + " ) , no_tx : " + std::string(no_tx) +
         " , checksum : :: std :: borrow :: Cow :: Borrowed ( & [ " + bytes + " ] ) , }";
}

std::string migrator_text(const std::string& migrations) {
  return ":: kelp :: migrate :: Migrator { migrations : :: std :: borrow :: Cow :: Borrowed ( & [ " +
         (migrations.empty() ? std::string() : migrations + " ") +
         "] ) , .. :: kelp :: migrate :: Migrator :: DEFAULT }";
}

std::string canonical(const std::string& path) {
  IoResult<std::string> c = fs::canonicalize(path);
  return c.ok() ? *c : path;
}

TEST(Migrator, EmptyDirectoryGivesAnEmptySlice) {
  TempDir dir;
  Result<TokenStream> r = expand_migrator(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(render(*r), migrator_text(""));
  EXPECT_TRUE(all_at_call_site(*r));
}

TEST(Migrator, OneMigrationWithEveryField) {
  TempDir dir;
  const std::string content = "-- no-transaction\nCREATE INDEX CONCURRENTLY i ON t (c);\n";
  std::string file = dir.write("1_init.sql", content);
  Result<TokenStream> r = expand_migrator(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  std::string include = "include_str ! ( " + string_literal_source(canonical(file)) + " )";
  EXPECT_EQ(render(*r), migrator_text(migration_text("1i64", "\"init\"", "Simple", include, "true", content)));
  EXPECT_TRUE(all_at_call_site(*r));
}

TEST(Migrator, OrderTypesAndNegativeVersions) {
  TempDir dir;
  dir.write("2_b.sql", "b");
  dir.write("1_a_b.up.sql", "up");
  dir.write("1_a_b.down.sql", "down");
  dir.write("-3_neg.sql", "neg");
  dir.write("README.md", "not a migration");
  Result<TokenStream> r = expand_migrator(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  std::string text = render(*r);

  // Versions and types in output order; the two version-1 files keep their listing order.
  std::vector<std::string> versions, types;
  const TokenSpan tokens = r->tokens();
  for (std::size_t i = 0; i + 3 < tokens.size(); ++i) {
    if (tokens[i].is_ident("version")) {
      std::size_t v = i + 2;
      versions.push_back(tokens[v].is_punct('-') ? "-" + std::string(tokens[v + 1].text) : std::string(tokens[v].text));
    }
    if (tokens[i].is_ident("MigrationType")) types.push_back(std::string(tokens[i + 3].text));
  }
  ASSERT_EQ(versions.size(), 4u);
  EXPECT_EQ(versions[0], "-3i64");
  EXPECT_EQ(versions[1], "1i64");
  EXPECT_EQ(versions[2], "1i64");
  EXPECT_EQ(versions[3], "2i64");
  EXPECT_EQ(types[0], "Simple");
  EXPECT_EQ(types[3], "Simple");
  EXPECT_TRUE((types[1] == "ReversibleUp" && types[2] == "ReversibleDown") ||
              (types[1] == "ReversibleDown" && types[2] == "ReversibleUp"));
  EXPECT_NE(text.find("version : - 3i64 ,"), std::string::npos) << text;
  EXPECT_NE(text.find("Borrowed ( \"a b\" )"), std::string::npos) << text;
  // Migrations are separated by one alone comma, with none after the last.
  EXPECT_NE(text.find("} , :: kelp :: migrate :: Migration {"), std::string::npos);
  EXPECT_NE(text.find(", } ] ) , .. ::"), std::string::npos) << text;
  EXPECT_EQ(text.find("README"), std::string::npos);
}

TEST(Migrator, NamesAndPathsBecomeEscapedLiterals) {
  TempDir dir;
#ifdef _WIN32
  // Windows refuses quotes, backslashes and tabs in names; the canonical path has backslashes.
  const std::string description = "it's caf\xc3\xa9";
#else
  const std::string description = "quote\"back\\slash\ttab";
#endif
  std::string file = dir.write("1_" + description + ".sql", "x");
  Result<TokenStream> r = expand_migrator(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  std::vector<std::string> literal_values;
  for (const Token& t : r->tokens()) {
    if (t.kind == TokenKind::Literal && literal_kind(t.text) == LiteralKind::Str) {
      Optional<std::string> value = string_literal_value(t.text);
      ASSERT_TRUE(value.has_value()) << t.text;
      literal_values.push_back(*value);
    }
  }
  ASSERT_EQ(literal_values.size(), 2u);
  EXPECT_EQ(literal_values[0], description);
  EXPECT_EQ(literal_values[1], canonical(file));
}

TEST(Migrator, DirectoryIsScannedAtItsCanonicalLocation) {
  KELP_POSIX_ONLY("symbolic links");
#ifndef _WIN32
  TempDir dir;
  dir.mkdir("real");
  std::string file = dir.write("real/1_a.sql", "a");
  TempDir elsewhere;
  std::string target = elsewhere.write("target.sql", "t");
  ASSERT_EQ(symlink(dir.at("real").c_str(), dir.at("link").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), dir.at("real/2_linked.sql").c_str()), 0);
  const std::string real_dir = canonical(dir.at("real"));

  for (const std::string& given : {dir.at("link"), dir.at("real/../link/."), dir.at("real")}) {
    SCOPED_TRACE(given);
    Result<TokenStream> r = expand_migrator(given);
    ASSERT_TRUE(r.ok()) << r.error().message;
    std::string text = render(*r);
    EXPECT_NE(text.find("include_str ! ( " + string_literal_source(real_dir + "/1_a.sql") + " )"), std::string::npos)
        << text;
    EXPECT_NE(text.find("include_str ! ( " + string_literal_source(canonical(target)) + " )"), std::string::npos)
        << text;
  }
#endif
}

TEST(Migrator, UnrepresentablePathsEmbedACompileError) {
  KELP_POSIX_ONLY("names that are not UTF-8");
#ifndef _WIN32
  TempDir dir;
  std::string odd_dir = dir.mkdir("caf\xff");
  dir.write("caf\xff/1_a.sql", "a");
  Result<TokenStream> r = expand_migrator(odd_dir);
  ASSERT_TRUE(r.ok()) << r.error().message;
  std::string message = "migration path cannot be represented as a string: " + dir.at("caf\xEF\xBF\xBD/1_a.sql");
  EXPECT_NE(render(*r).find("sql : :: std :: borrow :: Cow :: Borrowed ( compile_error ! ( " +
                            string_literal_source(message) + " ) )"),
            std::string::npos)
      << render(*r);

  TokenStream out;
  QuoteMigration{Migration::create(1, "gone", MigrationType::Simple, "", false), dir.at("1_gone.sql")}.to_tokens(out);
  std::string gone = "error canonicalizing migration path " + dir.at("1_gone.sql") +
                     ": " + testing::os_text(testing::kNotFound);
  EXPECT_NE(render(out).find("compile_error ! ( " + string_literal_source(gone) + " )"), std::string::npos)
      << render(out);
#endif
}

TEST(Migrator, FailuresArePlainErrors) {
  TempDir dir;
  Result<TokenStream> missing = expand_migrator(dir.at("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().plain);
  EXPECT_EQ(missing.error().message, "error canonicalizing migration directory " + dir.at("missing") + ": " +
                                         testing::os_text(testing::kNotFound));

  dir.write("1_ok.sql", "x");
  dir.write("bad_name.sql", "x");
  Result<TokenStream> bad = expand_migrator(dir.path());
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().plain);
  EXPECT_EQ(bad.error().message,
            "error parsing migration filename \"bad_name.sql\"; expected integer version prefix (e.g. `01_foo.sql`)");
}

Token literal_token(std::string_view source, SpanId span) {
  Token t;
  t.kind = TokenKind::Literal;
  t.text = source;
  t.span = span;
  return t;
}

TEST(Migrator, LiteralIsResolvedAgainstTheManifestDirectory) {
  TempDir package;
  package.mkdir("migrations");
  std::string file = package.write("migrations/1_init.sql", "SELECT 1;");
  ManifestDir env(package.path());

  Result<TokenStream> r = expand_migrator_from_lit_dir(literal_token("\"./migrations\"", 5));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_NE(render(*r).find(string_literal_source(canonical(file))), std::string::npos);
  EXPECT_TRUE(all_at_call_site(*r));

  Result<TokenStream> raw = expand_migrator_from_lit_dir(literal_token("r#\"./migrations\"#", 5));
  ASSERT_TRUE(raw.ok()) << raw.error().message;
  EXPECT_EQ(render(*raw), render(*r));

  const std::pair<const char*, const char*> failures[] = {
      {"\"migrations\"", "paths relative to the current file's directory are not currently supported"},
      {"\"/etc/migrations\"", "absolute paths will only work on the current machine"},
  };
  for (const auto& [source, message] : failures) {
    Result<TokenStream> e = expand_migrator_from_lit_dir(literal_token(source, 5));
    ASSERT_FALSE(e.ok()) << source;
    EXPECT_EQ(e.error().message, message);
    EXPECT_FALSE(e.error().plain);
    EXPECT_EQ(e.error().start, 5u);
    EXPECT_EQ(e.error().end, 5u);
  }

  // The parsed literal's value is used as it stands, not read again from the token.
  Token escaped = literal_token("\"./elsewhere\"", 5);
  Result<TokenStream> parsed = expand_migrator_from_lit_dir(syntax::LitStr{&escaped, "./migrations", 5});
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(render(*parsed), render(*r));

  Result<TokenStream> missing = expand_migrator_from_dir("./nope", 9);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().plain);
  EXPECT_EQ(missing.error().message, "error canonicalizing migration directory " + package.path() +
                                         testing::kSeparator + "./nope: " + testing::os_text(testing::kNotFound));
}

}  // namespace
}  // namespace kelp
