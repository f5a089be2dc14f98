// Manifest-relative path resolution: the three failures in their order, and joining.
#include "sys/resolve_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/query_test_util.h"
namespace kelp {
namespace {

constexpr const char* kAbsolute = "absolute paths will only work on the current machine";
constexpr const char* kRelativeToFile = "paths relative to the current file's directory are not currently supported";
constexpr const char* kNotSet = "CARGO_MANIFEST_DIR is not set; please use Cargo to build";

// Sets (or with nullopt unsets) CARGO_MANIFEST_DIR for one test and restores it afterwards.
struct ManifestDir : testing::ScopedEnv {
  explicit ManifestDir(std::optional<std::string> value) : ScopedEnv("CARGO_MANIFEST_DIR", std::move(value)) {}
};

struct Case {
  const char* path;
  std::optional<std::string> manifest_dir;
  const char* expected;  // resolved path ('%' where a separator is put between the two), or the error
  bool ok;
};

void check(const Case& c) {
  ManifestDir env(c.manifest_dir);
  Result<std::string> r = resolve_path(c.path, 7);
  SCOPED_TRACE(std::string("path \"") + c.path + "\"");
  ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? *r : r.error().message);
  if (c.ok) {
    std::string expected = c.expected;
    for (char& ch : expected)
      if (ch == '%') ch = testing::kSeparator;
    EXPECT_EQ(*r, expected);
  } else {
    EXPECT_EQ(r.error().message, c.expected);
    EXPECT_FALSE(r.error().plain);
    EXPECT_EQ(r.error().start, 7u);
    EXPECT_EQ(r.error().end, 7u);
  }
}

TEST(ResolvePath, Cases) {
  const Case cases[] = {
      {"./migrations", "/work/app", "/work/app%./migrations", true},
      {"./x.sql", "/work/app/", "/work/app/./x.sql", true},
      {"dir/x.sql", "/work/app", "/work/app%dir/x.sql", true},
      {"../shared/x.sql", "/work/app", "/work/app%../shared/x.sql", true},
      {"./migrations/", "/work/app", "/work/app%./migrations/", true},
      {"a//b", "/w", "/w%a//b", true},
      {"./x.sql", "", "./x.sql", true},
      {"./x.sql", "relative/dir", "relative/dir%./x.sql", true},
      // Absolute paths are reported before anything else, even without the variable.
      {"/etc/x.sql", "/work/app", kAbsolute, false},
      {"/etc/x.sql", std::nullopt, kAbsolute, false},
      {"/", "/work/app", kAbsolute, false},
      // No parent, or an empty one.
      {"x.sql", "/work/app", kRelativeToFile, false},
      {"migrations", "/work/app", kRelativeToFile, false},
      {"", "/work/app", kRelativeToFile, false},
      {"migrations/", "/work/app", kRelativeToFile, false},
      {".", "/work/app", kRelativeToFile, false},
      {"./", "/work/app", kRelativeToFile, false},
      {"..", "/work/app", kRelativeToFile, false},
      {"a/.", "/work/app", kRelativeToFile, false},
      {"x.sql", std::nullopt, kRelativeToFile, false},
      // The variable is read last.
      {"./x.sql", std::nullopt, kNotSet, false},
  };
  for (const Case& c : cases) check(c);
}

// Backslashes and drives are path syntax on Windows only.
TEST(ResolvePath, WindowsPathSyntax) {
#ifdef _WIN32
  const Case cases[] = {
      {".\\x.sql", "C:\\work\\app", "C:\\work\\app%.\\x.sql", true},
      {"dir\\x.sql", "C:\\work\\app\\", "C:\\work\\app\\dir\\x.sql", true},
      {"\\\\?\\C:\\x.sql", "C:\\work", kAbsolute, false},
      {"C:\\x.sql", "C:\\work", kAbsolute, false},
      {"C:x.sql", "C:\\work", kAbsolute, false},  // relative to that drive's working directory
      {"\\x.sql", "C:\\work", kAbsolute, false},  // from the root of the current drive
      {".\\", "C:\\work", kRelativeToFile, false},
  };
#else
  const Case cases[] = {
      {"C:\\x.sql", "/work/app", kRelativeToFile, false},
      {".\\x.sql", "/work/app", kRelativeToFile, false},
      {"dir/C:\\x.sql", "/work/app", "/work/app/dir/C:\\x.sql", true},
  };
#endif
  for (const Case& c : cases) check(c);
}

TEST(ResolvePath, ManifestDirThatIsNotUtf8) {
  KELP_POSIX_ONLY("a variable value that is not UTF-8 (Windows values are UTF-16 text)");
  check({"./x.sql", std::string("/work/\xff"), kNotSet, false});
}

TEST(ResolvePath, PathBytesAreKeptAsGiven) {
  ManifestDir env(std::string("/work/app"));
  Result<std::string> r = resolve_path(std::string_view("./caf\xc3\xa9/\xff.sql"), kCallSite);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, std::string("/work/app") + testing::kSeparator + "./caf\xc3\xa9/\xff.sql");
}

}  // namespace
}  // namespace kelp
