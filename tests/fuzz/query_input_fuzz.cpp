// Fuzzes the query macro's input grammar: any bytes are lexed into tokens (as rustc would hand
// them over, with `$(...)` turned into invisible groups half of the time) and parsed; the answer
// is a value or an error, never a crash. File sources resolve against an empty package root.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "query/input.h"
#include "base/arena.h"
#include "tokens/lexer.h"

namespace {

void copy_invisible(const kelp::Token* b, const kelp::Token* e, kelp::TokenStream& out) {
  for (const kelp::Token* p = b; p < e;) {
    bool marker = p->is_punct('$') && p + 1 < e && (p + 1)->is_group(kelp::Delimiter::Parenthesis);
    const kelp::Token* g = marker ? p + 1 : p;
    if (g->kind == kelp::TokenKind::Group) {
      std::size_t h = out.open_group(marker ? kelp::Delimiter::None : g->delimiter, g->span);
      copy_invisible(g + 1, g + g->skip - 1, out);
      out.close_group(h);
      p = g + g->skip;
    } else {
      out.append(p, p + 1);
      ++p;
    }
  }
}

}  // namespace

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
    kelp::TokenStream input;
    if (invisible) copy_invisible(tokens->tokens().begin(), tokens->tokens().end(), input);
    else input = std::move(tokens).value();
    kelp::Result<kelp::query::QueryMacroInput> parsed = kelp::query::parse_query_input(input);
    (void)parsed;
  }
  kelp::clear_text_arena();
  return 0;
}
