// The arguments of the test attribute: accepted forms, the kinds of fixture lists, the sources
// of migrations, and every refusal with the text it points at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_attr/args.h"
#include "test_attr/expand.h"
#include "support/test_attr_input.h"

namespace kelp::test_attr {
namespace {

using testing::AttrInput;

Result<TestAttrArgs> read_args(const TokenStream& args) {
  KELP_TRY(list, parse_meta_items(args));
  return parse_args(list);
}

std::vector<std::string> values(const Vec<syntax::LitStr>& strings) {
  std::vector<std::string> out;
  for (const syntax::LitStr& s : strings) out.push_back(s.value);
  return out;
}

TEST(TestAttrArgs, FixtureListsAndTheirKinds) {
  struct Case {
    std::string_view args;
    std::vector<std::pair<FixturesKind, std::vector<std::string>>> sets;
    std::string_view dir = {};  // of the first set, when CustomDir
  };
  const Case cases[] = {
      {"", {}},
      {"fixtures()", {{FixturesKind::Unset, {}}}},
      {"fixtures(\"users\", \"posts\",)", {{FixturesKind::DefaultDir, {"users", "posts"}}}},
      {"fixtures(\"users.json\")", {{FixturesKind::DefaultDir, {"users.json"}}}},
      {"fixtures(\"db/users.sql\")", {{FixturesKind::FilePaths, {"db/users.sql"}}}},
      {"fixtures(\"./a.sql\", \"/tmp/b.sql\", \"../c.sql\")",
       {{FixturesKind::FilePaths, {"./a.sql", "/tmp/b.sql", "../c.sql"}}}},
      {"fixtures[\"users\"], fixtures{\"db/a.sql\"}",
       {{FixturesKind::DefaultDir, {"users"}}, {FixturesKind::FilePaths, {"db/a.sql"}}}},
      {"fixtures(path = \"fx\", scripts(\"a\", \"b.sql\"))", {{FixturesKind::CustomDir, {"a", "b.sql"}}}, "fx"},
      {"fixtures(path = \"fx\")", {{FixturesKind::CustomDir, {}}}, "fx"},
      {"fixtures(path = \"fx\", scripts(\"a\",), scripts(\"b\"),)", {{FixturesKind::CustomDir, {"a", "b"}}}, "fx"},
  };
  for (const Case& c : cases) {
    AttrInput in{std::string(c.args)};
    Result<TestAttrArgs> args = read_args(in.args());
    ASSERT_TRUE(args.ok()) << c.args << ": " << args.error().message;
    EXPECT_EQ(args->migration_source.kind, MigrationsKind::Auto) << c.args;
    ASSERT_EQ(args->fixture_sets.size(), c.sets.size()) << c.args;
    for (std::size_t i = 0; i < c.sets.size(); ++i) {
      EXPECT_EQ(args->fixture_sets[i].first.kind, c.sets[i].first) << c.args;
      EXPECT_EQ(values(args->fixture_sets[i].second), c.sets[i].second) << c.args;
    }
    if (!c.dir.empty()) {
      EXPECT_EQ(args->fixture_sets[0].first.dir.value, c.dir) << c.args;
    }
  }
}

TEST(TestAttrArgs, FixtureStringsKeepTheirSpans) {
  AttrInput in{"fixtures(\"a\", \"b\")"};
  Result<TestAttrArgs> args = read_args(in.args());
  ASSERT_TRUE(args.ok());
  EXPECT_EQ(in.text_of(args->fixture_sets[0].second[1].span), "\"b\"");
}

TEST(TestAttrArgs, SourcesOfMigrations) {
  AttrInput dir{"migrations = \"./other\","};
  Result<TestAttrArgs> a = read_args(dir.args());
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->migration_source.kind, MigrationsKind::Directory);
  EXPECT_EQ(dir.text_of(a->migration_source.directory->span), "\"./other\"");

  AttrInput off{"migrations = false"};
  Result<TestAttrArgs> b = read_args(off.args());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->migration_source.kind, MigrationsKind::Off);

