// quote/quote.h - the token builder: templates that read like the code they produce.
// A Template is lexed once; `#name` marks a placeholder filled with tokens at emit time, and
// `#( ... )*` or `#( ... ),*` repeats its content once per item of the lists used inside it,
// with an optional one-character separator between the copies. Template tokens carry the
// call-site span (or one stamped span); filled tokens keep theirs.
#ifndef KELP_QUOTE_QUOTE_H
#define KELP_QUOTE_QUOTE_H

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "base/slice.h"
#include "base/vec.h"
#include "quote/template_source.h"
#include "tokens/token.h"

namespace kelp {

// The tokens of a repeated placeholder: one run of complete token trees per item, owned.
class QuoteList {
 public:
  QuoteList() = default;
  void reserve(std::size_t items, std::size_t tokens) {
    ends_.reserve(items);
    tokens_.reserve(tokens);
  }
  // Appends one item: copies of whole token trees, spans kept.
  void push(const Token* first, const Token* last) {
    tokens_.append(first, last);
    ends_.push_back(static_cast<std::uint32_t>(tokens_.size()));
  }
  void push(const TokenStream& ts) { push(ts.tokens().begin(), ts.tokens().end()); }
  void push(const Token& t) { push(&t, &t + 1); }
  // One string literal holding `value` / one integer literal, as one item.
  void push_string_literal(std::string_view value, SpanId span = kCallSite);
  void push_integer_literal(std::uint64_t value, std::string_view suffix = {}, SpanId span = kCallSite);

  [[nodiscard]] std::size_t size() const { return ends_.size(); }
  [[nodiscard]] bool empty() const { return ends_.empty(); }
  [[nodiscard]] TokenSpan item(std::size_t i) const {
    std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return TokenSpan{tokens_.tokens().data() + begin, ends_[i] - begin};
  }
  [[nodiscard]] std::size_t token_count() const { return tokens_.size(); }

 private:
  TokenStream tokens_;
  Vec<std::uint32_t> ends_;
};

// The value of one placeholder: a run of complete token trees viewed (a stream, a range of
// one, a single token), a literal or identifier made for it, or a list for a repetition.
// A viewed argument must outlive the emit call; a temporary stream in the call does.
class QuoteArg {
 public:
  QuoteArg(std::string_view n, const TokenStream& ts) : name(n), first(ts.tokens().begin()), last(ts.tokens().end()) {}
  QuoteArg(std::string_view n, const Token* f, const Token* l) : name(n), first(f), last(l) {}
  QuoteArg(std::string_view n, TokenSpan s) : name(n), first(s.begin()), last(s.end()) {}
  QuoteArg(std::string_view n, const Token& t) : name(n), first(&t), last(&t + 1) {}
  QuoteArg(std::string_view n, const QuoteList& list) : name(n), list_(&list) {}

  // A string literal holding `value`, an integer literal, an identifier (`r#` prefix read as raw).
  static QuoteArg string(std::string_view n, std::string_view value, SpanId span = kCallSite);
  static QuoteArg integer(std::string_view n, std::uint64_t value, std::string_view suffix = {},
                          SpanId span = kCallSite);
  static QuoteArg ident(std::string_view n, std::string_view text, SpanId span = kCallSite);

  [[nodiscard]] const QuoteList* list() const { return list_; }
  // The tokens of a non-list argument.
  [[nodiscard]] TokenSpan tokens() const {
    if (made_) return TokenSpan{&single_, 1};
    return TokenSpan{first, static_cast<std::size_t>(last - first)};
  }

  std::string_view name;
  const Token* first = nullptr;  // a viewed run [first, last)
  const Token* last = nullptr;

 private:
  QuoteArg(std::string_view n, const Token& made, bool) : name(n), single_(made), made_(true) {}

  const QuoteList* list_ = nullptr;
  Token single_{};  // the token made for a literal or identifier argument
  bool made_ = false;
};

// Replacement names for identifiers and lifetimes written in templates (never for the tokens
// that fill placeholders): a generator whose fixed names clash with the user's emits with one.
class TemplateNames {
 public:
  // `from` and `to` are names without a leading `'`; `to` must outlive the emitted tokens.
  void rename_ident(std::string_view from, std::string_view to) { entries_.push_back({from, to, false}); }
  void rename_lifetime(std::string_view from, std::string_view to) { entries_.push_back({from, to, true}); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  // `t` renamed if this map names it as an identifier / as the name of a lifetime.
  [[nodiscard]] Token ident_renamed(const Token& t) const { return renamed(t, false); }
  [[nodiscard]] Token lifetime_renamed(const Token& t) const { return renamed(t, true); }

 private:
  struct Entry {
    std::string_view from, to;
    bool lifetime;
  };
  [[nodiscard]] Token renamed(const Token& t, bool lifetime) const;

  Vec<Entry> entries_;
};

class Template {
 public:
  // `source` is an entry of its folder's table (quote/template_source.h), held in a
  // function-local static. A template that does not lex is a programming error and ends the
  // macro with a panic.
  explicit Template(const TemplateSource& source);
  Template(Template&&) noexcept;
  Template& operator=(Template&&) noexcept;
  ~Template();

