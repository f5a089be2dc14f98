// unicode/printable.h - which characters a debug form writes as `\u{...}` rather than as
// themselves: Rust's rule for `{:?}` of a `str` (not printable, or grapheme-extending).
#ifndef KELP_UNICODE_PRINTABLE_H
#define KELP_UNICODE_PRINTABLE_H

namespace kelp {

namespace printable_detail {
bool is_escaped_above_ascii(char32_t c);  // printable_tables.cpp
}  // namespace printable_detail

// Whether `c` is written escaped; `"`, `\` and the characters with a short escape (\t \r \n
// \0) are the caller's to handle.
inline bool is_escaped_in_debug_form(char32_t c) {
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  return printable_detail::is_escaped_above_ascii(c);
}

}  // namespace kelp

#endif