  // The user's path: its tokens carry the string literal's span.
  AttrInput user{"migrator = \"crate::db::MIGRATOR\""};
  Result<TestAttrArgs> c = read_args(user.args());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->migration_source.kind, MigrationsKind::UserMigrator);
  const TokenSpan path = c->migration_source.migrator.tokens();
  ASSERT_EQ(path.size(), 7u);
  EXPECT_EQ(path[0].text, "crate");
  EXPECT_EQ(path[6].text, "MIGRATOR");
  for (const Token& t : path) EXPECT_EQ(user.text_of(t.span), "\"crate::db::MIGRATOR\"");
}

// A value forwarded by another macro arrives in an invisible group: `migrations` looks through
// it, `migrator` does not.
TEST(TestAttrArgs, InvisibleGroupsAroundValues) {
  auto args_with = [](std::string_view key, std::string_view literal) {
    TokenStream ts;
    ts.push_ident(key, 1);
    ts.push_punct('=', Spacing::Alone, 2);
    std::size_t outer = ts.open_group(Delimiter::None, 3);
    std::size_t inner = ts.open_group(Delimiter::None, 3);
    if (literal == "false") ts.push_ident(literal, 4);
    else ts.push_literal(literal, 4);
    ts.close_group(inner);
    ts.close_group(outer);
    return ts;
  };
  // The records point into the argument tokens, which must outlive them.
  const TokenStream dir_args = args_with("migrations", "\"./m\"");
  Result<TestAttrArgs> dir = read_args(dir_args);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir->migration_source.kind, MigrationsKind::Directory);
  EXPECT_EQ(dir->migration_source.directory->span, 4u);
  Result<TestAttrArgs> off = read_args(args_with("migrations", "false"));
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off->migration_source.kind, MigrationsKind::Off);
  Result<TestAttrArgs> user = read_args(args_with("migrator", "\"crate::M\""));
  ASSERT_FALSE(user.ok());
  EXPECT_EQ(user.error().message, "expected string");
  EXPECT_EQ(user.error().start, 1u);
}

