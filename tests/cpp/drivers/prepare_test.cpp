// Query data files written for `cargo kelp prepare`: the document reads back through the offline
// reader, the same input gives the same bytes, nothing is written while `KELP_PREPARE_DIR` is
// unset, a relative value is refused, and only a query data file is ever replaced.
#include "drivers/common/prepare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "query/data.h"
#include "json/documents.h"
#include "support/query_test_util.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Builds query data documents for one fixed SQL text, saves them into temporary directories and
// checks what is on disk afterwards. The document builder is tried on its own first, then through
// two saving calls: one takes the directory as an argument, the other takes it from the
// environment. The file name is worked out from the SQL alone, so a test can predict the path and
// put something in the way before saving. The SQL holds double quotes, a newline, a tab and a
// non-ASCII letter, so that escaping in the JSON has to survive the round trip.
constexpr const char* kSql = "SELECT \"id\", name\nFROM users WHERE id = ?\t-- é";
// Compared as text with what `json::to_json` prints, so it has to stay in that compact form,
// without spaces and with its keys in this order.
constexpr const char* kDescribe = R"({"version":1,"columns":[{"name":"id"}],"parameters":{"count":1}})";

// Binary mode keeps line ends as they are on disk, which the byte comparisons need. A file that
// cannot be opened reads as an empty string.
std::string content(const std::string& path) {
  std::ifstream in(testing::fs_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts the direct entries of the directory, subdirectories included, so a leftover temporary
// file would show up as one too many.
std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(testing::fs_path(dir))) ++n;
  return n;
}

TEST(Prepare, DocumentReadsBackAsQueryData) {
  Result<std::string> document = drivers::prepared_query_document("SQLite", kSql, kDescribe);
  ASSERT_TRUE(document.ok()) << document.error().message;
  Result<json::OfflineQueryDocument, json::JsonError> read = json::read_offline_query_data(*document);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->db_name, "SQLite");
  EXPECT_EQ(read->query, kSql);
  EXPECT_EQ(json::to_json(read->describe), kDescribe);
  EXPECT_EQ(read->hash, query::hash_string(kSql));
  // A second build from the same input must match byte for byte, so nothing that varies between
  // runs, such as a time, may go into the document.
  EXPECT_EQ(*document, *drivers::prepared_query_document("SQLite", kSql, kDescribe));
  EXPECT_EQ(document->back(), '\n');
}

