// The atomic whole-file write: a new file and a replaced one hold exactly the bytes, nothing is
// left beside them, a failed rename leaves the target as it was and removes the temporary file,
// a temporary name already taken is passed over, and a symbolic link is replaced, not followed.
#include "sys/write.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "sys/fs.h"
#include "support/os_codes.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::TempDir;

std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(testing::fs_path(dir)))
    names.insert(testing::utf8_path(entry.path().filename()));
  return names;
}

std::string content(const std::string& path) {
  std::ifstream in(testing::fs_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#ifdef _WIN32
unsigned long this_process() { return ::GetCurrentProcessId(); }
#else
unsigned long this_process() { return static_cast<unsigned long>(::getpid()); }
#endif

TEST(Write, TemporaryNameIsHiddenBesideTheTarget) {
  const std::string dir = "d" + testing::kSep;
  EXPECT_EQ(fs::temporary_path_for(dir + "query-ab.json", 42, 3), dir + ".query-ab.json.tmp-42-3");
  EXPECT_EQ(fs::temporary_path_for("f", 7, 0), ".f.tmp-7-0");
}

TEST(Write, NewAndReplacedFilesHoldExactlyTheBytes) {
  TempDir dir;
  const std::string path = dir.at("data.json");
  const std::string first("{\"a\":\0 1}\n", 10);
  ASSERT_TRUE(fs::write_file_atomically(path, first).ok());
  EXPECT_EQ(content(path), first);
  ASSERT_TRUE(fs::write_file_atomically(path, "").ok());
  EXPECT_EQ(content(path), "");
  const std::string big(3 << 20, 'x');
  ASSERT_TRUE(fs::write_file_atomically(path, big).ok());
  EXPECT_EQ(content(path), big);
  EXPECT_EQ(listing(dir.path()), std::set<std::string>{"data.json"});
}

TEST(Write, NewFileHasMode0644) {
  KELP_POSIX_ONLY("file modes");
#ifndef _WIN32
  TempDir dir;
  const mode_t old_mask = ::umask(022);
  const std::string path = dir.at("data.json");
  IoResult<Unit> written = fs::write_file_atomically(path, "{}");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(fs::metadata(path)->permissions, 0644u);
#endif
}

TEST(Write, FailedRenameLeavesTargetAndRemovesTemporaryFile) {
  TempDir dir;
  const std::string target = dir.mkdir("query.json");
  dir.write("query.json" + testing::kSep + "inside", "kept");
  IoResult<Unit> written = fs::write_file_atomically(target, "new");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), IoError::Kind::Os);
  EXPECT_TRUE(fs::metadata(target)->is_dir());
  EXPECT_EQ(content(dir.at("query.json" + testing::kSep + "inside")), "kept");
  EXPECT_EQ(listing(dir.path()), std::set<std::string>{"query.json"});
}

TEST(Write, MissingDirectoryFailsWithoutLeavingAnything) {
  TempDir dir;
  IoResult<Unit> written = fs::write_file_atomically(dir.at("missing") + testing::kSep + "f", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), IoError::os(testing::kPathNotFound));
  EXPECT_TRUE(listing(dir.path()).empty());
  EXPECT_EQ(fs::write_file_atomically(dir.at(std::string("a\0b", 3)), "x").error(), IoError::nul_in_path());
}

TEST(Write, TakenTemporaryNameIsPassedOverAndKept) {
  TempDir dir;
  const std::string path = dir.at("data.json");
  const std::string taken = fs::temporary_path_for(path, this_process(), 0);
  dir.write(std::filesystem::path(testing::fs_path(taken)).filename().string(), "someone else's");
  ASSERT_TRUE(fs::write_file_atomically(path, "mine").ok());
  EXPECT_EQ(content(path), "mine");
  EXPECT_EQ(content(taken), "someone else's");
  EXPECT_EQ(listing(dir.path()).size(), 2u);
}

TEST(Write, SymbolicLinkIsReplacedNotFollowed) {
  KELP_POSIX_ONLY("symbolic links");
  TempDir dir;
  const std::string elsewhere = dir.write("elsewhere", "not ours");
  const std::string link = dir.symlink(elsewhere, "data.json");
  ASSERT_TRUE(fs::write_file_atomically(link, "ours").ok());
  EXPECT_EQ(content(elsewhere), "not ours");
  EXPECT_TRUE(fs::symlink_metadata(link)->is_file());
  EXPECT_EQ(content(link), "ours");
}

}  // namespace
}  // namespace kelp