TEST(TestAttrArgs, RefusalsAndWhatTheyPointAt) {
  const std::string unknown =
      "expected `fixtures(\"<filename>\", ...)` or `migrations = \"<path>\" | false` or `migrator = \"<rust path>\"`";
  ASSERT_EQ(unknown.size(), 103u);
  const std::string repeated = "cannot have more than one `migrations` or `migrator` arg";
  struct Case {
    std::string_view args;
    std::string message;
    std::string_view points_at;
  };
  const Case cases[] = {
      // The meta-item list itself.
      {",", "expected identifier", ","},
      {"fixtures(\"a\") migrations = false", "expected `,`", "migrations"},
      // Items that are none of the three.
      {"fixtures = \"a\"", unknown, "fixtures = \"a\""},
      {"fixtures", unknown, "fixtures"},
      {"migrations(\"./m\")", unknown, "migrations(\"./m\")"},
      {"a::fixtures(\"x\")", unknown, "a::fixtures(\"x\")"},
      {"::fixtures(\"x\")", unknown, "::fixtures(\"x\")"},
      {"migrations", unknown, "migrations"},
      {"fixtures(\"a\"), other = 1", unknown, "other = 1"},
      // Fixture lists.
      {"fixtures(\"users\", \"db/posts.sql\")", "expected only relative path fixtures", "\"db/posts.sql\""},
      {"fixtures(\"db/users.sql\", \"posts\")", "expected only explicit path fixtures", "\"posts\""},
      {"fixtures(\"db/users.json\")", "expected explicit path fixtures to have `.sql` extension", "\"db/users.json\""},
      {"fixtures(\"db/users\")", "expected explicit path fixtures to have `.sql` extension", "\"db/users\""},
      {"fixtures(\"./x.SQL\")", "expected explicit path fixtures to have `.sql` extension", "\"./x.SQL\""},
      {"fixtures(scripts(\"a\"), path = \"x\")", "expected string literal", "scripts"},
      {"fixtures(path = \"a\", path = \"b\")", "expected string literal", "path"},
      {"fixtures(path = \"a\", other(\"b\"))", "expected string literal", "path"},
      {"fixtures(path = 1)", "expected string literal", "path"},
      {"fixtures(\"a\" \"b\")", "expected `,`", "\"b\""},
      {"fixtures(\"a\", 1)", "expected string literal", "1"},
      {"fixtures(,)", "expected string literal", ","},
      {"fixtures(b\"a\")", "expected string literal", "b\"a\""},
      // Migrations and migrator.
      {"migrations = \"./a\", migrations = false", repeated, "migrations = false"},
      {"migrator = \"a::B\", migrations = false", repeated, "migrations = false"},
      {"migrations = false, migrator = \"a::B\"", repeated, "migrator"},
      {"migrations = true", "`migrations = true` is redundant", "true"},
      {"migrations = 1", "expected string or `false`", "1"},
      {"migrations = b\"./m\"", "expected string or `false`", "b\"./m\""},
      {"migrations = off", "expected string or `false`", "migrations"},
      {"migrations = (\"./m\")", "expected string or `false`", "migrations"},
      {"migrations = -1", "expected string or `false`", "migrations"},
      {"migrator = a::B", "expected string", "migrator"},
      {"migrator = false", "expected string", "migrator"},
      {"migrator = \"a::\"", "unexpected end of input, expected identifier", "\"a::\""},
      {"migrator = \"\"", "unexpected end of input, expected identifier", "\"\""},
      {"migrator = \"a b\"", "unexpected token", "\"a b\""},
  };
  for (const Case& c : cases) {
    AttrInput in{std::string(c.args)};
    Result<TestAttrArgs> args = read_args(in.args());
    ASSERT_FALSE(args.ok()) << c.args;
    EXPECT_EQ(args.error().message, c.message) << c.args;
    EXPECT_FALSE(args.error().plain) << c.args;
    EXPECT_EQ(in.covered(args.error()), c.points_at) << c.args;
  }
}

TEST(TestAttrPaths, ComponentsAndExtensions) {
  struct Case {
    std::string_view path;
    std::size_t components;
    const char* extension;  // nullptr: none
  };
  const Case cases[] = {
      {"", 0, nullptr},           {"users", 1, nullptr},       {"users.json", 1, "json"},
      {"a/", 1, nullptr},         {"a/.", 1, nullptr},         {".", 1, nullptr},
      {"/", 1, nullptr},          {"./x.sql", 2, "sql"},       {"dir/file.sql", 2, "sql"},
      {"a//b", 2, nullptr},       {"a/./b.sql", 2, "sql"},     {"/tmp/x.sql", 3, "sql"},
      {"../x.sql", 2, "sql"},     {"a/..", 2, nullptr},        {"/./a", 2, nullptr},
      {".bashrc", 1, nullptr},    {"..x", 1, "x"},             {"x.", 1, ""},
      {"x.tar.gz", 1, "gz"},      {"dir.d/x", 2, nullptr},     {"./", 1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_component_count(c.path), c.components) << c.path;
    std::string_view ext;
    bool has = path_extension(c.path, &ext);
    EXPECT_EQ(has, c.extension != nullptr) << c.path;
    if (has && c.extension) {
      EXPECT_EQ(ext, c.extension) << c.path;
    }
  }
  EXPECT_EQ(add_sql_extension_if_missing("users"), "users.sql");
  EXPECT_EQ(add_sql_extension_if_missing("users.json"), "users.json");
  EXPECT_EQ(add_sql_extension_if_missing("users."), "users.");
  EXPECT_EQ(add_sql_extension_if_missing(".env"), ".env.sql");
  EXPECT_EQ(add_sql_extension_if_missing("a/.."), "a/...sql");
}

}  // namespace
}  // namespace kelp::test_attr
