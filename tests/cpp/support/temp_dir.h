// A fresh directory under /tmp for file-system tests, removed with its contents at the end.
#ifndef KELP_TESTS_SUPPORT_TEMP_DIR_H
#define KELP_TESTS_SUPPORT_TEMP_DIR_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kelp::testing {

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/kelp-test-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
    else ADD_FAILURE() << "mkdtemp failed";
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string at(const std::string& name) const { return path_ + "/" + name; }

  // Each returns the new entry's path.
  std::string write(const std::string& name, const std::string& content) const {
    std::string p = at(name);
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << p;
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
      close(fd);
    }
    return p;
  }
  std::string mkdir(const std::string& name) const {
    std::string p = at(name);
    EXPECT_EQ(::mkdir(p.c_str(), 0755), 0) << p;
    return p;
  }
  std::string symlink(const std::string& target, const std::string& name) const {
    std::string p = at(name);
    EXPECT_EQ(::symlink(target.c_str(), p.c_str()), 0) << p;
    return p;
  }

 private:
  std::string path_;
};

}  // namespace kelp::testing

#endif
