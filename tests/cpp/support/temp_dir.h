// A fresh directory under the system's temporary directory for file-system tests, removed with
// its contents at the end; paths in and out are UTF-8, joined with the platform's separator.
#ifndef KELP_TESTS_SUPPORT_TEMP_DIR_H
#define KELP_TESTS_SUPPORT_TEMP_DIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

// Skips the rest of a test that depends on POSIX (file modes, names Windows refuses, symbolic
// links, signals, /dev), saying what it depends on.
#ifdef _WIN32
#define KELP_POSIX_ONLY(what) GTEST_SKIP() << "depends on POSIX: " << what
#else
#define KELP_POSIX_ONLY(what) static_cast<void>(what)
#endif

namespace kelp::testing {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif
inline const std::string kSep(1, kSeparator);

// A UTF-8 path as std::filesystem takes it (on Windows a plain string would be read in the
// ANSI code page), and back.
inline std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8_path(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The canonical form of an existing path, worked out apart from the core: on Windows in the
// verbatim form (\\?\C:\...) that Rust's canonicalize returns there.
inline std::string canonical_path(const std::string& path) {
  std::string out = utf8_path(std::filesystem::canonical(fs_path(path)));
#ifdef _WIN32
  if (!out.starts_with("\\\\")) out = "\\\\?\\" + out;
#endif
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty() && !error; ++attempt) {
      std::filesystem::path candidate = base / ("kelp-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, error)) path_ = utf8_path(candidate);
    }
    if (path_.empty()) ADD_FAILURE() << "no temporary directory: " << error.message();
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(fs_path(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string at(const std::string& name) const { return path_ + kSeparator + name; }

  // Each returns the new entry's path.
  std::string write(const std::string& name, const std::string& content) const {
    std::string p = at(name);
    std::ofstream out(fs_path(p), std::ios::binary | std::ios::trunc);
    out << content;
    EXPECT_TRUE(out.good()) << p;
    return p;
  }
  std::string mkdir(const std::string& name) const {
    std::string p = at(name);
    std::error_code error;
    EXPECT_TRUE(std::filesystem::create_directory(fs_path(p), error)) << p << ": " << error.message();
    return p;
  }
  // A symbolic link `name` to `target` (POSIX only: Windows grants them to administrators or in
  // developer mode; tests that make one say so with KELP_POSIX_ONLY).
  std::string symlink(const std::string& target, const std::string& name) const {
    std::string p = at(name);
    std::error_code error;
    std::filesystem::create_symlink(fs_path(target), fs_path(p), error);
    EXPECT_FALSE(error) << p << ": " << error.message();
    return p;
  }

 private:
  std::string path_;
};

}  // namespace kelp::testing

#endif