  // Appends the template to `out`, filling each `#name` with the argument of that name. A
  // missing argument, one given twice or one that no placeholder uses ends the macro with a
  // panic (in every build: the check costs one comparison when the arguments are right).
  void emit(TokenStream& out, std::initializer_list<QuoteArg> args = {}) const;
  // The same, with template identifiers and lifetimes renamed by `names`.
  void emit(TokenStream& out, const TemplateNames& names, std::initializer_list<QuoteArg> args) const;
  // The same, with every template token at `span` instead of the call site.
  void emit_spanned(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args = {}) const;
  // The same, with arguments gathered at run time (the template tests fill every table entry so).
  void emit_args(TokenStream& out, Slice<const QuoteArg> args) const;
  [[nodiscard]] TokenStream operator()(std::initializer_list<QuoteArg> args = {}) const {
    TokenStream out;
    emit(out, args);
    return out;
  }
  [[nodiscard]] TokenStream operator()(const TemplateNames& names, std::initializer_list<QuoteArg> args = {}) const {
    TokenStream out;
    emit(out, names, args);
    return out;
  }

 private:
  // A run of template tokens copied as they are, one placeholder, or one repetition.
  struct Piece {
    std::uint32_t begin = 0, end = 0;  // the run [begin, end) of tokens_
    std::string_view placeholder;      // the placeholder's name; empty otherwise
    std::int32_t repeat = -1;          // index into repeats_ for a repetition
    char separator = 0;                // the repetition's separator, 0 for none
    std::uint16_t slot = 0;            // a placeholder's place in the top template's names_
    bool fills = false;                // a placeholder (read per piece, so a plain flag)
  };
  // The opening or closing entry of a group whose size depends on what fills it.
  struct GroupEdge {
    std::uint32_t index;  // into tokens_
    bool opens;
  };
  // Where one emission stands: its arguments, the list item of the repetition being written
  // (none at the top), the span to stamp and the renames to make.
  struct Fill;
  static constexpr int kMaxDepth = 32;          // group nesting a template may have
  static constexpr std::size_t kMaxSlots = 32;  // placeholder names a template may have
  static_assert(kMaxSlots <= 32, "slots_ holds a template's slots as bits");

  Template() = default;
  void build(TokenSpan in);
  void emit_at(TokenStream& out, const Fill& fill) const;
  void emit_repeat(TokenStream& out, const Fill& fill, const Piece& piece) const;
  void collect_names(Vec<std::string_view>& names) const;
  void assign_slots(const Vec<std::string_view>& names);
  void count_uses(Vec<std::uint16_t>& uses) const;
  std::size_t resolve(const QuoteArg* args, std::size_t count, const QuoteArg** slots) const;
  void emit_top(TokenStream& out, SpanId span, const TemplateNames* names, const QuoteArg* args,
                std::size_t count) const;

  Vec<Token> tokens_;  // the template without its placeholders and repetitions
  Vec<Piece> pieces_;
  Vec<GroupEdge> edges_;  // in template order
  Vec<Template> repeats_;  // the bodies of the repetitions
  Vec<std::string_view> names_;  // top template: every placeholder name, repetitions included, once each
  std::uint32_t slots_ = 0;              // bit i set: its placeholders and repetitions use slot i
  Vec<std::uint16_t> uses_;              // top template: how many placeholders fill each slot
};

// Single-token fragments, created at `span` (call site by default).
TokenStream ident_tokens(std::string_view name, SpanId span = kCallSite);
void push_string_literal(TokenStream& out, std::string_view value, SpanId span = kCallSite);
void push_integer_literal(TokenStream& out, std::uint64_t value, std::string_view suffix = {},
                          SpanId span = kCallSite);
// A signed integer: `-` then the literal when negative.
void push_signed_literal(TokenStream& out, std::int64_t value, std::string_view suffix, SpanId span = kCallSite);
TokenStream string_literal_tokens(std::string_view value, SpanId span = kCallSite);

}  // namespace kelp

#endif
