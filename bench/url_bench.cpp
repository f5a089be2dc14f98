// URL parsing speed: a database URL (the query macros parse DATABASE_URL), a special URL whose
// host goes through domain-to-ASCII and IPv4 detection, and a relative reference against a base.
#include <benchmark/benchmark.h>

#include "url/url.h"

namespace {

void parse_one(benchmark::State& state, const char* input, const char* base_text) {
  auto base = base_text ? kelp::url::parse(base_text) : kelp::url::parse("x:");
  const kelp::url::Url* base_url = base_text ? &*base : nullptr;
  for (auto _ : state) {
    auto url = kelp::url::parse(input, base_url);
    benchmark::DoNotOptimize(url);
  }
}

void BM_DatabaseUrl(benchmark::State& state) {
  parse_one(state, "postgres://user:pw@db.example.com:5432/app?sslmode=require", nullptr);
}
void BM_HttpsUrl(benchmark::State& state) {
  parse_one(state, "https://User@WWW.Example.COM:8443/a/./b/../c/%7Euser?q=1#frag", nullptr);
}
void BM_RelativeUrl(benchmark::State& state) {
  parse_one(state, "../other/file.sql?x=1", "https://db.example.com/dir/sub/index.html");
}

BENCHMARK(BM_DatabaseUrl);
BENCHMARK(BM_HttpsUrl);
BENCHMARK(BM_RelativeUrl);

}  // namespace
