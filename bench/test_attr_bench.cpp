// The test attribute inside the core, from lexed tokens to output tokens: a parameterised async
// test with a ten-statement body, three fixtures and the package's migrations directory (three
// small migrations, read and hashed on every expansion as the compiler would), and the same test
// with `migrations = false` to show what the file work costs; plus the plain form.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/arena.h"
#include "entry/entry.h"
#include "tokens/lexer.h"

namespace {

using namespace kelp;

// A package root holding migrations/ with three migrations, created once and removed at exit.
class PackageRoot {
 public:
  PackageRoot() {
    char name[] = "/tmp/kelp-test-attr-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    dir_ = name;
    std::filesystem::create_directory(dir_ + "/migrations");
    write("1_create_users.sql", "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL);\n");
    write("2_create_posts.sql", "CREATE TABLE posts (id INTEGER PRIMARY KEY, user_id INTEGER, body TEXT);\n");
    write("3_index.sql", "-- no-transaction\nCREATE INDEX posts_user ON posts (user_id);\n");
    setenv("CARGO_MANIFEST_DIR", dir_.c_str(), 1);
  }
  ~PackageRoot() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

 private:
  void write(const std::string& file, const std::string& sql) {
    int fd = open((dir_ + "/migrations/" + file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (::write(fd, sql.data(), sql.size()) < 0) {}
    close(fd);
  }
  std::string dir_;
};

constexpr std::string_view kParameterised = R"(
/// Posts of a user are listed newest first.
#[ignore]
async fn lists_posts(db: Db, other: Db) -> Result<(), Error> {
    let user = db.create_user("ada").await?;
    let first = db.create_post(user.id, "first").await?;
    let second = db.create_post(user.id, "second").await?;
    let posts = db.posts_of(user.id).await?;
    assert_eq!(posts.len(), 2);
    assert_eq!(posts[0].id, second.id);
    assert_eq!(posts[1].id, first.id);
    let none = other.posts_of(user.id + 1).await?;
    assert!(none.is_empty(), "unexpected posts: {:?}", none);
    Ok(())
}
)";

constexpr std::string_view kPlain = R"(
#[should_panic(expected = "boom")]
async fn plain() -> Result<(), Error> {
    let value = compute(1, 2, 3).await?;
    assert_eq!(value, 6);
    panic!("boom")
}
)";

void run_test_attr(benchmark::State& state, std::string_view args_text, std::string_view item_text) {
  static PackageRoot root;
  Result<TokenStream> args = lex(args_text);
  Result<TokenStream> item = lex(item_text);
  if (!args.ok() || !item.ok()) {
    state.SkipWithError("input does not lex");
    return;
  }
  for (auto _ : state) {
    Result<TokenStream> out = expand_macro(MacroId::Test, *item, &*args);
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(out->size());
    clear_text_arena();
  }
}

void BM_TestAttrWithMigrations(benchmark::State& state) {
  run_test_attr(state, R"(fixtures("users", "posts"), fixtures(path = "more", scripts("extra")))", kParameterised);
}
BENCHMARK(BM_TestAttrWithMigrations)->Unit(benchmark::kMicrosecond);

void BM_TestAttrMigrationsOff(benchmark::State& state) {
  run_test_attr(state, R"(fixtures("users", "posts"), fixtures(path = "more", scripts("extra")), migrations = false)",
                kParameterised);
}
BENCHMARK(BM_TestAttrMigrationsOff)->Unit(benchmark::kMicrosecond);

void BM_TestAttrPlain(benchmark::State& state) { run_test_attr(state, "", kPlain); }
BENCHMARK(BM_TestAttrPlain)->Unit(benchmark::kMicrosecond);

}  // namespace
