// Fuzzes the query macro's input grammar: any bytes are lexed into tokens (as rustc would hand
// them over, with `$(...)` turned into invisible groups half of the time) and parsed; the answer
// is a value or an error, never a crash. File sources resolve against an empty package root.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../../cpp/support/syntax_test_support.h"
#include "query/input.h"
#include "base/arena.h"
#include "tokens/lexer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("CARGO_MANIFEST_DIR", "/nonexistent-kelp-fuzz-root", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool invisible = data[0] & 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  kelp::Result<kelp::TokenStream> tokens = kelp::lex(text);
  if (tokens.ok()) {
    kelp::TokenStream input = invisible ? kelp::testing::invisible(*tokens) : std::move(tokens).value();
    kelp::Result<kelp::query::QueryMacroInput> parsed = kelp::query::parse_query_input(input);
    (void)parsed;
  }
  kelp::clear_text_arena();
  return 0;
}
