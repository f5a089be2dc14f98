// quote/quote.cpp - templates lexed once, filled by placeholder name, with repetitions.
#include "quote/quote.h"

#include <algorithm>
#include <string>

#include "base/arena.h"
#include "base/result.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"

namespace kelp {
namespace quote_detail {

[[noreturn]] void internal_error(const std::string& what) {
  throw Panic{"kelp-macros: internal error: " + what};
}

const QuoteArg& find_arg(std::initializer_list<QuoteArg> args, std::string_view name) {
  for (const QuoteArg& a : args)
    if (a.name == name) return a;
  internal_error("template placeholder #" + std::string(name) + " has no value");
}

Token made_literal(std::string source, SpanId span) {
  Token t;
  t.kind = TokenKind::Literal;
  t.span = span;
  t.text = keep_text(std::move(source));
  return t;
}

}  // namespace quote_detail

using quote_detail::find_arg;
using quote_detail::internal_error;

void QuoteList::push_string_literal(std::string_view value, SpanId span) {
  tokens_.push_literal(keep_text(string_literal_source(value)), span);
  ends_.push_back(static_cast<std::uint32_t>(tokens_.size()));
}

void QuoteList::push_integer_literal(std::uint64_t value, std::string_view suffix, SpanId span) {
  tokens_.push_literal(keep_text(integer_literal_source(value, suffix)), span);
  ends_.push_back(static_cast<std::uint32_t>(tokens_.size()));
}

QuoteArg QuoteArg::string(std::string_view n, std::string_view value, SpanId span) {
  return QuoteArg(n, quote_detail::made_literal(string_literal_source(value), span), true);
}

QuoteArg QuoteArg::integer(std::string_view n, std::uint64_t value, std::string_view suffix, SpanId span) {
  return QuoteArg(n, quote_detail::made_literal(integer_literal_source(value, suffix), span), true);
}

QuoteArg QuoteArg::ident(std::string_view n, std::string_view text, SpanId span) {
  Token t;
  t.kind = TokenKind::Ident;
  t.span = span;
  t.raw = text.size() > 2 && text.substr(0, 2) == "r#";
  t.text = t.raw ? text.substr(2) : text;
  return QuoteArg(n, t, true);
}

Token TemplateNames::renamed(const Token& t, bool after_quote) const {
  Token out = t;
  if (t.kind != TokenKind::Ident) return out;
  for (const Entry& e : entries_) {
    if (e.lifetime == after_quote && e.from == t.text) {
      out.text = e.to;
      break;
    }
  }
  return out;
}

// Where one emission stands.
struct Template::Fill {
  std::initializer_list<QuoteArg> args;
  std::size_t item;  // the list item being written; kNoItem outside repetitions
  SpanId span;
  const TemplateNames* names;
  static constexpr std::size_t kNoItem = ~std::size_t{0};

