// quote/quote.cpp - templates lexed once, filled by placeholder name, with repetitions.
#include "quote/quote.h"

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

Token made_literal(std::string source, SpanId span) {
  Token t;
  t.kind = TokenKind::Literal;
  t.span = span;
  t.text = keep_text(std::move(source));
  return t;
}

}  // namespace quote_detail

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

Token TemplateNames::renamed(const Token& t, bool lifetime) const {
  Token out = t;
  if (t.kind != TokenKind::Ident) return out;
  for (const Entry& e : entries_) {
    if (e.lifetime == lifetime && e.from == t.text) {
      out.text = e.to;
      break;
    }
  }
  return out;
}

// Where one emission stands: the argument of each placeholder slot, the list item of the
// repetition being written (none at the top), the span to stamp and the renames to make.
struct Template::Fill {
  const QuoteArg* const* slots;
  std::size_t item;
  SpanId span;
  const TemplateNames* names;
  static constexpr std::size_t kNoItem = ~std::size_t{0};

  // The tokens filling slot `slot` here: the argument, or its current item for a list.
  [[nodiscard]] TokenSpan tokens_of(std::uint16_t slot) const {
    const QuoteArg& arg = *slots[slot];
    if (arg.list() == nullptr) return arg.tokens();
    if (item == kNoItem) internal_error("list #" + std::string(arg.name) + " used outside a repetition");
    return arg.list()->item(item);
  }
};

Template::Template(const TemplateSource& source) {
  LexOptions options;
  options.spacing = PunctSpacing::Template;
  Result<TokenStream> lexed = lex(source.text, options);
  if (!lexed) internal_error("bad template: " + lexed.error().message);
  build(lexed->tokens());
  collect_names(names_);
  if (names_.size() > kMaxSlots) internal_error("template has too many placeholders");
  assign_slots(names_);
  uses_.resize(names_.size());
  count_uses(uses_);
}

Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;
Template::~Template() = default;

void Template::build(TokenSpan in) {
  tokens_.reserve(in.size());
  std::uint32_t run_begin = 0;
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
      pieces_.push_back({here, here, in[i + 1].text, -1, 0, 0, true});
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
      Template body;
      body.build(TokenSpan{&group + 1, group.skip - 2});
      pieces_.push_back({here, here, {}, static_cast<std::int32_t>(repeats_.size()), separator});
      repeats_.push_back(std::move(body));
      i = after;
      continue;
    }
    tokens_.push_back(t);
    if (t.kind == TokenKind::Group) {
      if (depth == kMaxDepth) internal_error("template nested too deep");
      // Kept only if the group holds a placeholder, so that edges_ is in template order.
      edges_.push_back({here, true});
      holds_placeholder[depth++] = false;
    } else if (t.kind == TokenKind::GroupEnd) {
      --depth;
      if (holds_placeholder[depth]) {  // its size is known only when filled
        edges_.push_back({here, false});
      } else {
        // No placeholder inside, so no inner group kept an edge: its opening edge is the last.
        edges_.pop_back();
      }
    }
  }
  auto end = static_cast<std::uint32_t>(tokens_.size());
  if (end > run_begin) pieces_.push_back({run_begin, end, {}, -1, 0});
}

namespace quote_detail {

// Quick inequality first: most names differ in length or first character.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && a[0] == b[0] && a == b;
}

// The place of `name` in `names`, or names.size() when it is not there.
std::size_t name_index(const Vec<std::string_view>& names, std::string_view name) {
  std::size_t i = 0;
  while (i < names.size() && !same_name(names[i], name)) ++i;
  return i;
}

}  // namespace quote_detail

// Each placeholder name once, in the order of first use (a template has a few).
void Template::collect_names(Vec<std::string_view>& names) const {
  for (const Piece& piece : pieces_) {
    if (piece.fills) {
      if (quote_detail::name_index(names, piece.placeholder) == names.size()) names.push_back(piece.placeholder);
    } else if (piece.repeat >= 0) {
      repeats_[piece.repeat].collect_names(names);
    }
  }
}

// Numbers each placeholder by its name's place in `names` (the top template's); each
// repetition keeps the slots used inside it.
void Template::assign_slots(const Vec<std::string_view>& names) {
  for (Piece& piece : pieces_) {
    if (piece.fills) {
      piece.slot = static_cast<std::uint16_t>(quote_detail::name_index(names, piece.placeholder));
      slots_ |= std::uint32_t{1} << piece.slot;
    } else if (piece.repeat >= 0) {
      Template& body = repeats_[piece.repeat];
      body.assign_slots(names);
      slots_ |= body.slots_;
    }
  }
}

// How often each slot is filled: once per placeholder (one in a repetition counts once, as
// its list's tokens are counted whole).
void Template::count_uses(Vec<std::uint16_t>& uses) const {
  for (const Piece& piece : pieces_) {
    if (piece.fills) ++uses[piece.slot];
    else if (piece.repeat >= 0) repeats_[piece.repeat].count_uses(uses);
  }
}

