// url/percent_encode.h - the percent-encode sets of URLs, percent-encoding and -decoding of bytes.
#ifndef KELP_URL_PERCENT_ENCODE_H
#define KELP_URL_PERCENT_ENCODE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "base/inline.h"

namespace kelp::url {

// Each set holds the C0 controls, U+007F and every non-ASCII byte, plus the ASCII listed.
enum class EncodeSet : std::uint8_t {
  C0Control = 0,     // nothing more
  Fragment = 1,      // space " < > `
  Query = 2,         // space " # < >
  SpecialQuery = 4,  // the query set and '
  Path = 8,          // the query set and ? ^ ` { }
  Userinfo = 16,     // the path set and / : ; = @ [ \ ] |
};

namespace detail_percent {
extern const std::uint8_t kAsciiSets[128];
}

KELP_INLINE bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c >= 0x7F) return true;
  return (detail_percent::kAsciiSets[c] & static_cast<std::uint8_t>(set)) != 0;
}

// Appends `byte`, as "%XY" (upper-case hex) when it is in `set`.
inline void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  if (!in_encode_set(byte, set)) {
    out += static_cast<char>(byte);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char triple[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
  out.append(triple, 3);
}

// Appends every byte of `bytes` (UTF-8) percent-encoded with `set`.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// The bytes of `text` with every "%XY" (X, Y hex digits) replaced by the byte it names.
std::string percent_decode(std::string_view text);

// The value of an ASCII hex digit, or -1.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kelp::url

#endif
