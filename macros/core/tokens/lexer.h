// tokens/lexer.h - Rust source text to token trees, as rustc's lexer produces them.
// Serves templates of the token builder, string contents parsed as types or paths, kelp-expand
// and the tests.
#ifndef KELP_TOKENS_LEXER_H
#define KELP_TOKENS_LEXER_H

#include <cstdint>
#include <string_view>

#include "tokens/token.h"
#include "base/result.h"

namespace kelp {

// Byte range of a token in the lexed text.
struct SourceRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// Receives the byte range of every token when a lex gives each token a span of its own (tools
// and tests map the spans back to source positions with it).
class SpanRecorder {
 public:
  virtual SpanId record(SourceRange range) = 0;

 protected:
  ~SpanRecorder() = default;
};

enum class PunctSpacing : std::uint8_t {
  // rustc: a punctuation character is joint when the next character is punctuation.
  Source,
  // Token-builder templates: joint only inside a multi-character operator (`::`, `->`, `=>`,
  // `..`, `==`, `>>`, ...); every lone punctuation character is alone.
  Template,
};

struct LexOptions {
  PunctSpacing spacing = PunctSpacing::Source;
  // When `map` is null every token gets `fixed_span`; otherwise each token gets the span that
  // `map` returns for its range (a group gets one for itself, one for its opening and one for
  // its closing delimiter).
  SpanRecorder* map = nullptr;
  SpanId fixed_span = kCallSite;
};

// Lexes `source` into a token stream whose texts view `source` (doc-comment literals are kept
// in the text arena). Malformed text gives an error with its message and position.
// Follows rustc (edition 2021) as a procedural macro sees tokens: lifetimes are a joint `'`
// and an identifier, `///` and `/** */` comments become `#[doc = r"..."]` (`#!` for inner),
// literal escapes are checked, identifiers are XID text (not NFC-normalised), a leading
// shebang line is skipped. One linear pass; nesting depth costs no stack.
Result<TokenStream> lex(std::string_view source, const LexOptions& options = {});

}  // namespace kelp

#endif
