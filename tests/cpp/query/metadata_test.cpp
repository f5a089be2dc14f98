// Build settings of a package: precedence of the environment over the .env file, the truth rule
// of KELP_OFFLINE, and the workspace root from `cargo metadata` (its other keys skipped, its
// standard error not counted against the output limit).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "query/metadata.h"
#include "base/result.h"
#include "sys/io_error.h"
#include "support/query_test_util.h"

namespace kelp::query {
namespace {

using testing::cargo_runs;
using testing::fake_cargo;
using testing::fake_cargo_printing_root;
using testing::ScopedEnv;
using testing::TempDir;

std::optional<std::string> as_std(const Optional<std::string>& value) {
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

TEST(Metadata, OfflineTruthRule) {
  for (const char* on : {"true", "TRUE", "tRuE", "1"}) EXPECT_TRUE(is_offline_value(on)) << on;
  for (const char* off : {"", "0", "false", "yes", "01", " true", "true ", "truee", "on"})
    EXPECT_FALSE(is_offline_value(off)) << off;
}

TEST(Metadata, EnvironmentWinsOverDotEnvWhichWinsOverDefaults) {
  struct Case {
    std::optional<std::string> env_offline, env_url, env_dir;
    std::string dot_env;
    bool offline;
    std::optional<std::string> url, dir;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "", false, std::nullopt, std::nullopt},
      {"TRUE", std::nullopt, std::nullopt, "", true, std::nullopt, std::nullopt},
      {"1", std::nullopt, std::nullopt, "KELP_OFFLINE=false\n", true, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, "KELP_OFFLINE=true\n", false, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, "KELP_OFFLINE=True\n", true, std::nullopt, std::nullopt},
      {std::nullopt, "env://u", std::nullopt, "DATABASE_URL=file://u\n", false, "env://u", std::nullopt},
      {std::nullopt, "", std::nullopt, "DATABASE_URL=file://u\n", false, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, "DATABASE_URL=file://u\n", false, "file://u", std::nullopt},
      {std::nullopt, std::nullopt, "/env/dir", "", false, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, "/env/dir", "KELP_OFFLINE_DIR=/file/dir\n", false, std::nullopt, "/file/dir"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write(".env", c.dot_env);
    ScopedEnv env("KELP_OFFLINE", c.env_offline);
    env.set("DATABASE_URL", c.env_url);
    env.set("KELP_OFFLINE_DIR", c.env_dir);
    Metadata m = init_metadata(dir.path());
    SCOPED_TRACE(c.dot_env + " / " + c.env_offline.value_or("-") + " " + c.env_url.value_or("-"));
    EXPECT_EQ(m.manifest_dir, dir.path());
    EXPECT_EQ(m.offline, c.offline);
    EXPECT_EQ(as_std(m.database_url), c.url);
    EXPECT_EQ(as_std(m.offline_dir), c.dir);
  }
  // The .env values are only returned, never put into the process environment.
  EXPECT_EQ(getenv("KELP_OFFLINE_DIR"), nullptr);
}

class WorkspaceRoot : public ::testing::Test {
 protected:
  TempDir dir;
  Metadata metadata() {
    dir.write(".env", "");
    return init_metadata(dir.path());
  }
  std::string panic_message(const Metadata& m) {
    try {
      (void)m.workspace_root();
    } catch (const Panic& p) {
      return p.message;
    }
    return "(no panic)";
  }
};

TEST_F(WorkspaceRoot, RunsCargoMetadataOnceInThePackageRoot) {
  ScopedEnv env("CARGO", fake_cargo_printing_root(dir, "/work/space"));
  env.set("__CARGO_FIX_PLZ", "1");
  Metadata m = metadata();
  EXPECT_EQ(m.workspace_root(), "/work/space");
  EXPECT_EQ(m.workspace_root(), "/work/space");
  EXPECT_EQ(cargo_runs(dir), 1);
  // The log line: the child's working directory, then its arguments.
  std::ifstream log(testing::fs_path(dir.at("cargo.log")), std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  const std::string args = " metadata --format-version=1 --no-deps";
  ASSERT_TRUE(line.ends_with(args)) << line;
  EXPECT_TRUE(std::filesystem::equivalent(testing::fs_path(line.substr(0, line.size() - args.size())),
                                          testing::fs_path(dir.path())))
      << line;
}

TEST_F(WorkspaceRoot, EnvironmentOfTheChild) {
  ScopedEnv env("CARGO", fake_cargo(dir, {"out=[\"", "env=__CARGO_FIX_PLZ", "out= ", "stdin", "out=\"]"}));
  env.set("__CARGO_FIX_PLZ", "1");
  EXPECT_EQ(metadata().workspace_root(), "unset ");
}

TEST_F(WorkspaceRoot, AFailingCommandThatPrintsADocumentIsAccepted) {
  ScopedEnv env("CARGO", fake_cargo(dir, {"line={\"workspace_root\": \"/ws\"}", "errline=oops", "exit=101"}));
  EXPECT_EQ(metadata().workspace_root(), "/ws");
}

TEST_F(WorkspaceRoot, StandardErrorOfAnySizeBesideTheAnswer) {
  // More standard error than the 256 MiB allowed for the answer: it is not counted, and only its
  // last bytes are held.
  ScopedEnv env("CARGO", fake_cargo(dir, {"line={\"workspace_root\": \"/ws\"}", "errbytes=300000000", "errline=done"}));
#ifndef _WIN32
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
#endif
  EXPECT_EQ(metadata().workspace_root(), "/ws");
#ifndef _WIN32
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  // Kilobytes on Linux (bytes on macOS, where this bound is only looser).
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 << 10);
#endif
}

TEST_F(WorkspaceRoot, NumbersUnderKeysNotReadNeedNoFiniteValue) {
  // Other keys are skipped as serde_json skips them: their syntax alone is checked.
  ScopedEnv env("CARGO", fake_cargo(dir, {"line={\"packages\":[{\"x\":1e400}],\"workspace_root\":\"/w\"}"}));
  EXPECT_EQ(metadata().workspace_root(), "/w");
  ScopedEnv bad("CARGO", fake_cargo(dir, {"line={\"packages\":[{\"x\":1e400]}],\"workspace_root\":\"/w\"}"}, "bad"));
  EXPECT_EQ(panic_message(metadata()), "Invalid `cargo metadata` output: expected `,` or `}` at line 1 column 24");
}

TEST_F(WorkspaceRoot, Panics) {
  struct Case {
    std::optional<std::string> cargo;
    std::string message_prefix;
  };
  std::vector<Case> cases = {
      {std::nullopt, "`CARGO` must be set: environment variable not found"},
      // ENOENT; on Windows ERROR_FILE_NOT_FOUND, also 2.
      {dir.at("no-such-cargo"), "Could not fetch metadata: " + IoError::os(2).display()},
      {fake_cargo(dir, {"errline=error: not a package", "exit=101"}, "silent"), "Invalid `cargo metadata` output: "},
      {fake_cargo(dir, {"line=garbage"}, "garbage"), "Invalid `cargo metadata` output: "},
      {fake_cargo(dir, {"line={\"workspace_root\": 1}"}, "number"), "Invalid `cargo metadata` output: "},
  };
#ifndef _WIN32
  // A value that is not UTF-8 (on Windows, values are UTF-16 text).
  cases.push_back({std::string("\xFF"), "`CARGO` must be set: environment variable was not valid unicode"});
#endif
  for (const Case& c : cases) {
    ScopedEnv env("CARGO", c.cargo);
    Metadata m = metadata();
    std::string message = panic_message(m);
    EXPECT_TRUE(message.starts_with(c.message_prefix)) << message;
    // The slot stays empty: a later call tries again.
    ScopedEnv fixed("CARGO", fake_cargo_printing_root(dir, "/later"));
    EXPECT_EQ(m.workspace_root(), "/later");
  }
}

}  // namespace
}  // namespace kelp::query
