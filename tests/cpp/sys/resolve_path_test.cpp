// Manifest-relative path resolution: the three failures in their order, and joining.
#include "sys/resolve_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace kelp {
namespace {

constexpr const char* kAbsolute = "absolute paths will only work on the current machine";
constexpr const char* kRelativeToFile = "paths relative to the current file's directory are not currently supported";
constexpr const char* kNotSet = "CARGO_MANIFEST_DIR is not set; please use Cargo to build";

// Sets (or with nullopt unsets) CARGO_MANIFEST_DIR for one test and restores it afterwards.
class ManifestDir {
 public:
  explicit ManifestDir(std::optional<std::string> value) {
    if (const char* old = getenv("CARGO_MANIFEST_DIR")) saved_ = old;
    if (value) setenv("CARGO_MANIFEST_DIR", value->c_str(), 1);
    else unsetenv("CARGO_MANIFEST_DIR");
  }
  ~ManifestDir() {
    if (saved_) setenv("CARGO_MANIFEST_DIR", saved_->c_str(), 1);
    else unsetenv("CARGO_MANIFEST_DIR");
  }

 private:
  std::optional<std::string> saved_;
};

struct Case {
  const char* path;
  std::optional<std::string> manifest_dir;
  const char* expected;  // resolved path, or the error message
  bool ok;
};

TEST(ResolvePath, Cases) {
  const Case cases[] = {
      {"./migrations", "/work/app", "/work/app/./migrations", true},
      {"./x.sql", "/work/app/", "/work/app/./x.sql", true},
      {"dir/x.sql", "/work/app", "/work/app/dir/x.sql", true},
      {"../shared/x.sql", "/work/app", "/work/app/../shared/x.sql", true},
      {"./migrations/", "/work/app", "/work/app/./migrations/", true},
      {"a//b", "/w", "/w/a//b", true},
      {"./x.sql", "", "./x.sql", true},
      {"./x.sql", "relative/dir", "relative/dir/./x.sql", true},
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
      {"./x.sql", std::string("/work/\xff"), kNotSet, false},
  };
  for (const Case& c : cases) {
    ManifestDir env(c.manifest_dir);
    Result<std::string> r = resolve_path(c.path, 7);
    SCOPED_TRACE(std::string("path \"") + c.path + "\"");
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? *r : r.error().message);
    if (c.ok) {
      EXPECT_EQ(*r, c.expected);
    } else {
      EXPECT_EQ(r.error().message, c.expected);
      EXPECT_FALSE(r.error().plain);
      EXPECT_EQ(r.error().start, 7u);
      EXPECT_EQ(r.error().end, 7u);
    }
  }
}

TEST(ResolvePath, PathBytesAreKeptAsGiven) {
  ManifestDir env(std::string("/work/app"));
  Result<std::string> r = resolve_path(std::string_view("./caf\xc3\xa9/\xff.sql"), kCallSite);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "/work/app/./caf\xc3\xa9/\xff.sql");
}

}  // namespace
}  // namespace kelp
