// Lossy UTF-8 decoding: one replacement character per maximal ill-formed subpart.
#include <gtest/gtest.h>

#include <string>

#include "unicode/utf8.h"

namespace {

TEST(Utf8Lossy, ReplacesEachMaximalSubpartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE2\x82", r},                         // truncated three-byte sequence
      {"\xE2\x82x", r + "x"},                  // cut short by an ASCII byte
      {"\xF0\x9F\x98", r},                     // truncated four-byte sequence
      {"\xC0\xAF", r + r},                     // overlong lead: never valid, each byte apart
      {"\xED\xA0\x80", r + r + r},             // a surrogate: the second byte is out of range
      {"\xF4\x90\x80\x80", r + r + r + r},     // above U+10FFFF
      {"\x80\x80", r + r},                     // lone continuation bytes
      {"\xE0\xA0", r},                         // shortest valid start of a three-byte form
      {"\xE0\x80", r + r},                     // overlong three-byte form
  };
  for (const auto& c : cases) EXPECT_EQ(kelp::utf8_lossy(c.input), c.expected) << c.input;
}

}  // namespace
