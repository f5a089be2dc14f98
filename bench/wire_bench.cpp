// The C++ side of one macro call's round trip: decoding 10,000 input tokens and encoding
// 10,000 output tokens.
#include <benchmark/benchmark.h>

#include <string>

#include "host/wire.h"

namespace {

// Each round adds one brace group with seven tokens inside and uses ten span ids: 1 and 2 to open
// the first group, 3 to 9 for its tokens, 10 to close it. The size is tested only between rounds,
// so the stream ends with a closed group.
kelp::TokenStream ten_thousand_tokens() {
  kelp::TokenStream ts;
  kelp::SpanId span = 1;
  while (ts.size() < 10000) {
    std::size_t g = ts.open_group(kelp::Delimiter::Brace, span, span + 1);
    span += 2;
    ts.push_ident("field_name", span++);
    ts.push_punct(':', kelp::Spacing::Alone, span++);
    ts.push_ident("Option", span++);
    ts.push_punct('<', kelp::Spacing::Alone, span++);
    ts.push_literal("\"a string literal\"", span++);
    ts.push_punct('>', kelp::Spacing::Alone, span++);
    ts.push_punct(',', kelp::Spacing::Alone, span++);
    ts.close_group(g, span++);
  }
  return ts;
}

void BM_WireRoundTrip10k(benchmark::State& state) {
  kelp::TokenStream ts = ten_thousand_tokens();
  std::string input;
  kelp::encode_tokens(ts, input);
  for (auto _ : state) {
    kelp::Result<kelp::TokenStream> decoded = kelp::decode_tokens(input);
    // Starts empty in each iteration, so growing the output buffer is measured too.
    std::string output;
    kelp::encode_tokens(*decoded, output);
    benchmark::DoNotOptimize(output.data());
  }
  // One item is a token both decoded and encoded.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(ts.size()));
}
BENCHMARK(BM_WireRoundTrip10k);

}  // namespace
