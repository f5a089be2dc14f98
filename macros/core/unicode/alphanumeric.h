// unicode/alphanumeric.h - letters and digits of any script (Unicode Alphabetic or numeric),
// the characters of an unbraced `$name` substitution. ASCII inline; the rest from a table.
#ifndef KELP_UNICODE_ALPHANUMERIC_H
#define KELP_UNICODE_ALPHANUMERIC_H

namespace kelp::dotenv {

namespace alphanumeric_detail {
bool is_alphanumeric_above_ascii(char32_t c);  // alphanumeric_tables.cpp
}  // namespace alphanumeric_detail

inline bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return alphanumeric_detail::is_alphanumeric_above_ascii(c);
}

// Unicode White_Space.
inline bool is_whitespace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace kelp::dotenv

#endif
