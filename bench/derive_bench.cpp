// Derive expansion inside the core: `#[derive(FromRow)]` on a 20-field struct with a mix of
// field options and `#[derive(Type)]` on a 20-variant enum, from lexed input tokens to output
// tokens (parse and expansion), and the expansion alone on an already parsed item.
#include <benchmark/benchmark.h>

#include <string>

#include "derives/derives.h"
#include "entry/entry.h"
#include "base/arena.h"
#include "tokens/lexer.h"
#include "syntax/derive_input.h"

namespace {

using namespace kelp;

// Options are placed by index so that they meet different types: `default` on fields 3, 10 and 17,
// `rename` on 5, 12 and 19, `json` on 11 and `try_from` on 13. The closing `&'r str` field is what
// uses the struct's lifetime.
std::string twenty_field_struct() {
  std::string s = "#[kelp(rename_all = \"camelCase\")]\npub struct Account<'r> {\n";
  const char* types[] = {"i64", "String", "Option<String>", "bool", "f64"};
  for (int i = 0; i < 20; ++i) {
    if (i % 7 == 3) s += "    #[kelp(default)]\n";
    if (i % 7 == 5) s += "    #[kelp(rename = \"col_" + std::to_string(i) + "\")]\n";
    if (i == 11) s += "    #[kelp(json)]\n";
    if (i == 13) s += "    #[kelp(try_from = \"i64\")]\n";
    // Field 13 leaves the type cycle: 13 % 5 = 3 would make it a bool, but `try_from = "i64"`
    // needs a type that i64 converts to, such as u32.
    s += "    pub field_number_" + std::to_string(i) + ": " + (i == 13 ? "u32" : types[i % 5]) + ",\n";
  }
  s += "    pub name: &'r str,\n}\n";
  return s;
}

std::string twenty_variant_enum() {
  std::string s = "#[repr(i32)]\n#[derive(Debug, Clone, Copy)]\npub enum Status {\n";
  // Explicit discriminants with gaps: 0, 3, 6 and so on up to 57, within the range of the
  // `repr(i32)`.
  for (int i = 0; i < 20; ++i) s += "    Variant" + std::to_string(i) + " = " + std::to_string(i * 3) + ",\n";
  s += "}\n";
  return s;
}

struct Input {
  std::string text;
  TokenStream tokens;
  // Lexes the member, because `t` has been moved from by then. A text that does not lex leaves
  // `tokens` empty.
  explicit Input(std::string t) : text(std::move(t)) {
    Result<TokenStream> lexed = lex(text);
    if (lexed.ok()) tokens = std::move(lexed).value();
  }
};

void run_entry(benchmark::State& state, MacroId id, const std::string& source) {
  Input input(source);
  for (auto _ : state) {
    Result<TokenStream> out = expand_macro(id, input.tokens, nullptr);
    // SkipWithError only marks the run as failed; the loop has to be left by hand.
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(out->size());
    // Must follow the last use of `out`, whose tokens may point at arena texts. Without it the
    // texts of all iterations would pile up.
    clear_text_arena();
  }
}

void run_expander(benchmark::State& state, Result<TokenStream> (*expander)(const syntax::DeriveInput&),
                  const std::string& source) {
  Input input(source);
  // Parsed once, outside the timing; the expander takes the item by const reference, so one item
  // serves all iterations.
  Result<syntax::DeriveInput> item = syntax::parse_derive_input(input.tokens);
  if (!item.ok()) {
    state.SkipWithError(item.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    Result<TokenStream> out = expander(*item);
    benchmark::DoNotOptimize(out.ok());
    clear_text_arena();
  }
}

void BM_FromRow20Fields(benchmark::State& state) { run_entry(state, MacroId::FromRow, twenty_field_struct()); }
void BM_Type20Variants(benchmark::State& state) { run_entry(state, MacroId::Type, twenty_variant_enum()); }
void BM_FromRow20FieldsExpandOnly(benchmark::State& state) {
  run_expander(state, expand_derive_from_row, twenty_field_struct());
}
void BM_Type20VariantsExpandOnly(benchmark::State& state) {
  run_expander(state, expand_derive_type_encode_decode, twenty_variant_enum());
}

BENCHMARK(BM_FromRow20Fields)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Type20Variants)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromRow20FieldsExpandOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Type20VariantsExpandOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
