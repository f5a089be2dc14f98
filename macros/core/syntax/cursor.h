// syntax/cursor.h - the parse stream over a flat token buffer: peeking, lookahead, token ranges
// of nodes and the parser's error style. Typed accessors see through invisible (None) groups.
#ifndef KELP_SYNTAX_CURSOR_H
#define KELP_SYNTAX_CURSOR_H

#include <cstdint>
#include <string>
#include <string_view>

#include "tokens/token.h"
#include "base/result.h"

namespace kelp::syntax {

// The entries of one node: [begin, end) in the buffer it was parsed from. Copying it appends
// complete token trees; an edge that cuts through an invisible group is smoothed away.
struct TokenRange {
  const Token* begin = nullptr;
  const Token* end = nullptr;

  [[nodiscard]] bool empty() const { return begin == end; }
  // Span of the first token (an opening delimiter for a group); call site when empty.
  [[nodiscard]] SpanId first_span() const;
  // Span of the last token (the closing delimiter for a group); call site when empty.
  [[nodiscard]] SpanId last_span() const;
  // Appends the range's tokens to `out`, keeping their spans.
  void append_to(TokenStream& out) const;
  [[nodiscard]] TokenStream to_stream() const {
    TokenStream out;
    append_to(out);
    return out;
  }
};

// A range holding the single entry `t` (a whole group when `t` opens one).
TokenRange tree_range(const Token* t);

// A macro error running from the first to the last token of `range`.
inline Error error_spanning(const TokenRange& range, std::string message) {
  return Error::spanning(range.first_span(), range.last_span(), std::move(message));
}
// Span of a token as an error anchor: the opening delimiter for a group.
inline SpanId anchor_span(const Token& t) { return t.kind == TokenKind::Group ? t.span_open : t.span; }

// Reserved words that cannot stand as identifiers (`_` included).
bool is_keyword(std::string_view word);

class ParseStream;
// A lone `:` (not the start of `::`) as the n-th next visible token.
bool peek_single_colon(const ParseStream& s, int n = 0);

// Maximum nesting of types, expressions, patterns and blocks a parse accepts.
inline constexpr int kMaxNesting = 128;

// A cursor over the trees of one group (or of a whole stream) with typed, non-consuming peeks
// and consuming parsers. Copying a ParseStream forks it; nothing is shared but the buffer.
class ParseStream {
 public:
  ParseStream() = default;
  // The whole stream; end-of-input errors are anchored at `end_span`.
  explicit ParseStream(const TokenStream& ts, SpanId end_span = kCallSite);
  ParseStream(const Token* begin, const Token* end, SpanId end_span, Delimiter delimiter);
  // The inside of group `g` (a Group entry); end-of-input errors at its closing delimiter.
  static ParseStream group_content(const Token* g);

  // Raw position (may rest on an invisible group) and the end of this stream.
  [[nodiscard]] const Token* pos() const { return pos_; }
  [[nodiscard]] const Token* end() const { return end_; }
  [[nodiscard]] SpanId end_span() const { return end_span_; }
  [[nodiscard]] Delimiter delimiter() const { return delim_; }
  // The next visible token with invisible groups entered, or nullptr at the end.
  [[nodiscard]] const Token* peek_token() const {
    const Token* p = pos_;
    if (p < end_ && p->kind != TokenKind::GroupEnd &&
        !(p->kind == TokenKind::Group && p->delimiter == Delimiter::None))
      return p;
    return visible(p);
  }
  // The visible token after the next one (a group counts as one), or nullptr.
  [[nodiscard]] const Token* peek_token_at(int n) const;
  // True when no visible token is left.
  [[nodiscard]] bool is_empty() const { return peek_token() == nullptr; }
  // Moves to the position of a fork of this stream.
  void advance_to(const ParseStream& fork) { pos_ = fork.pos_; }
  // The range from `begin` (an earlier pos()) to the current position.
  [[nodiscard]] TokenRange since(const Token* begin) const { return TokenRange{begin, pos_}; }

  // Peeks, all seeing through invisible groups.
  [[nodiscard]] bool peek_punct(std::string_view op) const {     // `::`, `->`, `=` ...
    const Token* t = peek_token();
    if (!t || t->kind != TokenKind::Punct || t->text.size() != 1 || t->text[0] != op[0]) return false;
    return op.size() == 1 || match_punct(pos_, op, nullptr);
  }
  // Up to three punctuation characters glued to each other from here (`<<=` gives "<<="), the
  // first always included; empty when no punctuation follows. Writes into `buf`.
  std::string_view peek_operator(char (&buf)[3]) const;
  [[nodiscard]] bool peek_punct_at(int n, std::string_view op) const;
  [[nodiscard]] bool peek_keyword(std::string_view kw) const;     // a non-raw identifier
  [[nodiscard]] bool peek_keyword_at(int n, std::string_view kw) const;
  [[nodiscard]] bool peek_ident() const;        // an identifier that is not a keyword
  [[nodiscard]] bool peek_ident_any() const;    // any identifier, keywords included
  [[nodiscard]] bool peek_lifetime() const;     // `'` followed by an identifier
  [[nodiscard]] bool peek_literal() const;      // a literal token
  [[nodiscard]] bool peek_group(Delimiter d) const;
  // Raw peek: the next entry is an invisible group (not entered).
  [[nodiscard]] bool peek_none_group() const;

