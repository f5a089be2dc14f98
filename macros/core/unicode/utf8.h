// unicode/utf8.h - decoding and encoding UTF-8 one code point at a time.
#ifndef KELP_UNICODE_UTF8_H
#define KELP_UNICODE_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kelp {

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

// Decodes the code point at `text[i]` and advances `i` past it. An invalid or truncated
// sequence yields kInvalidCodePoint and advances `i` by one byte.
inline char32_t decode_utf8(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) { ++i; return b0; }
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || i + len > text.size()) { ++i; return kInvalidCodePoint; }
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) { ++i; return kInvalidCodePoint; }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kInvalidCodePoint; }
  i += len;
  return cp;
}

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the maximal subpart of an ill-formed sequence at `text[i]` (at least 1): its lead
// byte and the continuation bytes that could still have begun a valid sequence.
inline std::size_t utf8_maximal_subpart(std::string_view text, std::size_t i) {
  unsigned char b0 = static_cast<unsigned char>(text[i]);
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (len == 0 || b0 > 0xF4) return 1;
  unsigned char lo = 0x80, hi = 0xBF;  // the range allowed for the second byte
  if (b0 == 0xE0) lo = 0xA0;
  else if (b0 == 0xED) hi = 0x9F;
  else if (b0 == 0xF0) lo = 0x90;
  else if (b0 == 0xF4) hi = 0x8F;
  std::size_t n = 1;
  while (n < len && i + n < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i + n]);
    if (b < lo || b > hi) break;
    lo = 0x80;
    hi = 0xBF;
    ++n;
  }
  return n;
}

// `bytes` with each maximal ill-formed subpart replaced by one U+FFFD, as Rust's
// from_utf8_lossy (and the WHATWG UTF-8 decoder) does.
inline std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t start = i;
    char32_t cp = decode_utf8(bytes, i);
    if (cp == kInvalidCodePoint) {
      out += "\xEF\xBF\xBD";
      i = start + utf8_maximal_subpart(bytes, start);
    } else {
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

inline bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();)
    if (decode_utf8(bytes, i) == kInvalidCodePoint) return false;
  return true;
}

}  // namespace kelp

#endif