  // The tokens filling `name` here: the argument, or its current item for a list.
  [[nodiscard]] TokenSpan tokens_of(std::string_view name) const {
    const QuoteArg& arg = find_arg(args, name);
    if (arg.list() == nullptr) return arg.tokens();
    if (item == kNoItem) internal_error("list #" + std::string(name) + " used outside a repetition");
    return arg.list()->item(item);
  }
};

Template::Template(std::string_view source) {
  LexOptions options;
  options.spacing = PunctSpacing::Template;
  Result<TokenStream> lexed = lex(source, options);
  if (!lexed) internal_error("bad template: " + lexed.error().message);
  build(lexed->tokens());
}

Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;
Template::~Template() = default;

void Template::build(TokenSpan in) {
  tokens_.reserve(in.size());
  std::uint32_t run_begin = 0;
  std::uint32_t open[kMaxDepth];  // tokens_ indices of the open groups
  bool holds_placeholder[kMaxDepth];
  int depth = 0;
  auto close_run = [&](std::uint32_t here) {
    if (here > run_begin) pieces_.push_back({run_begin, here, {}, -1, 0});
    run_begin = here;
    for (int d = 0; d < depth; ++d) holds_placeholder[d] = true;
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Token& t = in[i];
    auto here = static_cast<std::uint32_t>(tokens_.size());
    if (t.is_punct('#') && i + 1 < in.size() && in[i + 1].kind == TokenKind::Ident) {
      close_run(here);
      pieces_.push_back({here, here, in[i + 1].text, -1, 0});
      ++i;
      continue;
    }
    if (t.is_punct('#') && i + 1 < in.size() && in[i + 1].is_group(Delimiter::Parenthesis)) {
      // `#( body ) sep *`: the body is a template of its own.
      const Token& group = in[i + 1];
      std::size_t after = i + 1 + group.skip;
      char separator = 0;
      if (after + 1 < in.size() && in[after].kind == TokenKind::Punct && !in[after].is_punct('*') &&
          in[after + 1].is_punct('*')) {
        separator = in[after].text[0];
        ++after;
      }
      if (after >= in.size() || !in[after].is_punct('*')) internal_error("template repetition without `*`");
      close_run(here);
      auto body = std::unique_ptr<Template>(new Template());
      body->build(TokenSpan{&group + 1, group.skip - 2});
      pieces_.push_back({here, here, {}, static_cast<std::int32_t>(repeats_.size()), separator});
      repeats_.push_back(std::move(body));
      i = after;
      continue;
    }
    tokens_.push_back(t);
    if (t.kind == TokenKind::Group) {
      if (depth == kMaxDepth) internal_error("template nested too deep");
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
  if (end > run_begin) pieces_.push_back({run_begin, end, {}, -1, 0});
  std::sort(edges_.begin(), edges_.end(), [](const GroupEdge& a, const GroupEdge& b) { return a.index < b.index; });
  collect_names(names_);
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
}

void Template::collect_names(std::vector<std::string_view>& names) const {
  for (const Piece& piece : pieces_) {
    if (!piece.placeholder.empty()) names.push_back(piece.placeholder);
    else if (piece.repeat >= 0) repeats_[piece.repeat]->collect_names(names);
  }
}

void Template::check_args(std::initializer_list<QuoteArg> args) const {
  for (const QuoteArg& a : args) {
    std::size_t given = 0;
    for (const QuoteArg& b : args) given += a.name == b.name;
    if (given > 1) internal_error("template placeholder #" + std::string(a.name) + " given twice");
    if (!std::binary_search(names_.begin(), names_.end(), a.name))
      internal_error("template has no placeholder #" + std::string(a.name));
  }
}

void Template::emit(TokenStream& out, std::initializer_list<QuoteArg> args) const {
  emit_top(out, kCallSite, nullptr, args);
}

void Template::emit(TokenStream& out, const TemplateNames& names, std::initializer_list<QuoteArg> args) const {
  emit_top(out, kCallSite, names.empty() ? nullptr : &names, args);
}

void Template::emit_spanned(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args) const {
  emit_top(out, span, nullptr, args);
}

void Template::emit_top(TokenStream& out, SpanId span, const TemplateNames* names,
                        std::initializer_list<QuoteArg> args) const {
#ifndef NDEBUG
  check_args(args);
#endif
  Fill fill{args, Fill::kNoItem, span, names};
  out.reserve(out.size() + measure(fill));
  emit_at(out, fill);
}

// The number of tokens this template writes with `fill`.
std::size_t Template::measure(const Fill& fill) const {
  std::size_t n = tokens_.size();
  for (const Piece& piece : pieces_) {
    if (!piece.placeholder.empty()) {
      const QuoteArg& arg = find_arg(fill.args, piece.placeholder);
      n += arg.list() == nullptr ? arg.tokens().size() : fill.item == Fill::kNoItem ? 0 : arg.list()->item(fill.item).size();
    } else if (piece.repeat >= 0) {
      const Template& body = *repeats_[piece.repeat];
      std::size_t items = 0;
      for (const QuoteArg& a : fill.args)
        if (a.list() != nullptr) items = std::max(items, a.list()->size());
      // Every list's tokens at most once per placeholder of the body, plus the body's own.
      n += items * (body.tokens_.size() + 1);
      for (const Piece& p : body.pieces_)
        if (!p.placeholder.empty()) {
          const QuoteArg& arg = find_arg(fill.args, p.placeholder);
          n += arg.list() != nullptr ? arg.list()->token_count() : items * arg.tokens().size();
        }
    }
  }
  return n;
}

void Template::emit_at(TokenStream& out, const Fill& fill) const {
  std::size_t open[kMaxDepth];  // output positions of the open groups whose size is pending
  int depth = 0;
  const GroupEdge* edge = edges_.data();
  const GroupEdge* edges_end = edge + edges_.size();
  for (const Piece& piece : pieces_) {
    if (!piece.placeholder.empty()) {
      TokenSpan filled = fill.tokens_of(piece.placeholder);
      out.append(filled.begin(), filled.end());
      continue;
    }
    if (piece.repeat >= 0) {
      emit_repeat(out, fill, piece);
      continue;
    }
    std::size_t base = out.size();
    if (fill.names == nullptr) {
      out.append(tokens_.data() + piece.begin, tokens_.data() + piece.end);
    } else {
      for (std::uint32_t k = piece.begin; k < piece.end; ++k)
        out.push_token(fill.names->renamed(tokens_[k], k > piece.begin && tokens_[k - 1].is_punct('\'')));
    }
    if (fill.span != kCallSite) out.set_spans(base, fill.span);
    for (; edge != edges_end && edge->index < piece.end; ++edge) {
      std::size_t at = base + (edge->index - piece.begin);
      if (edge->opens) open[depth++] = at;
      else out.set_group_skip(open[--depth], at + 1);
    }
  }
}

// The body once per item of the lists it uses (which must have one length), separated.
void Template::emit_repeat(TokenStream& out, const Fill& fill, const Piece& piece) const {
  const Template& body = *repeats_[piece.repeat];
  std::size_t items = 0;
  bool has_list = false;
  for (std::string_view name : body.names_) {
    const QuoteList* list = find_arg(fill.args, name).list();
    if (list == nullptr) continue;
    if (has_list && list->size() != items) internal_error("lists of one repetition differ in length");
    items = list->size();
    has_list = true;
  }
  if (!has_list) internal_error("template repetition uses no list");
  for (std::size_t i = 0; i < items; ++i) {
    if (i > 0 && piece.separator != 0) out.push_punct(piece.separator, Spacing::Alone, fill.span);
    body.emit_at(out, Fill{fill.args, i, fill.span, fill.names});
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
