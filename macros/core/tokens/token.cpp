// tokens/token.cpp - builders of the flat token stream.
#include "tokens/token.h"

namespace kelp {

void TokenStream::push_punct(char c, Spacing spacing, SpanId span) {
  // Views into a static table, so the text outlives every stream.
  static constexpr char kChars[] = "=<>!~+-*/%^&|@.,;:#$?'";
  std::string_view all(kChars, sizeof kChars - 1);
  std::size_t at = all.find(c);
  Token& t = push_default();
  t.kind = TokenKind::Punct;
  t.spacing = spacing;
  t.span = span;
  t.text = at == std::string_view::npos ? std::string_view() : all.substr(at, 1);
}

std::size_t TokenStream::open_group(Delimiter delimiter, SpanId span) {
  Token& t = push_default();
  t.kind = TokenKind::Group;
  t.delimiter = delimiter;
  t.span = span;
  t.span_open = span;
  return size_ - 1;
}

std::size_t TokenStream::open_group(Delimiter delimiter, SpanId span, SpanId span_open) {
  std::size_t handle = open_group(delimiter, span);
  data_[handle].span_open = span_open;
  return handle;
}

void TokenStream::close_group(std::size_t handle) {
  KELP_BOUNDS("TokenStream::close_group", handle, size_);
  close_group(handle, data_[handle].span);
}

void TokenStream::close_group(std::size_t handle, SpanId span_close) {
  KELP_BOUNDS("TokenStream::close_group", handle, size_);
  Delimiter delimiter = data_[handle].delimiter;
  Token& end = push_default();
  end.kind = TokenKind::GroupEnd;
  end.delimiter = delimiter;
  end.span = span_close;
  data_[handle].skip = static_cast<std::uint32_t>(size_ - handle);
}

}  // namespace kelp
