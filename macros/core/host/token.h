// host/token.h - the token model shared by every part of the core.
// A token stream is a flat vector: a group is a Group entry, its contents, then a GroupEnd entry.
#ifndef KELP_HOST_TOKEN_H
#define KELP_HOST_TOKEN_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelp {

// Index into the span table the Rust side keeps for one macro call; 0 is the call site.
using SpanId = std::uint32_t;
inline constexpr SpanId kCallSite = 0;

enum class TokenKind : std::uint8_t { Ident, Punct, Literal, Group, GroupEnd };
enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Alone, Joint };

// One entry of a flat token stream. Texts are views: into the input buffer of the current
// call, into a template, or into the text arena (support/arena.h).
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

// An owned flat token stream with builders that keep the group structure valid.
class TokenStream {
 public:
  TokenStream() = default;

  [[nodiscard]] const std::vector<Token>& tokens() const { return tokens_; }
  [[nodiscard]] bool empty() const { return tokens_.empty(); }
  [[nodiscard]] std::size_t size() const { return tokens_.size(); }
  void reserve(std::size_t n) { tokens_.reserve(n); }

  void push_ident(std::string_view name, SpanId span = kCallSite, bool raw = false) {
    Token t;
    t.kind = TokenKind::Ident;
    t.raw = raw;
    t.span = span;
    t.text = name;
    tokens_.push_back(t);
  }
  void push_punct(char c, Spacing spacing, SpanId span = kCallSite);
  void push_literal(std::string_view source, SpanId span = kCallSite) {
    Token t;
    t.kind = TokenKind::Literal;
    t.span = span;
    t.text = source;
    tokens_.push_back(t);
  }
  // Appends one entry as it is; a Group entry must later be closed with close_pushed_group.
  void push_token(const Token& t) { tokens_.push_back(t); }
  // Completes a Group pushed with push_token at `handle` whose GroupEnd was just pushed.
  void close_pushed_group(std::size_t handle) {
    tokens_[handle].skip = static_cast<std::uint32_t>(tokens_.size() - handle);
  }
  // Opens a group; returns a handle for close_group. Groups must be closed innermost first.
  std::size_t open_group(Delimiter delimiter, SpanId span = kCallSite);
  void close_group(std::size_t handle);
  // The same, with its own spans for the delimiters (input read from source or the host).
  std::size_t open_group(Delimiter delimiter, SpanId span, SpanId span_open);
  void close_group(std::size_t handle, SpanId span_close);
  // Appends whole token trees (a run of complete trees, e.g. another stream or a slice of one).
  void append(const Token* first, const Token* last);
  void append(const TokenStream& other) { append(other.tokens_.data(), other.tokens_.data() + other.tokens_.size()); }

 private:
  std::vector<Token> tokens_;
};

}  // namespace kelp

#endif
