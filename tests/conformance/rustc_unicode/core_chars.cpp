// The core's answers for every code point, in the form chars.rs prints rustc's (see there),
// plus a last field for the identifier classes: `s` XID_Start (and so XID_Continue), `c`
// XID_Continue only, `-` neither. ALNUM is `!` where the two alphanumeric tables disagree.
#include <cstdio>
#include <string>

#include "unicode/alphanumeric.h"
#include "unicode/debug_str.h"
#include "unicode/unicode_case.h"
#include "unicode/utf8.h"
#include "unicode/xid.h"

namespace {

void mapping(char32_t c, const std::string& utf8, std::string& line) {
  std::size_t i = 0;
  const char32_t first = kelp::decode_utf8(utf8, i);
  if (first == c && i == utf8.size()) {
    line += '=';
    return;
  }
  char hex[16];
  i = 0;
  for (bool more = false; i < utf8.size(); more = true) {
    std::snprintf(hex, sizeof hex, "%s%X", more ? "," : "", static_cast<unsigned>(kelp::decode_utf8(utf8, i)));
    line += hex;
  }
}

}  // namespace

int main() {
  std::string line, mapped, one;
  char hex[32];
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const bool alnum = kelp::is_alphanumeric(c);
    std::snprintf(hex, sizeof hex, "%X %s ", static_cast<unsigned>(c),
                  alnum != kelp::dotenv::is_alphanumeric(c) ? "!" : alnum ? "1" : "0");
    line = hex;
    mapped.clear();
    kelp::to_lower_full(c, mapped);
    mapping(c, mapped, line);
    line += ' ';
    mapped.clear();
    kelp::to_upper_full(c, mapped);
    mapping(c, mapped, line);
    line += ' ';
    one.clear();
    kelp::append_utf8(one, c);
    const std::string debug = kelp::debug_str(one);
    const std::string inner = debug.substr(1, debug.size() - 2);
    std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
    line += inner == one ? "=" : inner == hex ? "u" : inner.c_str();
    line += kelp::is_xid_start(c) ? " s\n" : kelp::is_xid_continue(c) ? " c\n" : " -\n";
    std::fputs(line.c_str(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
