// Reading a 100 KB offline query data file (a wide `describe`, a long query text), as a
// document and as a plain value.
#include <benchmark/benchmark.h>

#include <string>

#include "json/documents.h"

namespace {

// Grows the query and the column list together until their sizes add up to `size`. The nullable
// list and the frame around them are not counted, so the result is somewhat longer than asked.
// Column 0 gets no separator before it, and every third column from 0 on is `null` in the nullable
// list, the others `false`.
std::string offline_document(std::size_t size) {
  std::string query = "SELECT ";
  std::string columns;
  std::string nullable;
  for (int i = 0; columns.size() + query.size() < size; ++i) {
    const std::string name = "column_" + std::to_string(i);
    query += (i ? ", " : "") + name;
    columns += std::string(i ? ",\n" : "") + "      {\n        \"ordinal\": " + std::to_string(i) + ",\n        \"name\": \"" +
               name + "\",\n        \"type_info\": {\"Custom\": {\"name\": \"t\\u00e9xt\", \"kind\": \"Simple\"}}\n      }";
    nullable += std::string(i ? ", " : "") + (i % 3 ? "false" : "null");
  }
  query += " FROM \\\"events\\\" WHERE id = $1 AND score > 1.5e3";
  return "{\n  \"db_name\": \"PostgreSQL\",\n  \"query\": \"" + query + "\",\n  \"describe\": {\n    \"columns\": [\n" + columns +
         "\n    ],\n    \"parameters\": {\"Left\": [\"Int8\"]},\n    \"nullable\": [" + nullable +
         "]\n  },\n  \"hash\": \"9d8b1c5e0f7a6b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c\"\n}\n";
}

const std::string& document() {
  // Built on the first call and then shared, so both benchmarks read the same bytes.
  static const std::string text = offline_document(100 * 1024);
  return text;
}

void BM_ReadOfflineQueryData(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto doc = kelp::json::read_offline_query_data(text);
    if (!doc.ok()) state.SkipWithError(doc.error().message.c_str());
    benchmark::DoNotOptimize(doc);
  }
  // Total bytes over all iterations, from which the library derives bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadOfflineQueryData)->Unit(benchmark::kMicrosecond);

void BM_ParseValue(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto value = kelp::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseValue)->Unit(benchmark::kMicrosecond);

}  // namespace
