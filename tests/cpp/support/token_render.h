// One-line rendering of a token stream that shows kind and spacing, for expansion tests.
#ifndef KELP_TESTS_SUPPORT_TOKEN_RENDER_H
#define KELP_TESTS_SUPPORT_TOKEN_RENDER_H

#include <string>
#include <vector>

#include "tokens/token.h"

namespace kelp::testing {

// Every token is followed by a space except a joint punctuation mark, so `::` renders as "::"
// and `: :` never; groups show their delimiters (an invisible one as `<none>`). When `copied`
// is given, the tokens it flags are prefixed with `$`.
inline std::string render_spacing(TokenSpan tokens, const std::vector<bool>* copied = nullptr) {
  std::string out;
  std::vector<char> closers;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (copied != nullptr && (*copied)[i] && t.kind != TokenKind::GroupEnd) out += '$';
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) out += "r#";
        out += t.text;
        out += ' ';
        break;
      case TokenKind::Literal: out += t.text; out += ' '; break;
      case TokenKind::Punct:
        out += t.text;
        if (t.spacing == Spacing::Alone) out += ' ';
        break;
      case TokenKind::Group: {
        static constexpr char kOpen[] = "({[";
        static constexpr char kClose[] = ")}]";
        int d = static_cast<int>(t.delimiter);
        if (t.delimiter == Delimiter::None) {
          out += "<none> ";
          closers.push_back('\0');
        } else {
          out += kOpen[d];
          out += ' ';
          closers.push_back(kClose[d]);
        }
        break;
      }
      case TokenKind::GroupEnd:
        if (!closers.empty() && closers.back() != '\0') {
          out += closers.back();
          out += ' ';
        }
        if (!closers.empty()) closers.pop_back();
        break;
    }
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace kelp::testing

#endif
