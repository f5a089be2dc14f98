// quote/quote.cpp - templates lexed once, filled by placeholder name.
#include "quote/quote.h"

#include <algorithm>
#include <string>

#include "base/arena.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"
#include "base/result.h"

namespace kelp {

Template::Template(std::string_view source) {
  LexOptions options;
  options.spacing = PunctSpacing::Template;
  Result<TokenStream> lexed = lex(source, options);
  if (!lexed) throw Panic{"kelp-macros: internal error: bad template: " + lexed.error().message};
  const TokenSpan in = lexed->tokens();
  tokens_.reserve(in.size());
  std::uint32_t run_begin = 0;
  std::uint32_t open[kMaxDepth];  // tokens_ indices of the open groups
  bool holds_placeholder[kMaxDepth];
  int depth = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Token& t = in[i];
    auto here = static_cast<std::uint32_t>(tokens_.size());
    if (t.is_punct('#') && i + 1 < in.size() && in[i + 1].kind == TokenKind::Ident) {
      if (here > run_begin) pieces_.push_back({run_begin, here, {}});
      pieces_.push_back({here, here, in[i + 1].text});
      run_begin = here;
      for (int d = 0; d < depth; ++d) holds_placeholder[d] = true;
      ++i;
      continue;
    }
    tokens_.push_back(t);
    if (t.kind == TokenKind::Group) {
      if (depth == kMaxDepth) throw Panic{"kelp-macros: internal error: template nested too deep"};
      open[depth] = here;
      holds_placeholder[depth++] = false;
    } else if (t.kind == TokenKind::GroupEnd) {
      --depth;
      if (holds_placeholder[depth]) {  // its size is known only when filled
        edges_.push_back({open[depth], true});
        edges_.push_back({here, false});
      }
    }
  }
  auto end = static_cast<std::uint32_t>(tokens_.size());
  if (end > run_begin) pieces_.push_back({run_begin, end, {}});
  std::sort(edges_.begin(), edges_.end(), [](const GroupEdge& a, const GroupEdge& b) { return a.index < b.index; });
}

void Template::emit(TokenStream& out, std::initializer_list<QuoteArg> args) const { emit_at(out, kCallSite, args); }

void Template::emit_spanned(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args) const {
  emit_at(out, span, args);
}

void Template::emit_at(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args) const {
  out.reserve(out.size() + tokens_.size());
  std::size_t open[kMaxDepth];  // output positions of the open groups whose size is pending
  int depth = 0;
  const GroupEdge* edge = edges_.data();
  const GroupEdge* edges_end = edge + edges_.size();
  for (const Piece& piece : pieces_) {
    if (!piece.placeholder.empty()) {
      const QuoteArg* arg = nullptr;
      for (const QuoteArg& a : args)
        if (a.name == piece.placeholder) arg = &a;
      if (arg == nullptr)
        throw Panic{"kelp-macros: internal error: template placeholder #" + std::string(piece.placeholder) +
                    " has no value"};
      out.append(arg->first, arg->last);
      continue;
    }
    std::size_t base = out.size();
    out.append(tokens_.data() + piece.begin, tokens_.data() + piece.end);
    if (span != kCallSite) out.set_spans(base, span);
    for (; edge != edges_end && edge->index < piece.end; ++edge) {
      std::size_t at = base + (edge->index - piece.begin);
      if (edge->opens) open[depth++] = at;
      else out.set_group_skip(open[--depth], at + 1);
    }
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
