// syntax/literals.h - string and boolean literals, and a string literal's content parsed as Rust
// code whose every token carries the literal's span.
#ifndef KELP_SYNTAX_LITERALS_H
#define KELP_SYNTAX_LITERALS_H

#include <string>

#include "base/optional.h"
#include "syntax/cursor.h"

namespace kelp::syntax {

// A string literal ("..." or r"..."): its token, value with escapes resolved, and span.
struct LitStr {
  const Token* token = nullptr;
  std::string value;
  SpanId span = kCallSite;
};

// A boolean literal `true` or `false`.
struct LitBool {
  const Token* token = nullptr;
  bool value = false;
};

// The value of a string-literal token, or nothing for any other token.
Optional<LitStr> lit_str_of(const Token& t);
// "expected string literal" unless the next token is one.
Result<LitStr> parse_lit_str(ParseStream& s);
// "expected boolean literal" unless the next token is `true` or `false`.
Result<LitBool> parse_lit_bool(ParseStream& s);

// The literal's content as exactly one type / one path (type-style arguments allowed), every
// token at the literal's span. Errors, end of input included, are anchored at the literal.
Result<TokenStream> parse_lit_str_as_type(const LitStr& lit);
Result<TokenStream> parse_lit_str_as_path(const LitStr& lit);

}  // namespace kelp::syntax

#endif