  // Consumers. Each returns the consumed token (the first one of an operator).
  Result<const Token*> expect_punct(std::string_view op);          // "expected `op`"
  bool eat_punct(std::string_view op);
  Result<const Token*> expect_keyword(std::string_view kw);        // "expected `kw`"
  bool eat_keyword(std::string_view kw);
  Result<const Token*> parse_ident();       // refuses keywords
  Result<const Token*> parse_ident_any();   // accepts keywords
  Result<const Token*> parse_lifetime();    // returns the `'`; the identifier follows it
  Result<const Token*> parse_literal();
  // A delimited group; returns the Group entry (use group_content for its inside).
  Result<const Token*> parse_group(Delimiter d);
  // The next raw token tree, invisible groups included as one tree; nullptr at the end.
  const Token* next_token_tree();
  // Consumes the next visible token (a group whole).
  const Token* bump() {
    const Token* t = peek_token();
    if (t) pos_ = after(t);
    return t;
  }

  // "expected `op`" at the next token, or at the end anchor without the end-of-input prefix.
  [[nodiscard]] Error punct_error(std::string_view op) const;
  // "msg" at the next token, or "unexpected end of input, msg" at the end anchor.
  [[nodiscard]] Error error(std::string_view message) const;
  // Fails with "unexpected token" (top level, invisible group) or "unexpected token, expected
  // `)`" (and `]`, `}`) when tokens are left.
  Status finish() const;

 private:
  const Token* visible(const Token* p) const;  // enters invisible groups, leaves their ends
  // The raw position after visible token p, past the ends of invisible groups it closes.
  const Token* after(const Token* p) const {
    const Token* q = p->kind == TokenKind::Group ? p + (p->skip ? p->skip : 1) : p + 1;
    if (q > end_) q = end_;
    return normalize(q);
  }
  // Leaves the ends of entered invisible groups.
  const Token* normalize(const Token* p) const {
    while (p < end_ && p->kind == TokenKind::GroupEnd) ++p;
    return p;
  }
  bool match_punct(const Token* p, std::string_view op, const Token** next) const;

  const Token* pos_ = nullptr;
  const Token* end_ = nullptr;
  SpanId end_span_ = kCallSite;
  Delimiter delim_ = Delimiter::None;
};

// Collects the alternatives tried at one position and words the error: "expected X",
// "expected X or Y", "expected one of: X, Y, Z".
class Lookahead {
 public:
  explicit Lookahead(const ParseStream& s) : s_(&s) {}
  bool punct(std::string_view op, std::string_view display);
  bool keyword(std::string_view kw, std::string_view display);
  bool ident();
  bool lifetime();
  bool literal();
  bool group(Delimiter d);
  [[nodiscard]] Error error() const;

 private:
  void add(std::string_view name);
  const ParseStream* s_;
  std::string_view names_[16];
  int count_ = 0;
};

// Nesting depth of the parse running on this thread.
inline thread_local int g_nesting_depth = 0;

// Bounds the recursion of one parse; the depth is per thread.
class DepthGuard {
 public:
  DepthGuard() { ++g_nesting_depth; }
  ~DepthGuard() { --g_nesting_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  [[nodiscard]] bool too_deep() const { return g_nesting_depth > kMaxNesting; }
  // "nesting too deep" at the next token of `s`.
  [[nodiscard]] Error error(const ParseStream& s) const { return s.error("nesting too deep"); }
};

// Parses the whole of `s` with `parse`, failing with "unexpected token" on leftovers.
template <class T, class F>
Result<T> parse_all(ParseStream s, F&& parse) {
  Result<T> r = parse(s);
  if (!r.ok()) return r;
  Status done = s.finish();
  if (!done.ok()) return std::move(done).error();
  return r;
}

// A comma-separated list filling `s`, a trailing comma allowed: `element(s)` parses each element
// (returning a Status), `on_comma` is told each comma. After an element anything but `,` or the
// end is "expected `,`".
struct IgnoreComma {
  void operator()(const Token*) const {}
};
template <class Element, class OnComma = IgnoreComma>
Status parse_comma_separated(ParseStream& s, Element&& element, OnComma&& on_comma = {}) {
  while (!s.is_empty()) {
    KELP_CHECK(element(s));
    if (s.is_empty()) break;
    KELP_TRY(comma, s.expect_punct(","));
    on_comma(comma);
  }
  return ok_status();
}

}  // namespace kelp::syntax

#endif
