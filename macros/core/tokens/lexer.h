// tokens/lexer.h - Rust source text to token trees, as rustc's lexer produces them.
// Serves templates of the token builder, string contents parsed as types or paths, kelp-expand
// and the tests.
#ifndef KELP_TOKENS_LEXER_H
#define KELP_TOKENS_LEXER_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "tokens/token.h"
#include "base/result.h"

namespace kelp {

// Byte range of a token in the lexed text.
struct SourceRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// Source positions of the spans a lex handed out: span id -> byte range. Id 0, the call site,
// covers the whole text.
class SourceMap {
 public:
  SpanId add(SourceRange range) {
    ranges_.push_back(range);
    return static_cast<SpanId>(ranges_.size());  // ids start at 1; 0 is the call site
  }
  [[nodiscard]] SourceRange range(SpanId id, std::uint32_t text_size) const {
    if (id == kCallSite || id > ranges_.size()) return SourceRange{0, text_size};
    return ranges_[id - 1];
  }
  [[nodiscard]] std::size_t size() const { return ranges_.size(); }

 private:
  std::vector<SourceRange> ranges_;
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
  // When `map` is null every token gets `fixed_span`; otherwise each token gets a new span
  // recorded in `map` (a group gets one for itself, one for its opening and one for its
  // closing delimiter).
  SourceMap* map = nullptr;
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
