// url/punycode.h - Punycode (RFC 3492): the ASCII form of a label's code points and back.
// Both directions run in O(n log n), with every integer step checked for overflow.
#ifndef KELP_URL_PUNYCODE_H
#define KELP_URL_PUNYCODE_H

#include <string>
#include <string_view>

#include "url/code_points.h"

namespace kelp::punycode {

// Decodes `input` (the part after "xn--"; digits in either case) and appends the code points to
// `out`. False when `input` is not valid Punycode, overflows, or decodes to a code point that is
// ASCII, a surrogate or above U+10FFFF.
bool decode(std::string_view input, CodePoints& out);

// Encodes `input` (code points up to U+10FFFF) and appends the ASCII result, without "xn--", to
// `out`. False only on overflow.
bool encode(std::u32string_view input, std::string& out);

}  // namespace kelp::punycode

#endif
