// tokens/token.h - the token model shared by every part of the core.
// A token stream is a flat vector: a group is a Group entry, its contents, then a GroupEnd entry.
#ifndef KELP_TOKENS_TOKEN_H
#define KELP_TOKENS_TOKEN_H

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "base/bounds.h"
#include "base/inline.h"
#include "base/span.h"
#include "base/vec.h"

namespace kelp {

enum class TokenKind : std::uint8_t { Ident, Punct, Literal, Group, GroupEnd };
enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Alone, Joint };

// One entry of a flat token stream. Texts are views: into the input buffer of the current
// call, into a template, or into the text arena (base/arena.h).
struct Token {
  TokenKind kind = TokenKind::Ident;
  Spacing spacing = Spacing::Alone;          // Punct only
  Delimiter delimiter = Delimiter::None;     // Group and GroupEnd
  bool raw = false;                          // Ident only: written r#name
  SpanId span = kCallSite;                   // Group: whole group; GroupEnd: closing delimiter
  SpanId span_open = kCallSite;              // Group only: opening delimiter
  std::uint32_t skip = 1;                    // entries from this one to the next sibling
  std::string_view text;                     // Ident: name without r#; Punct: one char; Literal: source

  [[nodiscard]] bool is_ident(std::string_view name) const {
    return kind == TokenKind::Ident && !raw && text == name;
  }
  [[nodiscard]] bool is_punct(char c) const {
    return kind == TokenKind::Punct && text.size() == 1 && text[0] == c;
  }
  [[nodiscard]] bool is_group(Delimiter d) const { return kind == TokenKind::Group && delimiter == d; }
};

static_assert(std::is_trivially_copyable_v<Token>, "tokens are copied as bytes");

// Token streams usually hold many entries.
template <>
inline constexpr std::size_t kVecFirstCapacity<Token> = 16;

// A read-only view of consecutive entries.
struct TokenSpan {
  const Token* first = nullptr;
  std::size_t count = 0;

  [[nodiscard]] const Token* data() const { return first; }
  [[nodiscard]] std::size_t size() const { return count; }
  [[nodiscard]] bool empty() const { return count == 0; }
  [[nodiscard]] const Token* begin() const { return first; }
  [[nodiscard]] const Token* end() const { return first + count; }
  [[nodiscard]] const Token& operator[](std::size_t i) const {
    KELP_BOUNDS("TokenSpan[]", i, count);
    return first[i];
  }
  [[nodiscard]] const Token& back() const {
    KELP_BOUNDS("TokenSpan::back", 0, count);
    return first[count - 1];
  }
};

// An owned flat token stream with builders that keep the group structure valid. It is a Vec<Token>
// (its growth, size checks and bounds checks), entries copied as bytes: appending a run of tokens
// is a memcpy, and pushing one is inlined, which keeps the core fast even when it is compiled
// without optimisation.
class TokenStream : Vec<Token> {
 public:
  [[nodiscard]] TokenSpan tokens() const { return TokenSpan{data_, size_}; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  using Vec<Token>::reserve;

  KELP_INLINE void push_ident(std::string_view name, SpanId span = kCallSite, bool raw = false) {
    Token& t = push_default();
    t.kind = TokenKind::Ident;
    t.raw = raw;
    t.span = span;
    t.text = name;
  }
  void push_punct(char c, Spacing spacing, SpanId span = kCallSite);
  KELP_INLINE void push_literal(std::string_view source, SpanId span = kCallSite) {
    Token& t = push_default();
    t.kind = TokenKind::Literal;
    t.span = span;
    t.text = source;
  }
  // Appends one entry as it is (it may be one of this stream's); a Group entry must later be closed
  // with close_pushed_group.
  KELP_INLINE void push_token(const Token& t) { push_bytes(t); }
  // Completes a Group pushed with push_token at `handle` whose GroupEnd was just pushed.
  void close_pushed_group(std::size_t handle) { set_group_skip(handle, size_); }
  // The Group at `handle` ends just before entry `next` (its GroupEnd is at next - 1).
  void set_group_skip(std::size_t handle, std::size_t next) {
    KELP_BOUNDS("TokenStream::set_group_skip", handle, size_);
    data_[handle].skip = static_cast<std::uint32_t>(next - handle);
  }
  // Gives every entry from `from` on the span `span` (delimiters included).
  void set_spans(std::size_t from, SpanId span) {
    for (std::size_t i = from; i < size_; ++i) data_[i].span = data_[i].span_open = span;
  }
  // Opens a group; returns a handle for close_group. Groups must be closed innermost first.
  std::size_t open_group(Delimiter delimiter, SpanId span = kCallSite);
  void close_group(std::size_t handle);
  // The same, with its own spans for the delimiters (input read from source or the host).
  std::size_t open_group(Delimiter delimiter, SpanId span, SpanId span_open);
  void close_group(std::size_t handle, SpanId span_close);
  // Appends whole token trees (a run of complete trees, e.g. another stream or a slice of one,
  // this stream's own included).
  KELP_INLINE void append(const Token* first, const Token* last) {
    std::size_t n = static_cast<std::size_t>(last - first);
    if (n == 0) return;
    if (n > capacity_ - size_) first = grow_keeping(first, n);
    std::memcpy(static_cast<void*>(data_ + size_), first, n * sizeof(Token));
    size_ += n;
  }
  void append(const TokenStream& other) { append(other.data_, other.data_ + other.size_); }

 private:
  // An entry of default fields, pushed without a constructor call.
  KELP_INLINE Token& push_default() {
    static constexpr Token kDefault{};
    if (size_ == capacity_) [[unlikely]] reserve(size_ + 1);  // a call, not growth inlined here
    Token* t = data_ + size_;
    std::memcpy(static_cast<void*>(t), &kDefault, sizeof(Token));
    ++size_;
    return *t;
  }
};

}  // namespace kelp

#endif
