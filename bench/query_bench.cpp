// Query expansion inside the core, from lexed input tokens to the answer: warm (settings and
// data file cached, the common case in a crate with many queries), and the first expansion for
// a package root (the .env scan and data lookup; then also `cargo metadata`, here a stand-in
// script, when the data is only in the workspace root).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "entry/entry.h"
#include "query/data.h"
#include "base/arena.h"
#include "tokens/lexer.h"

namespace {

using namespace kelp;

const char* kInput = R"(record = Account, source = "SELECT id, name, email FROM accounts WHERE id = $1 AND active", args = [id])";
const char* kSql = "SELECT id, name, email FROM accounts WHERE id = $1 AND active";

void write_file(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

std::string data_json(const std::string& sql) {
  return "{\"db_name\":\"PostgreSQL\",\"query\":\"" + sql +
         "\",\"describe\":{\"columns\":[{\"ordinal\":0,\"name\":\"id\",\"type_info\":\"Int8\"},{\"ordinal\":1,"
         "\"name\":\"name\",\"type_info\":\"Text\"},{\"ordinal\":2,\"name\":\"email\",\"type_info\":\"Text\"}],"
         "\"parameters\":{\"Left\":[\"Int8\"]},\"nullable\":[false,false,true]},\"hash\":\"\"}";
}

// A scratch tree under /tmp, removed at the end.
struct Scratch {
  std::string root;
  Scratch() {
    char name[] = "/tmp/kelp-query-bench-XXXXXX";
    root = mkdtemp(name) ? name : "/tmp";
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // A package root with an empty .env and, if `with_data`, the query's data in its .kelp.
  std::string package(int n, bool with_data) const {
    std::string dir = root + "/pkg" + std::to_string(n);
    ::mkdir(dir.c_str(), 0755);
    write_file(dir + "/.env", "");
    if (with_data) {
      ::mkdir((dir + "/.kelp").c_str(), 0755);
      write_file(dir + "/.kelp/" + query::data_file_name(kSql), data_json(kSql));
    }
    return dir;
  }
};

TokenStream input_tokens() {
  Result<TokenStream> ts = lex(kInput);
  return ts.ok() ? std::move(ts).value() : TokenStream();
}

void BM_QueryWarm(benchmark::State& state) {
  Scratch scratch;
  setenv("CARGO_MANIFEST_DIR", scratch.package(0, true).c_str(), 1);
  TokenStream input = input_tokens();
  for (auto _ : state) {
    TokenStream out = run_macro(MacroId::ExpandQuery, input, nullptr);
    benchmark::DoNotOptimize(out);
    clear_text_arena();
  }
}
BENCHMARK(BM_QueryWarm)->Unit(benchmark::kMicrosecond);

// The first expansion of a package root: settings computed, the data file found in the
// package's .kelp, read and parsed.
void BM_QueryFirstInPackage(benchmark::State& state) {
  Scratch scratch;
  TokenStream input = input_tokens();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setenv("CARGO_MANIFEST_DIR", scratch.package(++n, true).c_str(), 1);
    state.ResumeTiming();
    TokenStream out = run_macro(MacroId::ExpandQuery, input, nullptr);
    benchmark::DoNotOptimize(out);
    clear_text_arena();
  }
}
BENCHMARK(BM_QueryFirstInPackage)->Unit(benchmark::kMicrosecond);

// As above, but the data is in the workspace root: `cargo metadata` (a stand-in shell script
// printing the document) runs once for the package.
void BM_QueryFirstWithCargoMetadata(benchmark::State& state) {
  Scratch scratch;
  std::string workspace = scratch.package(0, true);
  std::string cargo = scratch.root + "/cargo";
  write_file(cargo, "#!/bin/sh\nprintf '{\"workspace_root\":\"" + workspace + "\"}'\n");
  ::chmod(cargo.c_str(), 0755);
  setenv("CARGO", cargo.c_str(), 1);
  TokenStream input = input_tokens();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setenv("CARGO_MANIFEST_DIR", scratch.package(++n, false).c_str(), 1);
    state.ResumeTiming();
    TokenStream out = run_macro(MacroId::ExpandQuery, input, nullptr);
    benchmark::DoNotOptimize(out);
    clear_text_arena();
  }
}
BENCHMARK(BM_QueryFirstWithCargoMetadata)->Unit(benchmark::kMicrosecond);

}  // namespace
