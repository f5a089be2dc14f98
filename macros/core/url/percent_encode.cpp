// url/percent_encode.cpp - the encode-set table and the bulk encoding and decoding.
#include "url/percent_encode.h"

namespace kelp::url {

namespace detail_percent {

constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(set); }

// Each byte holds one bit per encode set, so a membership test is one load and one mask. `add` ORs
// bits in, letting a character be listed more than once; `chars` must be ASCII to stay within the
// 128 entries.
struct SetTable {
  std::uint8_t sets[128] = {};
  constexpr void add(std::string_view chars, std::uint8_t mask) {
    for (char c : chars) sets[static_cast<unsigned char>(c)] |= mask;
  }
};

// '#' ends up as 2 | 4 | 8 | 16 = 30, so Fragment leaves it bare. Controls and U+007F stay 0
// because `in_encode_set` answers for them before reading the table.
constexpr SetTable make_table() {
  SetTable t;
  const std::uint8_t query_and_up = bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery) | bit(EncodeSet::Path) |
                                    bit(EncodeSet::Userinfo);
  t.add(" \"<>", query_and_up | bit(EncodeSet::Fragment));
  t.add("#", query_and_up);
  t.add("`", bit(EncodeSet::Fragment) | bit(EncodeSet::Path) | bit(EncodeSet::Userinfo));
  t.add("'", bit(EncodeSet::SpecialQuery));
  t.add("?^{}", bit(EncodeSet::Path) | bit(EncodeSet::Userinfo));
  t.add("/:;=@[\\]|", bit(EncodeSet::Userinfo));
  return t;
}

constexpr SetTable kTable = make_table();
// Filled from constant expressions, so it is ready before any dynamic initialiser runs.
const std::uint8_t kAsciiSets[128] = {
#define KELP_ROW(i) kTable.sets[i], kTable.sets[i + 1], kTable.sets[i + 2], kTable.sets[i + 3], \
    kTable.sets[i + 4], kTable.sets[i + 5], kTable.sets[i + 6], kTable.sets[i + 7]
    KELP_ROW(0),  KELP_ROW(8),  KELP_ROW(16), KELP_ROW(24), KELP_ROW(32), KELP_ROW(40),  KELP_ROW(48),  KELP_ROW(56),
    KELP_ROW(64), KELP_ROW(72), KELP_ROW(80), KELP_ROW(88), KELP_ROW(96), KELP_ROW(104), KELP_ROW(112), KELP_ROW(120),
#undef KELP_ROW
};

}  // namespace detail_percent

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    // Bytes outside the set are copied as one run: "a b" under Query appends "a", "%20", "b".
    const char* run = p;
    while (p < end && !in_encode_set(static_cast<unsigned char>(*p), set)) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p < end) append_percent_encoded(out, static_cast<unsigned char>(*p++), set);
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  // Decoding never lengthens the text, so one reservation is enough.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs both digits in range; a cut-off "%4" or a bad "%zz" is copied literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // With the loop's own increment this passes the whole triple, so output is not decoded
        // again: "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace kelp::url
