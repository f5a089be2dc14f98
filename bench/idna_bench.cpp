// Domain to ASCII: an ASCII host (the fast path), an `xn--` host, and hosts in Latin, Japanese
// and Arabic script that take the whole road (mapping, NFC, checks, Punycode).
#include <benchmark/benchmark.h>

#include <string>

#include "url/idna.h"

namespace {

void run(benchmark::State& state, const char* domain) {
  for (auto _ : state) {
    auto ascii = kelp::idna::domain_to_ascii(domain);
    benchmark::DoNotOptimize(ascii);
  }
}

void BM_Ascii(benchmark::State& s) { run(s, "db.example.com"); }
void BM_AsciiUpperCase(benchmark::State& s) { run(s, "DB.Example.COM"); }
void BM_AceLabel(benchmark::State& s) { run(s, "db.xn--bcher-kva.example"); }
void BM_Latin(benchmark::State& s) { run(s, "db.b\xC3\xBC" "cher.example"); }
void BM_Japanese(benchmark::State& s) { run(s, "\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"); }
void BM_Arabic(benchmark::State& s) {
  run(s, "\xD9\x85\xD8\xAB\xD8\xA7\xD9\x84.\xD8\xA5\xD8\xAE\xD8\xAA\xD8\xA8\xD8\xA7\xD8\xB1");
}

BENCHMARK(BM_Ascii);
BENCHMARK(BM_AsciiUpperCase);
BENCHMARK(BM_AceLabel);
BENCHMARK(BM_Latin);
BENCHMARK(BM_Japanese);
BENCHMARK(BM_Arabic);

}  // namespace
