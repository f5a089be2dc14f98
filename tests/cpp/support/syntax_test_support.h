// tests/cpp/support/syntax_test_support.h - lexed test inputs that can name the source text of a span.
#ifndef KELP_TESTS_SUPPORT_SYNTAX_TEST_SUPPORT_H
#define KELP_TESTS_SUPPORT_SYNTAX_TEST_SUPPORT_H

#include <memory>
#include <string>

#include "source_map.h"
#include "tokens/lexer.h"

namespace kelp::testing {

// Source text, its tokens and the spans the lexer gave out. Held by pointer: tokens view `text`.
struct Lexed {
  std::string text;
  SourceMap map;
  TokenStream ts;

  // "<call site>" for span 0, else the source text the span covers.
  [[nodiscard]] std::string at(SpanId span) const {
    if (span == kCallSite) return "<call site>";
    SourceRange r = map.range(span, static_cast<std::uint32_t>(text.size()));
    return text.substr(r.begin, r.end - r.begin);
  }
  [[nodiscard]] std::uint32_t offset(SpanId span) const {
    return map.range(span, static_cast<std::uint32_t>(text.size())).begin;
  }
};

inline std::unique_ptr<Lexed> lexed(std::string text) {
  auto l = std::make_unique<Lexed>();
  l->text = std::move(text);
  LexOptions options;
  options.map = &l->map;
  Result<TokenStream> r = lex(l->text, options);
  if (r.ok()) l->ts = std::move(r).value();
  return l;
}

// Tokens of `text` all at the call site, spaced as a template writes them.
inline TokenStream call_site_tokens(std::string_view text) {
  LexOptions options;
  options.spacing = PunctSpacing::Template;
  Result<TokenStream> r = lex(text, options);
  return r.ok() ? std::move(r).value() : TokenStream();
}

// One line per stream: tokens separated by spaces; a joint punctuation gets `~`, a token at the
// call site `@`; groups print their delimiters (an invisible group as `«` and `»`).
inline std::string render(const TokenStream& ts, bool mark_call_site = true) {
  static const char* const kOpen[] = {"(", "{", "[", "«"};
  static const char* const kClose[] = {")", "}", "]", "»"};
  std::string out;
  for (const Token& t : ts.tokens()) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::Ident: out += (t.raw ? "r#" : "") + std::string(t.text); break;
      case TokenKind::Punct: out += std::string(t.text) + (t.spacing == Spacing::Joint ? "~" : ""); break;
      case TokenKind::Literal: out += std::string(t.text); break;
      case TokenKind::Group: out += kOpen[static_cast<int>(t.delimiter)]; break;
      case TokenKind::GroupEnd: out += kClose[static_cast<int>(t.delimiter)]; break;
    }
    if (mark_call_site && t.span == kCallSite) out += '@';
  }
  return out;
}

// A copy of `ts` in which every `$( ... )` becomes an invisible group, as `macro_rules!`
// forwards a fragment; every token and delimiter keeps its span.
inline void copy_invisible(const Token* b, const Token* e, TokenStream& out) {
  for (const Token* p = b; p < e;) {
    bool marker = p->is_punct('$') && p + 1 < e && (p + 1)->is_group(Delimiter::Parenthesis);
    const Token* g = marker ? p + 1 : p;
    if (g->kind == TokenKind::Group) {
      std::size_t h = out.open_group(marker ? Delimiter::None : g->delimiter, g->span, g->span_open);
      copy_invisible(g + 1, g + g->skip - 1, out);
      out.close_group(h, (g + g->skip - 1)->span);
      p = g + g->skip;
    } else {
      out.append(p, p + 1);
      ++p;
    }
  }
}
inline TokenStream invisible(const TokenStream& ts) {
  TokenStream out;
  copy_invisible(ts.tokens().data(), ts.tokens().data() + ts.size(), out);
  return out;
}

}  // namespace kelp::testing

#endif
