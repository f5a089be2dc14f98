// The query expansion through the entry operation: which data source is found under which
// settings, the messages when there is no data or no driver, driver matching, the panics, and
// the locks found abandoned after a panic.
#include <gtest/gtest.h>

#include <string>

#include "entry/entry.h"
#include "query/data.h"
#include "query/expand.h"
#include "query/metadata.h"
#include "support/query_test_util.h"
#include "support/syntax_test_support.h"

namespace kelp::query {
namespace {

using testing::cargo_runs;
using testing::data_json;
using testing::fake_cargo;
using testing::fake_cargo_printing_root;
using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* kOnline =
    "set `DATABASE_URL` to use query macros online, or run `cargo kelp prepare` to update the query cache";
constexpr const char* kOffline =
    "`KELP_OFFLINE=true` but there is no cached data for this query, run `cargo kelp prepare` to update the "
    "query cache or unset `KELP_OFFLINE`";

// A package root of its own (settings are computed once per root and process), with a fake
// cargo whose workspace is a second directory.
class Package : public ::testing::Test {
 protected:
  TempDir root, workspace, tools;
  ScopedEnv env;

  void SetUp() override {
    root.write(".env", "");
    root.mkdir(".kelp");
    env.set("CARGO_MANIFEST_DIR", root.path());
    env.set("CARGO", fake_cargo_printing_root(tools, workspace.path()));
    env.set("DATABASE_URL", std::nullopt);
    env.set("KELP_OFFLINE", std::nullopt);
  }
  void put_data(const std::string& sql, const std::string& json) {
    root.write(".kelp/" + data_file_name(sql), json);
  }
  // The expansion's error; a Panic is reported as "panic: <message>".
  std::string expand(const std::string& input) {
    auto in = testing::lexed(input);
    try {
      Result<TokenStream> out = expand_macro(MacroId::ExpandQuery, in->ts, nullptr);
      if (out.ok()) return "(tokens)";
      EXPECT_TRUE(out.error().plain) << out.error().message;
      return out.error().message;
    } catch (const Panic& p) {
      return "panic: " + p.message;
    }
  }
};

TEST_F(Package, DataSourceBySettings) {
  struct Case {
    std::optional<std::string> url, offline;
    bool data;
    std::string message;
  };
  const std::string cached = "found cached data for database \"Db \\\"x\\\"\\n\" but no matching driver; the "
                             "corresponding Cargo feature may need to be enabled";
  const std::string postgres = "no database driver found matching URL scheme \"postgres\"; the corresponding "
                               "Cargo feature may need to be enabled";
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, kOnline},
      {std::nullopt, std::nullopt, true, cached},
      {std::nullopt, "true", false, kOffline},
      {"postgres://db/app", "TRUE", false, kOffline},
      {"postgres://db/app", "1", true, cached},
      {"postgres://db/app", std::nullopt, false, postgres},
      {"postgres://db/app", "0", true, postgres},
      {"PostGres://db/app", std::nullopt, false, postgres},
      {"app.db", std::nullopt, true, "relative URL without a base"},
      {"", std::nullopt, true, "relative URL without a base"},
      {"postgres://h:99999/", std::nullopt, false, "invalid port number"},
      {"http://[::1/", std::nullopt, false, "invalid IPv6 address"},
      {"http://1.2.3.256/", std::nullopt, false, "invalid IPv4 address"},
      {"http://a<b/", std::nullopt, false, "invalid domain character"},
      {"http:///", std::nullopt, false, "empty host"},
  };
  for (const Case& c : cases) {
    TempDir own;  // a new package root: settings are read once per root
    own.write(".env", "");
    own.mkdir(".kelp");
    if (c.data) own.write(".kelp/" + data_file_name("SELECT 1"), data_json("Db \"x\"\n", "SELECT 1"));
    ScopedEnv case_env("CARGO_MANIFEST_DIR", own.path());
    case_env.set("DATABASE_URL", c.url);
    case_env.set("KELP_OFFLINE", c.offline);
    EXPECT_EQ(expand("source = \"SELECT 1\""), c.message) << c.url.value_or("-") << " " << c.offline.value_or("-");
  }
}

TEST_F(Package, DataFailuresAreReportedAsTheyAre) {
  put_data("q collide", data_json("Db", "another query"));
  put_data("q no describe", R"({"db_name":"D","query":"q no describe","hash":""})");
  EXPECT_EQ(expand(R"(source = "q collide")"), "hash collision for saved query data");
  EXPECT_EQ(expand(R"(source = "q collide")"), "hash collision for saved query data");
  EXPECT_TRUE(expand(R"(source = "q no describe")").starts_with("missing field `describe`"));
}

