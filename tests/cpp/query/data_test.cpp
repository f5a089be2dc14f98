// Offline query data: file names, the candidate directories in order, reading and the cache.
#include <gtest/gtest.h>

#include <string>

#include "query/data.h"
#include "support/os_codes.h"
#include "support/query_test_util.h"

namespace kelp::query {
namespace {

using testing::cargo_runs;
using testing::data_json;
using testing::fake_cargo;
using testing::fake_cargo_printing_root;
using testing::ScopedEnv;
using testing::TempDir;

TEST(QueryData, FileNames) {
  EXPECT_EQ(hash_string(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(data_file_name("SELECT 1").size(), 75u);
  EXPECT_EQ(data_file_name("SELECT 1").substr(0, 6), "query-");
  EXPECT_NE(data_file_name("SELECT 1"), data_file_name("SELECT 1 "));
  EXPECT_NE(data_file_name("SELECT 1\n"), data_file_name("SELECT 1\r\n"));
}

class Locate : public ::testing::Test {
 protected:
  TempDir package, workspace, tools;
  Metadata metadata(Optional<std::string> offline_dir) {
    Metadata m;
    m.manifest_dir = package.path();
    m.offline_dir = std::move(offline_dir);
    return m;
  }
  std::string put(const TempDir& dir, const std::string& sub, const std::string& sql) {
    if (!sub.empty()) dir.mkdir(sub);
    return dir.write((sub.empty() ? "" : sub + testing::kSep) + data_file_name(sql), data_json("Db", sql));
  }
};

TEST_F(Locate, CandidatesInOrderAndCargoOnlyForTheLast) {
  const std::string sql = "SELECT 1";
  ScopedEnv env("CARGO", fake_cargo_printing_root(tools, workspace.path()));
  std::string offline = put(tools, "offline", sql);
  std::string in_package = put(package, ".kelp", sql);
  std::string in_workspace = put(workspace, ".kelp", sql);

  EXPECT_EQ(locate_data_file(metadata(tools.at("offline")), sql), offline);
  EXPECT_EQ(locate_data_file(metadata(std::nullopt), sql), in_package);
  EXPECT_EQ(cargo_runs(tools), 0);
  EXPECT_EQ(locate_data_file(metadata(tools.at("elsewhere")), "SELECT 2"), std::nullopt);
  EXPECT_EQ(cargo_runs(tools), 1);
  unlink(in_package.c_str());
  EXPECT_EQ(locate_data_file(metadata(std::nullopt), sql), in_workspace);
}

TEST_F(Locate, AnyKindOfEntryCountsAndSymlinksAreFollowed) {
  ScopedEnv env("CARGO", fake_cargo_printing_root(tools, workspace.path()));
  package.mkdir(".kelp");
  package.mkdir(".kelp/" + data_file_name("dir"));
  EXPECT_TRUE(locate_data_file(metadata(std::nullopt), "dir").has_value());
#ifndef _WIN32  // symbolic links
  package.symlink("/nonexistent", ".kelp/" + data_file_name("dangling"));
  EXPECT_FALSE(locate_data_file(metadata(std::nullopt), "dangling").has_value());
#endif
}

TEST_F(Locate, CandidateWithNulNeverExists) {
  // Cut at the NUL, each candidate would name the decoy file itself.
  const std::string decoy = tools.write("decoy.json", data_json("Decoy", "SELECT 1"));
  ScopedEnv env("CARGO", fake_cargo_printing_root(tools, decoy + std::string(1, '\0')));
  EXPECT_EQ(locate_data_file(metadata(decoy + std::string(1, '\0')), "SELECT 1"), std::nullopt);
  EXPECT_EQ(cargo_runs(tools), 1);
}

TEST(FromDataFile, AcceptedShapes) {
  TempDir dir;
  struct Case {
    std::string json;
    std::string db_name;
  };
  const Case cases[] = {
      {data_json("PostgreSQL", "q1", ",\"extra\":[1,2]"), "PostgreSQL"},
      {"{\"hash\":\"\",\"describe\":null,\"query\":\"q1\",\"db_name\":\"X\"}", "X"},
      {"[\"Arr\", \"q1\", {\"a\": 1}, \"wrong hash\"]\n\n", "Arr"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = dir.write("f" + std::to_string(n++), c.json);
    Result<SharedQueryData> r = from_data_file(path, "q1");
    ASSERT_TRUE(r.ok()) << c.json << ": " << r.error().message;
    EXPECT_EQ((*r)->db_name, c.db_name);
    EXPECT_EQ((*r)->query, "q1");
  }
}

TEST(FromDataFile, Failures) {
  TempDir dir;
  dir.mkdir("a-directory");
  struct Case {
    std::string path;
    std::string message_prefix;
  };
  const Case cases[] = {
#ifdef _WIN32
      {dir.mkdir("caf\xC3\xA9"), "failed to read saved query path " + dir.path() + "\\caf\xC3\xA9: " + testing::os_text(5)},
#else
      {dir.mkdir("caf\xE9"), "failed to read saved query path " + dir.path() + "/caf\xEF\xBF\xBD: Is a directory (os error 21)"},
#endif
      {dir.write("latin1", "{\"db_name\":\"\xE9\"}"), "failed to read saved query path " + dir.path() + testing::kSep + "latin1: stream did not contain valid UTF-8"},
      {dir.write("no-describe", "{\"db_name\":\"D\",\"query\":\"q\",\"hash\":\"h\"}"), "missing field `describe`"},
      {dir.write("twice", "{\"db_name\":\"D\",\"db_name\":\"D\",\"query\":\"q\",\"describe\":1,\"hash\":\"h\"}"), "duplicate field `db_name`"},
      {dir.write("trailing", data_json("D", "q") + " x"), "trailing characters"},
      {dir.write("empty", ""), "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    Result<SharedQueryData> r = from_data_file(c.path, "q");
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_TRUE(r.error().plain);
    EXPECT_TRUE(r.error().message.starts_with(c.message_prefix)) << r.error().message;
  }
}

TEST(FromDataFile, ReadOncePerPathAndCollisionsNeverCached) {
  TempDir dir;
  std::string path = dir.write("data.json", data_json("Wrong", "other query"));
  for (int i = 0; i < 2; ++i) {
    Result<SharedQueryData> r = from_data_file(path, "q");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "hash collision for saved query data");
  }
  // Not cached: the corrected file is read.
  dir.write("data.json", data_json("First", "q"));
  Result<SharedQueryData> first = from_data_file(path, "q");
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ((*first)->db_name, "First");
  // Cached: later edits are not seen, and another SQL text for the same path collides.
  dir.write("data.json", "garbage");
  Result<SharedQueryData> again = from_data_file(path, "q");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ((*again)->db_name, "First");
  Result<SharedQueryData> other = from_data_file(path, "q ");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().message, "hash collision for saved query data");
  // A path is the path as looked up: another spelling of the same file is another entry.
  Result<SharedQueryData> spelled = from_data_file(dir.path() + "/./data.json", "q");
  ASSERT_FALSE(spelled.ok());
}

TEST(FromDataFile, AbandonedCacheIsEmptiedBeforeTheNextUse) {
  TempDir dir;
  std::string path = dir.write("data.json", data_json("Before", "q"));
  ASSERT_TRUE(from_data_file(path, "q").ok());
  dir.write("data.json", data_json("After", "q"));
  try {
    auto cache = OFFLINE_DATA_CACHE().lock();
    throw Panic{"injected"};
  } catch (const Panic&) {
  }
  Result<SharedQueryData> r = from_data_file(path, "q");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*r)->db_name, "After");
}

}  // namespace
}  // namespace kelp::query