// The argument of each placeholder name, in the order of names_; returns the number of tokens
// the emission writes, counted from the arguments (lists by all their items).
std::size_t Template::resolve(const QuoteArg* args, std::size_t count, const QuoteArg** slots) const {
  const QuoteArg* args_end = args + count;
  std::size_t tokens = tokens_.size();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const QuoteArg* arg = nullptr;
    for (const QuoteArg* a = args; a != args_end; ++a)
      if (quote_detail::same_name(a->name, names_[i])) {
        arg = a;
        break;
      }
    if (arg == nullptr) internal_error("template placeholder #" + std::string(names_[i]) + " has no value");
    slots[i] = arg;
    tokens += uses_[i] * (arg->list() != nullptr ? arg->list()->token_count() : arg->tokens().size());
  }
  // Every name found and as many arguments as names: each argument fills one placeholder.
  // Otherwise one is given twice or fills none. (This costs one comparison, so it stays on in
  // every build.)
  if (count != names_.size()) {
    for (const QuoteArg* a = args; a != args_end; ++a) {
      std::size_t given = 0;
      for (const QuoteArg* b = args; b != args_end; ++b) given += quote_detail::same_name(a->name, b->name);
      if (given > 1) internal_error("template placeholder #" + std::string(a->name) + " given twice");
      if (quote_detail::name_index(names_, a->name) == names_.size())
        internal_error("template has no placeholder #" + std::string(a->name));
    }
  }
  for (const Piece& piece : pieces_)  // the repetitions' own tokens, once per item
    if (piece.repeat >= 0) {
      const Template& body = repeats_[piece.repeat];
      for (std::uint32_t used = body.slots_, slot = 0; used != 0; used >>= 1, ++slot)
        if (const QuoteList* list = (used & 1) != 0 ? slots[slot]->list() : nullptr) {
          tokens += list->size() * (body.tokens_.size() + 1);
          break;
        }
    }
  return tokens;
}

void Template::emit(TokenStream& out, std::initializer_list<QuoteArg> args) const {
  emit_top(out, kCallSite, nullptr, args.begin(), args.size());
}

void Template::emit(TokenStream& out, const TemplateNames& names, std::initializer_list<QuoteArg> args) const {
  emit_top(out, kCallSite, names.empty() ? nullptr : &names, args.begin(), args.size());
}

void Template::emit_spanned(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args) const {
  emit_top(out, span, nullptr, args.begin(), args.size());
}

void Template::emit_args(TokenStream& out, Slice<const QuoteArg> args) const {
  emit_top(out, kCallSite, nullptr, args.begin(), args.size());
}

void Template::emit_top(TokenStream& out, SpanId span, const TemplateNames* names, const QuoteArg* args,
                        std::size_t count) const {
  const QuoteArg* slots[kMaxSlots];
  out.reserve(out.size() + resolve(args, count, slots));
  emit_at(out, Fill{slots, Fill::kNoItem, span, names});
}

void Template::emit_at(TokenStream& out, const Fill& fill) const {
  std::size_t open[kMaxDepth];  // output positions of the open groups whose size is pending
  int depth = 0;
  const GroupEdge* edge = edges_.data();
  const GroupEdge* edges_end = edge + edges_.size();
  const Token* tokens = tokens_.data();
  // Pointer steps: an unoptimised build keeps every iterator operation a call.
  for (const Piece *p = pieces_.data(), *pieces_end = p + pieces_.size(); p != pieces_end; ++p) {
    const Piece& piece = *p;
    if (piece.fills) {
      TokenSpan filled = fill.tokens_of(piece.slot);
      out.append(filled.first, filled.first + filled.count);
      continue;
    }
    if (piece.repeat >= 0) {
      emit_repeat(out, fill, piece);
      continue;
    }
    std::size_t base = out.size();
    if (fill.names == nullptr) {
      out.append(tokens + piece.begin, tokens + piece.end);
    } else {
      for (std::uint32_t k = piece.begin; k < piece.end; ++k) {
        bool lifetime = k > piece.begin && tokens_[k - 1].is_punct('\'');
        out.push_token(lifetime ? fill.names->lifetime_renamed(tokens_[k]) : fill.names->ident_renamed(tokens_[k]));
      }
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
  const Template& body = repeats_[piece.repeat];
  std::size_t items = 0;
  bool has_list = false;
  for (std::uint32_t used = body.slots_, slot = 0; used != 0; used >>= 1, ++slot) {
    const QuoteList* list = (used & 1) != 0 ? fill.slots[slot]->list() : nullptr;
    if (list == nullptr) continue;
    if (has_list && list->size() != items) internal_error("lists of one repetition differ in length");
    items = list->size();
    has_list = true;
  }
  if (!has_list) internal_error("template repetition uses no list");
  for (std::size_t i = 0; i < items; ++i) {
    if (i > 0 && piece.separator != 0) out.push_punct(piece.separator, Spacing::Alone, fill.span);
    body.emit_at(out, Fill{fill.slots, i, fill.span, fill.names});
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
