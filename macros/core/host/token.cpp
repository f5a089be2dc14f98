// host/token.cpp - builders of the flat token stream.
#include "host/token.h"

namespace kelp {

// A character outside the table still adds an entry, but with empty text. decode_tokens looks for
// exactly that to reject a bad punctuation byte.
void TokenStream::push_punct(char c, Spacing spacing, SpanId span) {
  // Views into a static table, so the text outlives every stream.
  static constexpr char kChars[] = "=<>!~+-*/%^&|@.,;:#$?'";
  // The terminating NUL is left out, so '\0' is not found as a mark.
  std::string_view all(kChars, sizeof kChars - 1);
  std::size_t at = all.find(c);
  Token t;
  t.kind = TokenKind::Punct;
  t.spacing = spacing;
  t.span = span;
  t.text = at == std::string_view::npos ? std::string_view() : all.substr(at, 1);
  tokens_.push_back(t);
}

// The handle is an index rather than a pointer, so it stays good when later pushes reallocate the
// vector.
std::size_t TokenStream::open_group(Delimiter delimiter, SpanId span) {
  Token t;
  t.kind = TokenKind::Group;
  t.delimiter = delimiter;
  t.span = span;
  t.span_open = span;
  tokens_.push_back(t);
  return tokens_.size() - 1;
}

std::size_t TokenStream::open_group(Delimiter delimiter, SpanId span, SpanId span_open) {
  std::size_t handle = open_group(delimiter, span);
  tokens_[handle].span_open = span_open;
  return handle;
}

void TokenStream::close_group(std::size_t handle) { close_group(handle, tokens_[handle].span); }

// `skip` is set once the end entry is in. With the group at 2, two plain tokens at 3 and 4 and the
// end at 5, the size is 6 and skip is 4; write_tokens finds the end at skip - 1.
void TokenStream::close_group(std::size_t handle, SpanId span_close) {
  Token end;
  end.kind = TokenKind::GroupEnd;
  end.delimiter = tokens_[handle].delimiter;
  end.span = span_close;
  tokens_.push_back(end);
  tokens_[handle].skip = static_cast<std::uint32_t>(tokens_.size() - handle);
}

// `skip` is a relative distance, so copied groups stay valid at their new position.
void TokenStream::append(const Token* first, const Token* last) {
  tokens_.insert(tokens_.end(), first, last);
}

}  // namespace kelp
