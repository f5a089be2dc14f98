// The SQLite driver as the query expansion calls it: online and offline give the same tokens,
// SQL errors are anchored at the SQL, URLs name files relative to the package root; and what
// `#[derive(Type)]` adds for SQLite.
#include <gtest/gtest.h>

#include <string>

#include "base/arena.h"
#include "drivers/common/describe.h"
#include "drivers/sqlite/connection.h"
#include "drivers/sqlite/driver.h"
#include "drivers/sqlite/enum_type.h"
#include "drivers/sqlite/statement.h"
#include "drivers/sqlite/url.h"
#include "json/documents.h"
#include "query/input.h"
#include "support/derive_test_util.h"
#include "support/query_test_util.h"
#include "support/token_render.h"
#include "sqlite_db.h"
#include "tokens/lexer.h"
#include "token_print.h"

namespace kelp::drivers::sqlite {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(SqliteUrl, Forms) {
  struct Case {
    const char* url;
    const char* path;  // or the start of the error
  } cases[] = {
      {"sqlite://app.db", "/pkg/app.db"},
      {"sqlite:app.db", "/pkg/app.db"},
      {"sqlite://data/app.db?mode=rwc", "/pkg/data/app.db"},
      {"sqlite:///var/db/app.db", "/var/db/app.db"},
      {"SQLITE:///var/db/my%20app.db#frag", "/var/db/my app.db"},
      {"sqlite::memory:", "error: `DATABASE_URL` must name a SQLite database file"},
      {"sqlite://", "error: `DATABASE_URL` must name a SQLite database file"},
      {"sqlite://x.db?mode=memory", "error: `DATABASE_URL` must name a SQLite database file"},
      {"sqlite://a%00b", "error: the SQLite database path in `DATABASE_URL` holds a NUL byte"},
  };
  for (const Case& c : cases) {
    Result<std::string> p = database_path(c.url, "/pkg");
    std::string got = p ? *p : "error: " + p.error().message;
    // Compares only as many characters as the row expects, so an error row can give just the start
    // of its message.
    EXPECT_EQ(got.substr(0, std::string(c.path).size()), c.path) << c.url;
  }
}

// Every test gets its own package directory and database, so none sees the changes of another.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::run_sql(package_.at("app.db"), R"(
      CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT);
      CREATE TABLE posts (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, title TEXT NOT NULL);)");
    env_.set("CARGO_MANIFEST_DIR", package_.path());
  }
  // The checks here are EXPECT and not ASSERT because a fatal gtest assertion can only be used in
  // a function that returns void.
  query::QueryMacroInput input(const std::string& text) {
    Result<TokenStream> tokens = lex(keep_text(text));
    EXPECT_TRUE(tokens.ok());
    Result<query::QueryMacroInput> parsed = query::parse_query_input(*tokens);
    EXPECT_TRUE(parsed.ok()) << parsed.error().message;
    return std::move(parsed).value();
  }
  // The source a data file would give for `sql`, its describe written by the online describe.
  query::QueryDataSource offline(const std::string& sql) {
    Result<sqlite3*> db = read_only_connection(package_.at("app.db"));
    EXPECT_TRUE(db.ok());
    Result<Describe> d = describe_statement(*db, sql);
    EXPECT_TRUE(d.ok());
    query::DynQueryData data;
    data.db_name = "SQLite";
    data.query = sql;
    // The description is written to JSON and parsed again, so anything lost on the way to a data
    // file would make the offline tokens differ.
    data.describe = *json::parse(describe_to_json(*d));
    query::QueryDataSource source;
    source.kind = query::QueryDataSource::Kind::CacheFile;
    source.data = query::SharedQueryData::make(std::move(data));
    return source;
  }
  TempDir package_;
  // Declared after `package_`, so it is destroyed first: the environment is restored before the
  // directory it names is removed.
  ScopedEnv env_;
};

