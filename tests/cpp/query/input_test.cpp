// The query macro's input: the key grammar, its messages and anchors, and the SQL file source.
#include <gtest/gtest.h>

#include <string>

#include "query/input.h"
#include "support/os_codes.h"
#include "support/query_test_util.h"
#include "support/syntax_test_support.h"
#include "support/temp_dir.h"

namespace kelp::query {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(QueryInput, KeysAndValues) {
  auto in = testing::lexed(R"(source = "SELECT " + r"1" + "", args = [a, b + 1, f(c),], checked = false, record = Vec<u8>)");
  Result<QueryMacroInput> r = parse_query_input(in->ts);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->sql, "SELECT 1");
  EXPECT_EQ(in->at(r->source_span), "\"SELECT \"");
  ASSERT_EQ(r->args.size(), 3u);
  EXPECT_EQ(testing::render(r->args[1], false), "b + 1");
  EXPECT_EQ(testing::render(r->args[2], false), "f ( c )");
  EXPECT_FALSE(r->checked);
  EXPECT_EQ(r->record_type.kind, RecordType::Kind::Explicit);
  EXPECT_EQ(testing::render(r->record_type.type, false), "Vec < u8 >");
  EXPECT_FALSE(r->file_path.has_value());

  auto plain = testing::lexed(R"(scalar = _, source = "x", args = [])");
  Result<QueryMacroInput> p = parse_query_input(plain->ts);
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(p->record_type.kind, RecordType::Kind::Scalar);
  EXPECT_TRUE(p->args.empty());
  EXPECT_TRUE(p->checked);

  auto later = testing::lexed(R"(source = "a", args = [x], checked = false, source = "b", args = [], checked = true)");
  Result<QueryMacroInput> l = parse_query_input(later->ts);
  ASSERT_TRUE(l.ok()) << l.error().message;
  EXPECT_EQ(l->sql, "b");
  EXPECT_EQ(later->at(l->source_span), "\"b\"");
  EXPECT_TRUE(l->args.empty());
  EXPECT_TRUE(l->checked);
}

TEST(QueryInput, MessagesAndAnchors) {
  struct Case {
    std::string_view source;
    std::string_view message;
    std::string_view points_at;  // "<call site>" for the call site
  };
  const Case cases[] = {
      {"", "unexpected end of input, expected `source` or `source_file` key", "<call site>"},
      {"args = [1]", "unexpected end of input, expected `source` or `source_file` key", "<call site>"},
      {R"(source = "a" "b")", "expected `,`", "\"b\""},
      {R"(source = "a",)", "unexpected end of input, expected identifier", "<call site>"},
      {R"(, source = "a")", "expected identifier", ","},
      {R"(source "a")", "expected `=`", "\"a\""},
      {R"(bogus "a")", "expected `=`", "\"a\""},
      {R"(source = "a", bogus = 1)", "unexpected input key: bogus", "bogus"},
      {R"(r#source = "a")", "unexpected input key: r#source", "r#source"},
      {R"(type = "a")", "expected identifier, found keyword `type`", "type"},
      {R"(source = "a" +)", "unexpected end of input, expected string literal", "<call site>"},
      {R"(source = b"a")", "expected string literal", "b\"a\""},
      {R"(source = "a", scalar = _, record = T)", "colliding `scalar` or `record` key", "T"},
      {R"(record = T, record = (U))", "colliding `scalar` or `record` key", "("},
      {R"(record = T, scalar =)", "colliding `scalar` or `record` key", "<call site>"},
      {R"(source = "a", scalar = x)", "expected `_`", "x"},
      {R"(source = "a", checked = 0)", "expected boolean literal", "0"},
      {R"(source = "a", args = (1))", "expected square brackets", "("},
      {R"(source = "a", args = [1 2])", "expected `,`", "2"},
      {R"(source_file = x)", "expected string literal", "x"},
      {R"(source_file = "x.sql")", "paths relative to the current file's directory are not currently supported",
       "\"x.sql\""},
      {R"(source_file = "/etc/x.sql")", "absolute paths will only work on the current machine", "\"/etc/x.sql\""},
  };
  for (const Case& c : cases) {
    auto in = testing::lexed(std::string(c.source));
    Result<QueryMacroInput> r = parse_query_input(in->ts);
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_EQ(r.error().message, c.message) << c.source;
    EXPECT_FALSE(r.error().plain) << c.source;
    EXPECT_EQ(in->at(r.error().start), c.points_at) << c.source;
  }
}

