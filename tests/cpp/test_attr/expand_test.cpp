// The generated test function: the plain form, the form with runtime-supplied parameters, its
// fixtures and migrations, the spans of copied and generated tokens, and the error forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/query_test_util.h"
#include "support/derive_test_util.h"
#include "entry/entry.h"
#include "migrate/migrator.h"
#include "quote/quote.h"
#include "support/temp_dir.h"
#include "test_attr/expand.h"
#include "support/test_attr_input.h"
#include "tokens/literal.h"

namespace kelp::test_attr {
namespace {

using testing::AttrInput;
using testing::render;
using testing::same_tokens;
using testing::TempDir;

// Sets (or with nullopt unsets) CARGO_MANIFEST_DIR for one test and restores it afterwards.
struct ManifestDir : testing::ScopedEnv {
  explicit ManifestDir(std::optional<std::string> value) : ScopedEnv("CARGO_MANIFEST_DIR", std::move(value)) {}
};

Result<TokenStream> expand_input(const AttrInput& in) { return expand(in.args(), in.function()); }

// The statement that creates the test arguments, for a test named `name` (as expected text).
std::string args_statement(const std::string& name) {
  return "let mut args = ::kelp::testing::TestArgs::new(concat!(module_path!(), \"::\", stringify!(" + name + "))); ";
}

TEST(TestAttrExpand, PlainTest) {
  ManifestDir none{std::nullopt};  // the plain form reads nothing
  AttrInput in{"", "/// checks\n#[ignore] async fn t() { Ok(()) }"};
  Result<TokenStream> out = expand_input(in);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(same_tokens(*out,
                          "#[::core::prelude::v1::test] $# $[ $doc $= $r\" checks\" ] $# $[ $ignore ] "
                          "#[allow(unused_braces)] fn $t() { ::kelp::test_block_on(async { ${ $Ok $( $( ) ) } }) }"));
}

// The return type is copied as written: its `->` keeps its spacing and spans.
TEST(TestAttrExpand, ReturnTypeIsCopied) {
  ManifestDir none{std::nullopt};
  for (std::string_view item : {"fn t() -> R { x }", "fn t(db: D) -> R { x }"}) {
    AttrInput in{item[5] == ')' ? "" : "migrations = false", std::string(item)};
    Result<TokenStream> out = expand_input(in);
    ASSERT_TRUE(out.ok()) << out.error().message;
    int arrows = 0;
    const TokenSpan ts = out->tokens();
    for (std::size_t i = 0; i + 2 < ts.size(); ++i) {
      if (!ts[i].is_punct('-') || in.text_of(ts[i].span) != "-") continue;
      ++arrows;
      EXPECT_EQ(ts[i].spacing, Spacing::Joint);
      EXPECT_TRUE(ts[i + 1].is_punct('>'));
      EXPECT_EQ(ts[i + 1].spacing, Spacing::Alone);
      EXPECT_EQ(in.text_of(ts[i + 2].span), "R");
    }
    EXPECT_EQ(arrows, item[5] == ')' ? 1 : 2) << item;  // the advanced form writes it twice
  }
}

TEST(TestAttrExpand, ParametersWithoutArgumentsNoMigrationsDirectory) {
  TempDir root;
  ManifestDir dir{root.path()};
  AttrInput in{"", "#[ignore] pub fn t(db: Db, n: u8) {}"};
  Result<TokenStream> out = expand_input(in);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(same_tokens(*out,
                          "$# $[ $ignore ] #[::core::prelude::v1::test] fn $t() { "
                          "#[allow(unused_braces)] async fn $t($db $: $Db $, $n $: $u8) { ${ } } "
                          + args_statement("$t") +
                          "args.fixtures(&[]); "
                          "let f: fn(_, _) -> _ = $t; "
                          "::kelp::testing::TestFn::run_test(f, args) }"));
}

// The user's block keeps its braces inside the inner function's own, after the return type.
TEST(TestAttrExpand, ParametersWithReturnTypeKeepTheBlockInBracesOfItsOwn) {
  ManifestDir none{std::nullopt};
  AttrInput in{"migrations = false", "async fn t(db: Db) -> Result<(), String> { Ok(()) }"};
  Result<TokenStream> out = expand_input(in);
  ASSERT_TRUE(out.ok()) << out.error().message;
  const std::string ret = "$-> $Result $< $( ) $, $String $>";
  EXPECT_TRUE(same_tokens(*out,
                          "#[::core::prelude::v1::test] fn $t() " + ret + " { "
                          "#[allow(unused_braces)] async fn $t($db $: $Db) " + ret + " { ${ $Ok $( $( ) ) } } "
                          + args_statement("$t") +
                          "args.fixtures(&[]); "
                          "let f: fn(_) -> _ = $t; "
                          "::kelp::testing::TestFn::run_test(f, args) }"));
}

// A test named `args` is bound to the function pointer before the arguments variable can
// shadow it; `r#args` is the same name.
TEST(TestAttrExpand, TestNamedArgs) {
  ManifestDir none{std::nullopt};
  for (std::string_view item : {"fn args(db: Db) {}", "fn r#args(db: Db) {}"}) {
    AttrInput in{"migrations = false", std::string(item)};
    Result<TokenStream> out = expand_input(in);
    ASSERT_TRUE(out.ok()) << out.error().message;
    const std::string name = item[3] == 'r' ? "$r#args" : "$args";
    EXPECT_TRUE(same_tokens(*out,
                            "#[::core::prelude::v1::test] fn " + name + "() { #[allow(unused_braces)] async fn " + name + "($db $: $Db) { ${ } } "
                            "let f: fn(_) -> _ = " + name + "; "
                            + args_statement(name) +
                            "args.fixtures(&[]); "
                            "::kelp::testing::TestFn::run_test(f, args) }"))
        << item;
  }
}

TEST(TestAttrExpand, FixturePathsPerKind) {
  ManifestDir none{std::nullopt};
  AttrInput in{
      "migrations = false, fixtures(\"users\", \"a.json\", \"b.\"), fixtures(path = \"fx/\", scripts(\"s\")), "
      "fixtures(), fixtures(\"./x.sql\")",
      "fn t(db: Db) {}"};
  Result<TokenStream> out = expand_input(in);
  ASSERT_TRUE(out.ok()) << out.error().message;
  auto fixture = [](std::string_view path) {
    std::string lit = string_literal_source(path);
    return "::kelp::testing::TestFixture { path: " + lit + ", contents: include_str!(" + lit + "), }";
  };
  std::string fixtures = fixture("fixtures/users.sql") + ", " + fixture("fixtures/a.json") + ", " +
                         fixture("fixtures/b.") + ", " + fixture("fx//s.sql") + ", " + fixture("./x.sql");
  EXPECT_TRUE(same_tokens(*out,
                          "#[::core::prelude::v1::test] fn $t() { "
                          "#[allow(unused_braces)] async fn $t($db $: $Db) { ${ } } "
                          + args_statement("$t") +
                          "args.fixtures(&[" + fixtures + "]); "
                          "let f: fn(_) -> _ = $t; "
                          "::kelp::testing::TestFn::run_test(f, args) }"));
}

TEST(TestAttrExpand, UserMigrator) {
  ManifestDir none{std::nullopt};
  AttrInput in{"migrator = \"MIGRATOR\"", "async fn t(db: Db) {}"};
  Result<TokenStream> out = expand_input(in);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_NE(render(*out).find("args . migrator ( & $MIGRATOR ) ; args . fixtures"), std::string::npos) << render(*out);
}

// A template of the test's own, outside the core's tables.
Template make_template(std::string_view text) { return Template(TemplateSource{"test", text, ""}); }

// The statement `args.migrator(&<migrator of dir>);` as the migrator expansion writes it.
std::string migrator_statement(const std::string& dir) {
  Result<TokenStream> migrator = expand_migrator(dir);
  EXPECT_TRUE(migrator.ok());
  static const Template statement = make_template("args.migrator(&#m);");
  return render(statement({{"m", *migrator}}));
}

TEST(TestAttrExpand, EmbeddedMigrations) {
  TempDir root;
  root.mkdir("migrations");
  root.write("migrations/1_init.sql", "-- no-transaction\nCREATE TABLE t (id INT);\n");
  root.write("migrations/2_more.sql", "SELECT 1;\n");
  root.mkdir("other");
  root.write("other/5_x.sql", "SELECT 5;\n");
  ManifestDir dir{root.path()};
  const std::string function = "async fn t(db: Db) {}";
  struct Case {
    std::string_view args;
    std::string statement;  // empty: no migrator statement
  };
  const Case cases[] = {
      {"", migrator_statement(root.path() + testing::kSep + "./migrations")},
      {"fixtures(\"a\")", migrator_statement(root.path() + testing::kSep + "./migrations")},
      {"migrations = \"./other\"", migrator_statement(root.path() + testing::kSep + "./other")},
      {"migrations = false", ""},
  };
  for (const Case& c : cases) {
    AttrInput in{std::string(c.args), function};
    Result<TokenStream> out = expand_input(in);
    ASSERT_TRUE(out.ok()) << c.args << ": " << out.error().message;
    const std::string rendered = render(*out);
    if (c.statement.empty()) {
      EXPECT_EQ(rendered.find("migrator"), std::string::npos) << rendered;
    } else {
      EXPECT_NE(rendered.find(c.statement + " args . fixtures"), std::string::npos) << c.args << "\n" << rendered;
    }
  }
  EXPECT_NE(cases[0].statement.find(string_literal_source(testing::canonical_path(root.at("migrations")) + testing::kSep +
                                                         "1_init.sql")),
            std::string::npos)
      << cases[0].statement;
}

TEST(TestAttrExpand, DefaultDirectoryOnlyWhenItIsADirectory) {
  KELP_POSIX_ONLY("symbolic links");
#ifndef _WIN32
  const std::string function = "fn t(db: Db) {}";
  {
    TempDir root;
    root.write("migrations", "not a directory");
    ManifestDir dir{root.path()};
    AttrInput in{"", function};
    Result<TokenStream> out = expand_input(in);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_EQ(render(*out).find("migrator"), std::string::npos);
  }
  {
    TempDir root;
    root.mkdir("real");
    root.write("real/1_a.sql", "SELECT 1;\n");
    root.symlink(root.at("real"), "migrations");
    ManifestDir dir{root.path()};
    AttrInput in{"", function};
    Result<TokenStream> out = expand_input(in);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_NE(render(*out).find("/real/1_a.sql"), std::string::npos) << render(*out);
  }
#endif
}

TEST(TestAttrExpand, Failures) {
  TempDir root;
  root.mkdir("bad");
  root.write("bad/v1_init.sql", "SELECT 1;\n");
  const std::string control =
      "control attributes are not allowed unless automatic test DB management is used; see docs";
  struct Case {
    std::optional<std::string> manifest_dir;
    std::string_view args, item;
    std::string message;  // a prefix of it for plain errors
    std::string_view points_at;
    bool plain = false;
  };
  const Case cases[] = {
      {root.path(), "migrations = false", "fn t() {}", control, "migrations = false"},
      {root.path(), "fixtures(\"a\"), migrations = false", "fn t() {}", control, "fixtures(\"a\")"},
      {root.path(), "nonsense", "fn t() {}", control, "nonsense"},
      {root.path(), "fixtures(\"a\") fixtures", "fn t() {}", "expected `,`", "fixtures"},
      {root.path(), "migrations = true", "fn t(db: Db) {}", "`migrations = true` is redundant", "true"},
      {root.path(), "migrations = \"other\"", "fn t(db: Db) {}",
       "paths relative to the current file's directory are not currently supported", "\"other\""},
      {root.path(), "migrations = \"/abs\"", "fn t(db: Db) {}", "absolute paths will only work on the current machine",
       "\"/abs\""},
      {root.path(), "migrations = \"./missing\"", "fn t(db: Db) {}", "error canonicalizing migration directory ",
       "<call site>", true},
      {root.path(), "migrations = \"./bad\"", "fn t(db: Db) {}", "error parsing migration filename \"v1_init.sql\"",
       "<call site>", true},
      {std::nullopt, "", "fn t(db: Db) {}", "CARGO_MANIFEST_DIR is not set; please use Cargo to build", "<call site>"},
  };
  for (const Case& c : cases) {
    ManifestDir dir{c.manifest_dir};
    AttrInput in{std::string(c.args), std::string(c.item)};
    Result<TokenStream> out = expand_input(in);
    ASSERT_FALSE(out.ok()) << c.args;
    const Error& e = out.error();
    if (c.plain) {
      EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << c.args << ": " << e.message;
    } else {
      EXPECT_EQ(e.message, c.message) << c.args;
    }
    EXPECT_EQ(e.plain, c.plain) << c.args;
    EXPECT_EQ(in.covered(e), c.points_at) << c.args;
  }
  // Without a migrations source to look up, nothing needs the package root.
  ManifestDir unset{std::nullopt};
  AttrInput in{"migrations = false", "fn t(db: Db) {}"};
  EXPECT_TRUE(expand_input(in).ok());
}

// The attribute's output replaces an item: a plain error is followed by `;`, so that the
// compiler reports the error alone; a macro error keeps its brace form; other macros expand in
// expression position and keep the plain form as it is.
TEST(TestAttrEntry, ErrorFormsInItemPosition) {
  TempDir root;
  ManifestDir dir{root.path()};
  AttrInput plain{"migrations = \"./missing\"", "fn t(db: Db) {}"};
  std::string rendered = render(run_macro(MacroId::Test, plain.item(), &plain.args()));
  EXPECT_EQ(rendered.rfind(":: std :: compile_error ! ( \""), 0u) << rendered;
  EXPECT_EQ(rendered.substr(rendered.size() - 3), ") ;") << rendered;

  AttrInput macro_error{"migrations = true", "fn t(db: Db) {}"};
  rendered = render(run_macro(MacroId::Test, macro_error.item(), &macro_error.args()));
  EXPECT_EQ(rendered.rfind("$:$: $core $:$: $compile_error $! ${"), 0u) << rendered;
  EXPECT_EQ(rendered.back(), '}') << rendered;

  AttrInput not_a_function{"", "struct S;", false};
  Result<TokenStream> refused = expand_macro(MacroId::Test, not_a_function.item(), &not_a_function.args());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "expected `fn`");

  TokenStream migrate_input = string_literal_tokens("./missing");
  rendered = render(run_macro(MacroId::Migrate, migrate_input, nullptr));
  EXPECT_EQ(rendered.rfind(":: std :: compile_error ! ("), 0u) << rendered;
  EXPECT_EQ(rendered.back(), ')') << rendered;
}

}  // namespace
}  // namespace kelp::test_attr
