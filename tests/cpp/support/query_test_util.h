// Shared by the query tests: scoped environment variables.
#ifndef KELP_TESTS_SUPPORT_QUERY_TEST_UTIL_H
#define KELP_TESTS_SUPPORT_QUERY_TEST_UTIL_H

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace kelp::testing {

// Sets (or with nullopt unsets) environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const std::string& name, std::optional<std::string> value) { set(name, std::move(value)); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A stand-in for `cargo` in `dir`: a script that logs each run to <dir>/cargo.log, then runs `body`.
inline std::string fake_cargo(const TempDir& dir, const std::string& body, const std::string& name = "cargo") {
  std::string path = dir.write(name, "#!/bin/sh\necho \"$PWD $*\" >> '" + dir.at("cargo.log") + "'\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}
// A fake cargo printing a `cargo metadata` document whose workspace root is `root`.
inline std::string fake_cargo_printing_root(const TempDir& dir, const std::string& root) {
  return fake_cargo(dir, "printf '%s' '{\"packages\":[],\"workspace_root\":\"" + root + "\"}'");
}
// How many times the fake cargo of `dir` ran.
inline int cargo_runs(const TempDir& dir) {
  int runs = 0;
  if (FILE* f = fopen(dir.at("cargo.log").c_str(), "r")) {
    for (int c; (c = fgetc(f)) != EOF;) runs += c == '\n';
    fclose(f);
  }
  return runs;
}

// An offline data file's JSON text.
inline std::string data_json(const std::string& db_name, const std::string& query, const std::string& extra = "") {
  auto quoted = [](const std::string& t) {
    std::string out = "\"";
    for (char c : t) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') { out += "\\n"; continue; }
      out += c;
    }
    return out + "\"";
  };
  return "{\"db_name\":" + quoted(db_name) + ",\"query\":" + quoted(query) +
         ",\"describe\":{\"columns\":[]},\"hash\":\"x\"" + extra + "}";
}

}  // namespace kelp::testing

#endif
