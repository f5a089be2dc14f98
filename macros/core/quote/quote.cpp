// quote/quote.cpp - templates lexed once, filled by placeholder name.
#include "quote/quote.h"

#include <string>

#include "support/arena.h"
#include "support/lexer.h"
#include "support/literal.h"
#include "support/result.h"

namespace kelp {

Template::Template(std::string_view source) {
  LexOptions options;
  options.spacing = PunctSpacing::Template;
  Result<TokenStream> lexed = lex(source, options);
  if (!lexed) throw Panic{"kelp-macros: internal error: bad template: " + lexed.error().message};
  const TokenSpan in = lexed->tokens();
  tokens_.reserve(in.size());
  placeholder_.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    bool is_placeholder = in[i].is_punct('#') && i + 1 < in.size() && in[i + 1].kind == TokenKind::Ident;
    if (is_placeholder) ++i;
    tokens_.push_back(in[i]);
    placeholder_.push_back(is_placeholder);
    has_placeholders_ = has_placeholders_ || is_placeholder;
  }
  int depth = 0;
  for (const Token& t : tokens_) {
    if (t.kind == TokenKind::Group && ++depth > kMaxDepth) throw Panic{"kelp-macros: internal error: template nested too deep"};
    if (t.kind == TokenKind::GroupEnd) --depth;
  }
}

void Template::emit(TokenStream& out, std::initializer_list<QuoteArg> args) const { emit_at(out, kCallSite, args); }

void Template::emit_spanned(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args) const {
  emit_at(out, span, args);
}

void Template::emit_at(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args) const {
  if (!has_placeholders_ && span == kCallSite) {
    out.append(tokens_.data(), tokens_.data() + tokens_.size());  // group sizes are as lexed
    return;
  }
  out.reserve(out.size() + tokens_.size());
  std::size_t open[kMaxDepth];  // output positions of the template's open groups
  int depth = 0;
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    const Token& t = tokens_[i];
    if (placeholder_[i]) {
      const QuoteArg* arg = nullptr;
      for (const QuoteArg& a : args)
        if (a.name == t.text) arg = &a;
      if (arg == nullptr)
        throw Panic{"kelp-macros: internal error: template placeholder #" + std::string(t.text) + " has no value"};
      out.append(arg->first, arg->last);
      continue;
    }
    Token copy = t;
    copy.span = span;
    copy.span_open = span;
    if (t.kind == TokenKind::Group) open[depth++] = out.size();
    out.push_token(copy);
    if (t.kind == TokenKind::GroupEnd) out.close_pushed_group(open[--depth]);
  }
}

TokenStream ident_tokens(std::string_view name, SpanId span) {
  TokenStream out;
  bool raw = name.size() > 2 && name.substr(0, 2) == "r#";
  out.push_ident(raw ? name.substr(2) : name, span, raw);
  return out;
}

void push_string_literal(TokenStream& out, std::string_view value, SpanId span) {
  out.push_literal(keep_text(string_literal_source(value)), span);
}

void push_integer_literal(TokenStream& out, std::uint64_t value, std::string_view suffix, SpanId span) {
  out.push_literal(keep_text(integer_literal_source(value, suffix)), span);
}

void push_signed_literal(TokenStream& out, std::int64_t value, std::string_view suffix, SpanId span) {
  if (value < 0) {
    out.push_punct('-', Spacing::Alone, span);
    push_integer_literal(out, ~static_cast<std::uint64_t>(value) + 1, suffix, span);
  } else {
    push_integer_literal(out, static_cast<std::uint64_t>(value), suffix, span);
  }
}

TokenStream string_literal_tokens(std::string_view value, SpanId span) {
  TokenStream out;
  push_string_literal(out, value, span);
  return out;
}

}  // namespace kelp
