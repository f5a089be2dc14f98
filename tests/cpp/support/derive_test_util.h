// Shared fixtures of the derive tests: an item lexed with source positions and parsed, token
// comparison against expected code (kind, text, spacing, and which tokens are copied), and the
// source text an error points at.
#ifndef KELP_TESTS_SUPPORT_DERIVE_TEST_UTIL_H
#define KELP_TESTS_SUPPORT_DERIVE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tokens/token.h"
#include "source_map.h"
#include "tokens/lexer.h"
#include "base/result.h"
#include "syntax/derive_input.h"
#include "token_render.h"

namespace kelp::testing {

// One derive input: the source text, its tokens with a span per token, and the parsed item.
class Item {
 public:
  explicit Item(std::string text) : text_(std::move(text)) {
    LexOptions options;
    options.map = &map_;
    Result<TokenStream> lexed = lex(text_, options);
    if (!lexed) {
      ADD_FAILURE() << "input does not lex: " << lexed.error().message;
      return;
    }
    tokens_ = std::move(lexed).value();
    Result<syntax::DeriveInput> parsed = syntax::parse_derive_input(tokens_);
    if (!parsed) {
      ADD_FAILURE() << "input does not parse: " << parsed.error().message << " in: " << text_;
      return;
    }
    input_ = std::make_unique<syntax::DeriveInput>(std::move(parsed).value());
  }
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  [[nodiscard]] bool ok() const { return input_ != nullptr; }
  [[nodiscard]] const syntax::DeriveInput& input() const { return *input_; }
  [[nodiscard]] const std::string& text() const { return text_; }

  // The source text from the start span's first byte to the end span's last byte, or
  // "<call site>" when the error is anchored at the invocation.
  [[nodiscard]] std::string covered(const Error& e) const {
    if (e.start == kCallSite && e.end == kCallSite) return "<call site>";
    SourceRange a = map_.range(e.start, static_cast<std::uint32_t>(text_.size()));
    SourceRange b = map_.range(e.end, static_cast<std::uint32_t>(text_.size()));
    if (b.end < a.begin) return "<reversed span>";
    return text_.substr(a.begin, b.end - a.begin);
  }
  [[nodiscard]] std::string text_of(SpanId span) const {
    SourceRange r = map_.range(span, static_cast<std::uint32_t>(text_.size()));
    return text_.substr(r.begin, r.end - r.begin);
  }

 private:
  std::string text_;
  SourceMap map_;
  TokenStream tokens_;
  std::unique_ptr<syntax::DeriveInput> input_;
};

// One line showing kind and spacing: a joint punctuation mark is glued to what follows;
// tokens flagged in `copied` are prefixed with `$`.
inline std::string render(TokenSpan tokens, const std::vector<bool>& copied) { return render_spacing(tokens, &copied); }

// Generated output: a token is copied when it does not carry the call-site span.
inline std::string render(const TokenStream& ts) {
  std::vector<bool> copied;
  for (const Token& t : ts.tokens())
    copied.push_back(t.span != kCallSite || (t.kind == TokenKind::Group && t.span_open != kCallSite));
  return render(ts.tokens(), copied);
}

// `expected` is Rust code lexed with the template spacing rules. A `$` before a token (before
// both tokens of a lifetime, before the opening delimiter of a group, before all characters of
// a multi-character operator) says it is copied from
// the input; every other token must be generated, at the call site.
inline std::string render_expected(std::string_view expected) {
  LexOptions options;
  options.spacing = PunctSpacing::Template;
  Result<TokenStream> lexed = lex(expected, options);
  if (!lexed) return "<expected text does not lex: " + lexed.error().message + ">";
  std::vector<Token> tokens;
  std::vector<bool> copied;
  const TokenSpan in = lexed->tokens();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i].is_punct('$') && i + 1 < in.size()) {
      tokens.push_back(in[i + 1]);
      copied.push_back(true);
      if (in[i + 1].is_punct('\'') && i + 2 < in.size() && in[i + 2].kind == TokenKind::Ident) {
        tokens.push_back(in[i + 2]);
        copied.push_back(true);
        ++i;
      }
      // A multi-character operator (`$->`, `$::`) is copied whole.
      while (in[i + 1].kind == TokenKind::Punct && in[i + 1].spacing == Spacing::Joint && i + 2 < in.size()) {
        tokens.push_back(in[i + 2]);
        copied.push_back(true);
        ++i;
      }
      ++i;
      continue;
    }
    tokens.push_back(in[i]);
    copied.push_back(false);
  }
  return render(TokenSpan{tokens.data(), tokens.size()}, copied);
}

inline ::testing::AssertionResult same_tokens(const TokenStream& actual, std::string_view expected) {
  std::string a = render(actual);
  std::string e = render_expected(expected);
  if (a == e) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < a.size() && at < e.size() && a[at] == e[at]) ++at;
  std::size_t from = at > 60 ? at - 60 : 0;
  return ::testing::AssertionFailure() << "\n  actual:   " << a << "\n  expected: " << e
                                       << "\n  first difference at " << at << ":\n    actual   ..."
                                       << a.substr(from, 120) << "\n    expected ..." << e.substr(from, 120);
}

}  // namespace kelp::testing

#endif
