// Shared by the query and process tests: scoped environment variables, and stand-ins for
// `cargo` made from the test child program (child_program.cpp).
#ifndef KELP_TESTS_SUPPORT_QUERY_TEST_UTIL_H
#define KELP_TESTS_SUPPORT_QUERY_TEST_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "temp_dir.h"

namespace kelp::testing {

// The test child program (kelp_test_child).
inline const char* child_program() { return KELP_TEST_CHILD; }

#ifdef _WIN32
inline std::wstring wide(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                              static_cast<int>(out.size()));
  out.resize(n > 0 ? n : 0);
  return out;
}
#endif

// Sets (or with nullopt unsets) environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const std::string& name, std::optional<std::string> value) { set(name, std::move(value)); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
  }
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    put(name, value);
  }

 private:
  static void put(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // Both the C runtime's copy (getenv) and the process's (GetEnvironmentVariableW).
    _wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
    SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
#else
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
#endif
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A stand-in for `cargo` in `dir`: a copy of the child program that logs each run to
// <dir>/cargo.log, then runs `ops` (child_program.cpp's operations, one a line). Returns its path.
inline std::string fake_cargo(const TempDir& dir, const std::vector<std::string>& ops,
                              const std::string& name = "cargo") {
  std::string path = dir.at(name);
  std::ofstream script(fs_path(path + ".ops"), std::ios::binary);
  script << "log=" << dir.at("cargo.log") << "\n";
  for (const std::string& op : ops) script << op << "\n";
#ifdef _WIN32
  path += ".exe";
#endif
  std::error_code error;
  std::filesystem::copy_file(fs_path(child_program()), fs_path(path), std::filesystem::copy_options::overwrite_existing,
                             error);
  EXPECT_FALSE(error) << path << ": " << error.message();
  return path;
}
// JSON string text of `text`.
inline std::string json_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += std::string("\\u00") + kHex[(c >> 4) & 0xF] + kHex[c & 0xF];
      continue;
    }
    out += c;
  }
  return out + "\"";
}
// A fake cargo printing a `cargo metadata` document whose workspace root is `root`.
inline std::string fake_cargo_printing_root(const TempDir& dir, const std::string& root) {
  return fake_cargo(dir, {"out={\"packages\":[],\"workspace_root\":" + json_quoted(root) + "}"});
}
// How many times the fake cargo of `dir` ran.
inline int cargo_runs(const TempDir& dir) {
  int runs = 0;
  std::ifstream log(fs_path(dir.at("cargo.log")), std::ios::binary);
  for (std::string line; std::getline(log, line);) ++runs;
  return runs;
}

// An offline data file's JSON text.
inline std::string data_json(const std::string& db_name, const std::string& query, const std::string& extra = "") {
  return "{\"db_name\":" + json_quoted(db_name) + ",\"query\":" + json_quoted(query) +
         ",\"describe\":{\"columns\":[]},\"hash\":\"x\"" + extra + "}";
}

}  // namespace kelp::testing

#endif
