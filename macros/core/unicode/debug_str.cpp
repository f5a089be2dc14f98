// unicode/debug_str.cpp - escaping for the debug rendering of a text.
#include "unicode/debug_str.h"

#include "unicode/printable.h"
#include "unicode/utf8.h"

namespace kelp {

std::string debug_str(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t cp = decode_utf8(text, i);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\0': out += "\\0"; continue;
      case kInvalidCodePoint: out += "\xEF\xBF\xBD"; continue;
      default: break;
    }
    if (is_escaped_in_debug_form(cp)) {
      out += "\\u{";
      bool started = false;
      for (int shift = 20; shift >= 0; shift -= 4) {
        unsigned digit = (cp >> shift) & 0xF;
        if (digit == 0 && !started && shift > 0) continue;
        started = true;
        out += kHex[digit];
      }
      out += '}';
      continue;
    }
    out.append(text.substr(start, i - start));
  }
  out += '"';
  return out;
}

}  // namespace kelp
