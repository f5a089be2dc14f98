// derives/tokens.h - small token helpers of the derive generators: identifier text and
// single tokens or input ranges handed to templates.
#ifndef KELP_DERIVES_TOKENS_H
#define KELP_DERIVES_TOKENS_H

#include <string>

#include "tokens/token.h"
#include "quote/quote.h"
#include "base/result.h"

namespace kelp {

// An identifier as text: its name, `r#` kept for a raw identifier.
inline std::string identifier_text(const Token& ident) {
  std::string out = ident.raw ? "r#" : "";
  out += ident.text;
  return out;
}

// A template argument holding the single token `t`, span kept.
inline QuoteArg token_arg(std::string_view name, const Token* t) { return QuoteArg(name, t, t + 1); }

// A stream holding a copy of the single token `t`, span kept.
inline TokenStream token_stream_of(const Token* t) {
  TokenStream out;
  out.append(t, t + 1);
  return out;
}

// Runs `emit(out)` on a new stream and returns the stream, or the failure.
template <class F>
Result<TokenStream> collect_tokens(F&& emit) {
  TokenStream out;
  Status status = emit(out);
  if (!status.ok()) return std::move(status).error();
  return out;
}

}  // namespace kelp

#endif