TEST_F(Driver, OnlineAndOfflineGiveTheSameTokens) {
  // Chosen to differ in shape: an outer join with a positional argument, a named record with a `!`
  // in a column alias, and a scalar with a named parameter and checking turned off.
  const char* inputs[] = {
      R"(source = "SELECT u.id, u.name, p.title FROM users u LEFT JOIN posts p ON p.user_id = u.id WHERE u.id = ?", args = [id])",
      R"(record = User, source = "SELECT id, email AS \"email!\" FROM users")",
      R"(scalar = _, source = "SELECT count(*) FROM posts WHERE user_id = :user", args = [&u], checked = false)",
  };
  for (const char* text : inputs) {
    query::QueryMacroInput in = input(text);
    // Copied out as the text to describe; the two expansions below each parse a fresh input, since
    // an expansion takes its input over.
    std::string sql = in.sql;
    Result<query::QueryDataSource> live = query::live("sqlite://app.db");
    ASSERT_TRUE(live.ok());
    Result<TokenStream> online = expand_sqlite_query(input(text), std::move(live).value());
    ASSERT_TRUE(online.ok()) << online.error().message;
    Result<TokenStream> cached = expand_sqlite_query(input(text), offline(sql));
    ASSERT_TRUE(cached.ok()) << cached.error().message;
    EXPECT_EQ(testing::render_spacing(online->tokens()), testing::render_spacing(cached->tokens())) << text;
    // Fatal on purpose: the loop below indexes both token lists with the same `i`.
    ASSERT_EQ(online->size(), cached->size());
    // Equal text is not enough. Spans decide where the Rust compiler reports an error, so they
    // have to agree between the two sources as well.
    for (std::size_t i = 0; i < online->size(); ++i) EXPECT_EQ(online->tokens()[i].span, cached->tokens()[i].span);
  }
}

TEST_F(Driver, ErrorsAtTheSqlAndOfTheEnvironment) {
  query::QueryMacroInput in = input(R"(source = "SELECT nope FROM users")");
  // Saved before `in` is moved into the expansion.
  SpanId sql_span = in.source_span;
  Result<TokenStream> bad = expand_sqlite_query(std::move(in), *query::live("sqlite://app.db"));
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().plain);
  EXPECT_EQ(bad.error().start, sql_span);
  // `rfind` with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(bad.error().message.rfind("error returned from SQLite: no such column: nope", 0), 0u) << bad.error().message;

  Result<TokenStream> args = expand_sqlite_query(input(R"(source = "SELECT id FROM users WHERE id = ?")"),
                                                 *query::live("sqlite://app.db"));
  ASSERT_FALSE(args.ok());
  EXPECT_EQ(args.error().message, "the query takes 1 argument but 0 arguments were given");

  // The name resolves inside the package, but no such file exists. The error is plain, with no
  // place in the SQL, because the query itself is not at fault.
  Result<TokenStream> missing = expand_sqlite_query(input(R"(source = "SELECT 1")"), *query::live("sqlite:none.db"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().plain);
  EXPECT_NE(missing.error().message.find("cannot open the SQLite database " + package_.at("none.db")), std::string::npos);
}

// `rename_all` turns `VeryCalm` into `very_calm`, while a variant's own `rename` wins over it:
// `SoSo` becomes `meh` and not `so_so`.
TEST(SqliteEnumType, DecodeAndTypeAsText) {
  testing::Item item(R"(#[kelp(rename_all = "snake_case")] enum Mood { Happy, #[kelp(rename = "meh")] SoSo, VeryCalm })");
  ASSERT_TRUE(item.ok());
  TokenStream out;
  ASSERT_TRUE(emit_sqlite_type_impls(item.input(), out).ok());
  std::string code = print_tokens(out);
  // Searched for in the printed tokens, so the spacing has to be the printer's, as in `Type<
  // ::kelp`.
  for (const char* part : {"impl<'r> ::kelp::decode::Decode<'r, ::kelp::sqlite::Sqlite> for Mood",
                           "\"happy\" => ::std::result::Result::Ok(Mood::Happy)",
                           "\"meh\" => ::std::result::Result::Ok(Mood::SoSo)",
                           "\"very_calm\" => ::std::result::Result::Ok(Mood::VeryCalm)",
                           "impl ::kelp::Type< ::kelp::sqlite::Sqlite> for Mood"})
    EXPECT_NE(code.find(part), std::string::npos) << part << "\n" << code;
  // Other shapes get nothing of it.
  for (const char* other : {"#[repr(i32)] enum Level { Low = 1 }", "struct Id(i64);"}) {
    // An enum with an integer `repr` and a tuple struct both succeed with no output, so the call
    // can be made for any of these shapes.
    testing::Item shape(other);
    TokenStream none;
    ASSERT_TRUE(emit_sqlite_type_impls(shape.input(), none).ok());
    EXPECT_TRUE(none.empty()) << other;
  }
}

}  // namespace
}  // namespace kelp::drivers::sqlite