TEST(Prepare, DescriptionThatIsNotOneJsonValueIsRefused) {
  // Four ways to fail: no value at all, an object cut short, two values in a row, and a broken
  // literal. The third shows that text after a complete value is refused too.
  for (const char* describe : {"", "{", "{} {}", "nul"}) {
    SCOPED_TRACE(describe);
    Result<std::string> document = drivers::prepared_query_document("SQLite", kSql, describe);
    ASSERT_FALSE(document.ok());
    EXPECT_TRUE(document.error().plain);
    EXPECT_TRUE(document.error().message.starts_with("the description of this query is not valid JSON: "))
        << document.error().message;
  }
  // The same refusal through the saving call has to come before anything is created, so the
  // directory stays empty.
  TempDir dir;
  EXPECT_FALSE(drivers::save_prepared_query_in(dir.path(), "SQLite", kSql, "{").ok());
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(Prepare, WrittenFileIsFoundByTheOfflineReader) {
  TempDir dir;
  ScopedEnv env("KELP_PREPARE_DIR", dir.path());
  Status saved = drivers::save_prepared_query("SQLite", kSql, kDescribe);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  const std::string path = dir.at(query::data_file_name(kSql));
  // Exactly one entry means that the save left no helper file beside the data file.
  EXPECT_EQ(entries(dir.path()), 1u);
  Result<query::SharedQueryData> data = query::from_data_file(path, kSql);
  ASSERT_TRUE(data.ok()) << data.error().message;
  EXPECT_EQ((*data)->db_name, "SQLite");
  EXPECT_EQ(json::to_json((*data)->describe), kDescribe);
}

TEST(Prepare, NothingIsWrittenWhileTheVariableIsUnset) {
  TempDir dir;
  // The working directory moves into the empty temporary one, so that a file written to a relative
  // path would be counted below. It is put back before the checks and before `dir` goes away.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(testing::fs_path(dir.path()));
  ScopedEnv env("KELP_PREPARE_DIR", std::nullopt);
  Status saved = drivers::save_prepared_query("SQLite", kSql, kDescribe);
  std::filesystem::current_path(before);
  // An unset variable counts as success with nothing to do, not as an error.
  EXPECT_TRUE(saved.ok());
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(Prepare, RelativeDirectoryIsRefused) {
  // An empty value is still a set variable, so it is refused like the other relative ones instead
  // of being treated as unset.
  for (const char* value : {"", "target/kelp", "."}) {
    SCOPED_TRACE(value);
    ScopedEnv env("KELP_PREPARE_DIR", std::string(value));
    Status saved = drivers::save_prepared_query("SQLite", kSql, kDescribe);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().plain);
    EXPECT_EQ(saved.error().message,
              std::string("`KELP_PREPARE_DIR` must be an absolute directory, not \"") + value + "\"");
  }
}

TEST(Prepare, OnlyAQueryDataFileIsReplaced) {
  TempDir dir;
  const std::string name = query::data_file_name(kSql);
  const std::string path = dir.at(name);
  // An older data file of the same query: replaced.
  dir.write(name, R"({"db_name":"SQLite","query":"old","describe":null,"hash":""})");
  // The file in the way records a different query text and is still replaced: it has to look like
  // a query data file, not match the new one.
  ASSERT_TRUE(drivers::save_prepared_query_in(dir.path(), "SQLite", kSql, kDescribe).ok());
  EXPECT_EQ(content(path), *drivers::prepared_query_document("SQLite", kSql, kDescribe));

  const std::string refusal = "cannot write query data file " + path +
                              ": something other than a query data file is there, and is left as it is";
  // Plain text, a JSON object with only one of the expected keys, and bytes that are not valid
  // UTF-8. None of them counts as a query data file.
  for (const char* other : {"notes the user keeps", "{\"db_name\": \"SQLite\"}", "\xff\xfe"}) {
    SCOPED_TRACE(other);
    dir.write(name, other);
    Status saved = drivers::save_prepared_query_in(dir.path(), "SQLite", kSql, kDescribe);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().plain);
    EXPECT_EQ(saved.error().message, refusal);
    EXPECT_EQ(content(path), other);
    EXPECT_EQ(entries(dir.path()), 1u);
  }
  // The file has to go first, because a directory of the same name is the next obstacle.
  std::filesystem::remove(testing::fs_path(path));
  dir.mkdir(name);
  Status saved = drivers::save_prepared_query_in(dir.path(), "SQLite", kSql, kDescribe);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, refusal);
  EXPECT_TRUE(std::filesystem::is_directory(testing::fs_path(path)));
}

TEST(Prepare, SymbolicLinkInPlaceOfTheFileIsRefused) {
  KELP_POSIX_ONLY("symbolic links");
  TempDir dir;
  // The link points to a complete data file for this very query, so the refusal can only come from
  // the link itself and not from the content behind it.
  const std::string data = dir.write("elsewhere.json", *drivers::prepared_query_document("SQLite", kSql, kDescribe));
  dir.symlink(data, query::data_file_name(kSql));
  Status saved = drivers::save_prepared_query_in(dir.path(), "SQLite", kSql, kDescribe);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().message.ends_with("something other than a query data file is there, and is left as it is"));
}

TEST(Prepare, MissingDirectoryIsAPlainError) {
  TempDir dir;
  // Never created, and the save must not create it either: a missing directory is reported.
  const std::string missing = dir.at("gone");
  Status saved = drivers::save_prepared_query_in(missing, "SQLite", kSql, kDescribe);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().plain);
  EXPECT_TRUE(saved.error().message.starts_with("failed to write query data file " + missing)) << saved.error().message;
}

}  // namespace
}  // namespace kelp
