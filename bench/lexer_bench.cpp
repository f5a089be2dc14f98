// Lexer speed on a ~10,000-token Rust text: time per token, with and without a source map.
#include <benchmark/benchmark.h>

#include <string>

#include "base/arena.h"
#include "source_map.h"
#include "tokens/lexer.h"

namespace {

// Ordinary derive input: attributes, doc comments, generics, lifetimes, literals, paths.
constexpr const char* kSnippet = R"rust(
/// A user of the service, as stored.
#[derive(Debug, Clone, kelp::FromRow)]
#[kelp(rename_all = "camelCase")]
pub struct User<'a, T: Clone + 'a> where T: Default {
    pub id: i64,
    #[kelp(rename = "user_name", default)]
    pub name: &'a str,
    /* the address, if known */
    pub address: Option<::std::string::String>,
    pub tags: Vec<Vec<u8>>,
    pub data: T,
}

impl<'a, T: Clone + Default> User<'a, T> {
    pub fn score(&self, x: f64) -> Result<u32, Box<dyn std::error::Error>> {
        let limit = 0x7F_u8 as u32 + 1_000;
        if x >= 1.5e3 && self.id != -1 { return Ok(limit << 2); }
        let s = r#"raw "text" here"#;
        match self.name.len() { 0..=9 => Ok(b'x' as u32), _ => Err(format!("bad {}: {:?}", s, '\u{1F600}').into()) }
    }
}
)rust";

// Repeats the snippet until the text holds at least 10,000 tokens and stores the real count, a
// multiple of the snippet's own. With 300 tokens a snippet, for example, it would take 34 copies
// and report 10,200. The snippet starts and ends with a newline, so tokens of neighbouring copies
// cannot run together.
std::string make_text(std::size_t* tokens) {
  auto one = kelp::lex(kSnippet);
  // Falls back to 1 if the snippet does not lex, so that the loop below still ends.
  const std::size_t per = one.ok() ? one->size() : 1;
  std::string text;
  std::size_t n = 0;
  while (n < 10000) {
    text += kSnippet;
    n += per;
  }
  *tokens = n;
  return text;
}

void BM_LexSource(benchmark::State& state) {
  std::size_t tokens = 0;
  const std::string text = make_text(&tokens);
  for (auto _ : state) {
    auto r = kelp::lex(text);
    benchmark::DoNotOptimize(r);
    // Empties the arena before the next iteration, so that memory use does not grow with the
    // iteration count.
    kelp::clear_text_arena();
  }
  state.counters["tokens"] = static_cast<double>(tokens);
  // The rate flag multiplies by the iterations and divides by the elapsed time; kInvert turns
  // tokens per second into seconds per token. 10,000 tokens in 1 ms per iteration come out as 100
  // ns.
  state.counters["time_per_token"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LexSource);

void BM_LexWithSourceMap(benchmark::State& state) {
  std::size_t tokens = 0;
  const std::string text = make_text(&tokens);
  for (auto _ : state) {
    // A new map each time, so entries of earlier iterations cannot add up; building and destroying
    // it is part of the measured time.
    kelp::SourceMap map;
    kelp::LexOptions options;
    options.map = &map;
    auto r = kelp::lex(text, options);
    benchmark::DoNotOptimize(r);
    kelp::clear_text_arena();
  }
  state.counters["time_per_token"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_LexWithSourceMap);

void BM_LexTemplate(benchmark::State& state) {
  std::size_t tokens = 0;
  const std::string text = make_text(&tokens);
  // Holds no per-iteration state, unlike the options with a source map, so it is set up once
  // outside the timing.
  kelp::LexOptions options;
  options.spacing = kelp::PunctSpacing::Template;
  for (auto _ : state) {
    auto r = kelp::lex(text, options);
    benchmark::DoNotOptimize(r);
    kelp::clear_text_arena();
  }
  state.counters["time_per_token"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_LexTemplate);

// 10,000 nested groups: the pass stays flat and linear.
void BM_LexDeepNesting(benchmark::State& state) {
  // All the opening parentheses come first, so the nesting reaches its full depth of 10,000 before
  // the first one closes.
  std::string text(10000, '(');
  text.append(10000, ')');
  for (auto _ : state) {
    auto r = kelp::lex(text);
    benchmark::DoNotOptimize(r);
  }
  // 20,000 counts each delimiter as one token: 10,000 opening and 10,000 closing.
  state.counters["time_per_token"] =
      benchmark::Counter(20000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LexDeepNesting);

}  // namespace
