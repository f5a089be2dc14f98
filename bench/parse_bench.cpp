// bench/parse_bench.cpp - parsing a derive input (a 20-field struct with generics and attributes)
// and a function item, from tokens already lexed.
#include <benchmark/benchmark.h>

#include <string>

#include "tokens/lexer.h"
#include "syntax/derive_input.h"
#include "syntax/item_fn.h"

namespace {

// Four kinds of field take turns, five of each. Field 0 has a doc comment and `rename = "f0"`,
// field 1 a `default` and restricted visibility, field 2 a nested `json(nullable)` and a type
// ending in `>>`, field 3 a `try_from` and an array. Between them the types use all three generic
// parameters: 'a, T and N.
std::string twenty_field_struct() {
  std::string s =
      "/// A row of the users table.\n#[derive(Debug, Clone, kelp::FromRow)]\n#[kelp(rename_all = \"camelCase\")]\n"
      "pub struct User<'a, T: Clone + Send = u8, const N: usize = 4> where T: ::std::fmt::Debug + 'a {\n";
  for (int i = 0; i < 20; ++i) {
    std::string n = std::to_string(i);
    switch (i % 4) {
      case 0: s += "  /// Field " + n + ".\n  #[kelp(rename = \"f" + n + "\")]\n  pub f" + n + ": i64,\n"; break;
      case 1: s += "  #[kelp(default)]\n  pub(crate) f" + n + ": Option<&'a str>,\n"; break;
      case 2: s += "  #[kelp(json(nullable))]\n  f" + n + ": ::std::collections::HashMap<String, Vec<T>>,\n"; break;
      default: s += "  #[kelp(try_from = \"i64\")]\n  f" + n + ": [u8; N],\n"; break;
    }
  }
  return s + "}\n";
}

void BM_ParseDeriveInput20Fields(benchmark::State& state) {
  std::string text = twenty_field_struct();
  kelp::Result<kelp::TokenStream> ts = kelp::lex(text);
  // Without tokens there is nothing to parse, and `*ts` below needs a successful result.
  if (!ts.ok()) {
    state.SkipWithError("lex failed");
    return;
  }
  for (auto _ : state) {
    // The parsed item is built and destroyed within each iteration, so both costs are in the time.
    kelp::Result<kelp::syntax::DeriveInput> d = kelp::syntax::parse_derive_input(*ts);
    benchmark::DoNotOptimize(d);
  }
  // A plain count, not a rate: divide the reported time by it to get the time per token.
  state.counters["tokens"] = static_cast<double>(ts->size());
}
BENCHMARK(BM_ParseDeriveInput20Fields);

void BM_ParseItemFn(benchmark::State& state) {
  // Covers what a struct cannot: an attribute on a parameter, a tuple pattern as a parameter, a
  // return type, and a body with nested groups, macro calls, a loop and a match.
  std::string text =
      "#[kelp::test(fixtures(\"users\"))]\nasync fn finds_users(pool: PgPool, #[allow(x)] (a, b): (u8, u8)) "
      "-> Result<(), Error> {\n  let rows = query!(\"select 1\").fetch_all(&pool).await?;\n"
      "  for (i, row) in rows.iter().enumerate() { if row.id > 3 && i % 2 == 0 { continue; } }\n"
      "  match rows.len() { 0 => return Ok(()), n @ 1..=9 => println!(\"{n}\"), _ => {} }\n"
      "  let total: i64 = rows.iter().map(|r| r.id as i64).sum();\n  assert_eq!(total, 6);\n  Ok(())\n}\n";
  kelp::Result<kelp::TokenStream> ts = kelp::lex(text);
  if (!ts.ok()) {
    state.SkipWithError("lex failed");
    return;
  }
  for (auto _ : state) {
    kelp::Result<kelp::syntax::ItemFn> f = kelp::syntax::parse_item_fn(*ts);
    benchmark::DoNotOptimize(f);
  }
  state.counters["tokens"] = static_cast<double>(ts->size());
}
BENCHMARK(BM_ParseItemFn);

}  // namespace
