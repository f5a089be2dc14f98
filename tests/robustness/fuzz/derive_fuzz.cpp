// tests/robustness/fuzz/derive_fuzz.cpp - the four derive entry operations on arbitrary token streams. The
// first byte picks how the rest is placed: as the whole item, or inside a container attribute,
// a field attribute, a variant list, a field list or a generics list of a fixed item, so that
// the expanders are reached often; bit 7 turns `$( ... )` into invisible groups. Every
// expansion must end in tokens or one error; outputs are well formed, spans are known, output
// tokens are printable and lex again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../../cpp/support/token_structure.h"
#include "../../cpp/support/syntax_test_support.h"
#include "entry/entry.h"
#include "token_print.h"
#include "base/arena.h"
#include "source_map.h"
#include "tokens/lexer.h"

using namespace kelp;

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

// Groups match their GroupEnds; every other token is one entry with text, punctuation one char.
bool well_formed(const Token* b, const Token* e) {
  return testing::well_formed(b, e, [](const Token& t) {
    return t.skip == 1 && !t.text.empty() && (t.kind != TokenKind::Punct || t.text.size() == 1);
  });
}

// The item text for a mode; `%` stands for the fuzzer's bytes.
constexpr std::string_view kFrames[] = {
    "%",
    "#[kelp(%)] struct S { a: i32, b: Option<String> }",
    "#[kelp(%)] #[repr(i32)] enum E { A = 1, B = 2 }",
    "#[kelp(%)] enum E { A, B }",
    "#[kelp(%)] struct W(f64);",
    "struct S { #[kelp(%)] a: i32, #[kelp(json)] b: Vec<u8> }",
    "#[kelp(rename_all = \"snake_case\")] enum E { A, #[kelp(%)] B }",
    "#[repr(%)] enum E { A, B }",
    "enum E { % }",
    "#[repr(u8)] enum E { % }",
    "struct S { % }",
    "struct S(%);",
    "#[kelp(transparent)] struct S<%>(T) where T: Clone;",
    "struct S<%> { a: &'a T }",
    "#[kelp(default)] struct S<'r, T> where % { a: T }",
};

void check_output(const TokenStream& out, const SourceMap& map) {
  const Token* b = out.tokens().data();
  require(well_formed(b, b + out.size()));
  for (const Token& t : out.tokens()) require(t.span <= map.size() && t.span_open <= map.size());
  std::string printed = print_tokens(out);
  LexOptions options;
  Result<TokenStream> again = lex(printed, options);
  require(again.ok());
}

void run(const TokenStream& input, const SourceMap& map) {
  for (MacroId id : {MacroId::Encode, MacroId::Decode, MacroId::Type, MacroId::FromRow}) {
    Result<TokenStream> r = expand_macro(id, input, nullptr);
    if (r.ok()) {
      check_output(*r, map);
    } else {
      const Error& e = r.error();
      require(!e.plain && !e.message.empty());
      require(e.start <= map.size() && e.end <= map.size());
    }
    // The compile-error form is well formed too.
    check_output(run_macro(id, input, nullptr), map);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view frame = kFrames[(mode & 0x7f) % std::size(kFrames)];
  std::size_t hole = frame.find('%');
  // An exactly sized copy, so that reads past the end are caught.
  std::string text;
  text.reserve(frame.size() + bytes.size());
  text.append(frame.substr(0, hole)).append(bytes).append(frame.substr(hole + 1));
  SourceMap map;
  LexOptions options;
  options.map = &map;
  Result<TokenStream> lexed = lex(text, options);
  if (lexed.ok()) {
    if (mode & 0x80) {
      TokenStream invisible;
      testing::copy_invisible(lexed->tokens().data(), lexed->tokens().data() + lexed->size(), invisible);
      run(invisible, map);
    } else {
      run(*lexed, map);
    }
  }
  clear_text_arena();
  return 0;
}
