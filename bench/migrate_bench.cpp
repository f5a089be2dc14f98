// Scanning a migrations directory of 1,000 files of 10 KiB, next to `sha384sum` over the same
// files, plus raw SHA-384 throughput.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "migrate/source.h"
#include "base/sha2.h"

namespace {

// Also the number of results BM_ResolveBlocking expects, so a fixture file that could not be
// created shows up there as a failed scan.
constexpr int kMigrations = 1000;
constexpr std::size_t kFileSize = 10 * 1024;

// Text of exactly kFileSize bytes. The seed makes each file's content different, and the length so
// far, used as the row label, makes the rows differ.
std::string sample_sql(int seed) {
  std::string sql;
  sql.reserve(kFileSize);
  while (sql.size() < kFileSize)
    sql += "INSERT INTO events (id, payload) VALUES (" + std::to_string(seed) + ", 'row " +
           std::to_string(sql.size()) + "');\n";
  // The last row usually overshoots and is cut here, possibly in mid-statement; the text is only
  // read and hashed, not run as SQL.
  sql.resize(kFileSize);
  return sql;
}

// The fixture directory, created on first use and removed at exit.
class MigrationsFixture {
 public:
  MigrationsFixture() {
    // A writable array, because mkdtemp replaces the X's in place. If it fails, `dir_` stays empty
    // and the destructor removes nothing.
    char name[] = "/tmp/kelp-migrate-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    dir_ = name;
    for (int i = 1; i <= kMigrations; ++i) {
      std::string path = dir_ + "/" + std::to_string(i) + "_migration_" + std::to_string(i) + ".sql";
      std::string sql = sample_sql(i);
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) continue;
      if (write(fd, sql.data(), sql.size()) < 0) {}
      close(fd);
    }
  }
  ~MigrationsFixture() {
    // With an error_code, remove_all reports a failed removal there and does not throw from the
    // destructor.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  [[nodiscard]] const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

const std::string& fixture_dir() {
  // Created when a benchmark first asks for it, so running BM_Sha384 alone writes no files.
  static MigrationsFixture fixture;
  return fixture.dir();
}

void BM_ResolveBlocking(benchmark::State& state) {
  const std::string& dir = fixture_dir();
  for (auto _ : state) {
    kelp::ResolveResult r = kelp::resolve_blocking(dir);
    if (!r.ok() || r.value().size() != kMigrations) {
      state.SkipWithError("scan failed");
      break;
    }
    benchmark::DoNotOptimize(r.value().data());
  }
  state.SetBytesProcessed(state.iterations() * kMigrations * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_ResolveBlocking)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha384sumCommand(benchmark::State& state) {
  const std::string command = "sha384sum " + fixture_dir() + "/*.sql > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sha384sum failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kMigrations * static_cast<std::int64_t>(kFileSize));
}
// Wall time is needed here: the hashing happens in a child process, which this process's CPU time
// leaves out. The figure includes starting the shell and expanding the `*.sql` pattern.
BENCHMARK(BM_Sha384sumCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha384(benchmark::State& state) {
  // One file's worth of data already in memory, so no file access is measured.
  const std::string data = sample_sql(1);
  for (auto _ : state) benchmark::DoNotOptimize(kelp::sha384(data));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Sha384);

}  // namespace
