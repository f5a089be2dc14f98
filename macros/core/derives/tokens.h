// derives/tokens.h - small token helpers of the derive generators: identifier text and input
// ranges handed to templates.
#ifndef KELP_DERIVES_TOKENS_H
#define KELP_DERIVES_TOKENS_H

#include <string>

#include "quote/quote.h"
#include "syntax/cursor.h"
#include "tokens/token.h"

namespace kelp {

// An identifier as text: its name, `r#` kept for a raw identifier.
inline std::string identifier_text(const Token& ident) {
  std::string out = ident.raw ? "r#" : "";
  out += ident.text;
  return out;
}

// The tokens of a range of the input, viewed.
inline TokenSpan span_of(const syntax::TokenRange& r) {
  return TokenSpan{r.begin, static_cast<std::size_t>(r.end - r.begin)};
}

}  // namespace kelp

#endif