TEST_F(Package, ParseErrorsAreMacroErrorsAndNothingRuns) {
  auto in = testing::lexed(R"(source = "x", nope = 1)");
  Result<TokenStream> out = expand_macro(MacroId::ExpandQuery, in->ts, nullptr);
  ASSERT_FALSE(out.ok());
  EXPECT_FALSE(out.error().plain);
  EXPECT_EQ(cargo_runs(tools), 0);
}

TEST_F(Package, ManifestDirUnsetIsAPanic) {
  ScopedEnv unset("CARGO_MANIFEST_DIR", std::nullopt);
  EXPECT_EQ(expand(R"(source = "x")"), "panic: `CARGO_MANIFEST_DIR` must be set: environment variable not found");
}

TEST_F(Package, ThousandExpansionsRunCargoOnceAndReadEachFileOnce) {
  put_data("SELECT 1", data_json("One", "SELECT 1"));
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(expand("source = \"SELECT " + std::to_string(i % 3) + "\""),
              i % 3 == 1 ? "found cached data for database \"One\" but no matching driver; the corresponding "
                           "Cargo feature may need to be enabled"
                         : kOnline);
    // Once read, the file is not read again: garbage written over it is never seen.
    if (i == 1) put_data("SELECT 1", "garbage");
  }
  EXPECT_EQ(cargo_runs(tools), 1);
}

TEST_F(Package, SettingsAreReadOncePerPackageRoot) {
  root.write(".env", "DATABASE_URL=postgres://a\n");
  std::string first = expand(R"(source = "x")");
  root.write(".env", "DATABASE_URL=mysql://b\n");
  env.set("KELP_OFFLINE", "true");
  EXPECT_EQ(expand(R"(source = "x")"), first);
  EXPECT_NE(first.find("\"postgres\""), std::string::npos) << first;
}

// A panic while the METADATA lock is held (here in the workspace-root lookup, inside the slot's
// lock too) empties the map: the next expansion computes the settings again.
TEST_F(Package, PanicWhileHoldingTheLocksEmptiesTheSettings) {
  env.set("CARGO", fake_cargo(tools, {"line=garbage"}, "bad-cargo"));
  root.write(".env", "KELP_OFFLINE=false\n");
  EXPECT_TRUE(expand(R"(source = "x")").starts_with("panic: Invalid `cargo metadata` output: "));
  root.write(".env", "DATABASE_URL=mysql://b\n");
  EXPECT_EQ(expand(R"(source = "x")"),
            "no database driver found matching URL scheme \"mysql\"; the corresponding Cargo feature may need to be "
            "enabled");
}

// Drivers, as the expansion would offer them: the first match wins, by scheme or by db_name.
struct Calls {
  static inline std::string log;
};
Result<TokenStream> driver_a(QueryMacroInput, QueryDataSource s) {
  Calls::log += "a:" + (s.kind == QueryDataSource::Kind::Database ? std::string(s.url.scheme()) : s.data->db_name);
  return TokenStream();
}
Result<TokenStream> driver_b(QueryMacroInput input, QueryDataSource) {
  Calls::log += "b:" + input.sql;
  return TokenStream();
}
Result<TokenStream> driver_panics(QueryMacroInput, QueryDataSource) { throw Panic{"driver panicked"}; }

TEST_F(Package, DriversMatchedInOrder) {
  static constexpr std::string_view kPg[] = {"postgres", "postgresql"};
  static constexpr std::string_view kMy[] = {"mysql"};
  const DriverDescriptor drivers[] = {
      {"MySQL", kMy, driver_b},
      {"PostgreSQL", kPg, driver_a},
      {"PostgreSQL", kPg, driver_b},
  };
  put_data("cached", data_json("PostgreSQL", "cached"));
  put_data("lower", data_json("postgresql", "lower"));
  auto run = [&](const std::string& sql) -> std::string {
    Calls::log.clear();
    QueryMacroInput input;
    input.sql = sql;
    Result<TokenStream> r = expand_input(std::move(input), drivers);
    return r.ok() ? Calls::log : r.error().message;
  };
  EXPECT_EQ(run("cached"), "a:PostgreSQL");
  EXPECT_EQ(run("lower").substr(0, 39), "found cached data for database \"postgre");
  TempDir other;
  other.write(".env", "DATABASE_URL=MYSQL://h/d\n");
  ScopedEnv moved("CARGO_MANIFEST_DIR", other.path());
  EXPECT_EQ(run("SELECT 1"), "b:SELECT 1");
}

TEST_F(Package, PanicInADriverEmptiesTheSettings) {
  static constexpr std::string_view kPg[] = {"postgres"};
  const DriverDescriptor drivers[] = {{"PostgreSQL", kPg, driver_panics}};
  root.write(".env", "DATABASE_URL=postgres://a\n");
  QueryMacroInput input;
  EXPECT_THROW((void)expand_input(input, drivers), Panic);
  EXPECT_TRUE(METADATA().lock()->empty());
}

}  // namespace
}  // namespace kelp::query