// `macro_rules!` forwards `$q:expr`, `$q:literal` and `$t:ty` inside invisible groups.
TEST(QueryInput, ForwardedFragmentsInInvisibleGroups) {
  auto in = testing::lexed(R"(source = $("SELECT " + "2"), args = [$(a), $(b.c)], record = $(Row), checked = $(true))");
  TokenStream forwarded = testing::invisible(in->ts);
  Result<QueryMacroInput> r = parse_query_input(forwarded);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->sql, "SELECT 2");
  EXPECT_EQ(in->at(r->source_span), "\"SELECT \"");
  EXPECT_EQ(r->args.size(), 2u);
  EXPECT_EQ(r->record_type.kind, RecordType::Kind::Explicit);

  auto whole = testing::lexed(R"(source = $("x"), args = $([a, b]))");
  Result<QueryMacroInput> w = parse_query_input(testing::invisible(whole->ts));
  ASSERT_TRUE(w.ok()) << w.error().message;
  EXPECT_EQ(w->args.size(), 2u);

  auto collide = testing::lexed(R"(source = "x", scalar = _, record = $(T))");
  Result<QueryMacroInput> c = parse_query_input(testing::invisible(collide->ts));
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().message, "colliding `scalar` or `record` key");
  EXPECT_EQ(collide->at(c.error().start), "T");
}

class QueryFileSource : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv env{"CARGO_MANIFEST_DIR", dir.path()};

  Result<QueryMacroInput> parse(const std::string& text) {
    lexed_ = testing::lexed(text);
    return parse_query_input(lexed_->ts);
  }
  std::unique_ptr<testing::Lexed> lexed_;
};

TEST_F(QueryFileSource, ReadsTheFileUnchanged) {
  dir.mkdir("sql");
  dir.write("sql/q.sql", "SELECT 1 \r\n");
  Result<QueryMacroInput> r = parse(R"(source_file = "./sql/q.sql")");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->sql, "SELECT 1 \r\n");
  EXPECT_EQ(r->file_path, testing::canonical_path(dir.at("sql/q.sql")));
  EXPECT_EQ(lexed_->at(r->source_span), "\"./sql/q.sql\"");
}

TEST_F(QueryFileSource, LastSourceKeyWins) {
  dir.write("q.sql", "FROM FILE");
  Result<QueryMacroInput> file_last = parse(R"(source = "inline", source_file = "./q.sql")");
  ASSERT_TRUE(file_last.ok()) << file_last.error().message;
  EXPECT_EQ(file_last->sql, "FROM FILE");
  // The file is never touched when the inline text wins: a missing file is no error.
  Result<QueryMacroInput> inline_last = parse(R"(source_file = "./missing.sql", source = "inline")");
  ASSERT_TRUE(inline_last.ok()) << inline_last.error().message;
  EXPECT_EQ(inline_last->sql, "inline");
  EXPECT_FALSE(inline_last->file_path.has_value());
}

TEST_F(QueryFileSource, Failures) {
  dir.mkdir("adir");
  dir.write("latin1.sql", "SELECT '\xE9'");
  struct Case {
    std::string literal;
    std::string message;
  };
  const Case cases[] = {
      {"./missing.sql", testing::os_text(testing::kNotFound)},
#ifdef _WIN32
      {"./adir", "failed to read query file at " + dir.path() + "\\./adir: " + testing::os_text(testing::kAccessDenied)},
#else
      {"./adir", "failed to read query file at " + dir.path() + "/./adir: Is a directory (os error 21)"},
#endif
      {"./latin1.sql",
       "failed to read query file at " + dir.path() + testing::kSep + "./latin1.sql: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    Result<QueryMacroInput> r = parse("source_file = \"" + c.literal + "\"");
    ASSERT_FALSE(r.ok()) << c.literal;
    EXPECT_EQ(r.error().message, c.message) << c.literal;
    EXPECT_EQ(lexed_->at(r.error().start), "\"" + c.literal + "\"");
  }
  ScopedEnv unset("CARGO_MANIFEST_DIR", std::nullopt);
  Result<QueryMacroInput> r = parse(R"(source_file = "./x.sql")");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "CARGO_MANIFEST_DIR is not set; please use Cargo to build");
}

TEST_F(QueryFileSource, CanonicalPathThatIsNotUnicode) {
  KELP_POSIX_ONLY("names that are not UTF-8, and symbolic links");
#ifndef _WIN32
  std::string name = "caf\xFF";
  dir.mkdir(name);
  dir.write(name + "/q.sql", "SELECT 1");
  dir.symlink(dir.at(name), "link");
  Result<QueryMacroInput> r = parse(R"(source_file = "./link/q.sql")");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "query file path cannot be represented as a string");
#endif
}

}  // namespace
}  // namespace kelp::query
