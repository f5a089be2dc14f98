// Domain-to-ASCII fuzz target: any bytes give a result or a failure; a result is ASCII without
// upper-case letters and maps to itself, strict or not; Punycode of the label decodes back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/idna.h"
#include "url/punycode.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

void check(std::string_view input, bool strict) {
  auto first = kelp::idna::domain_to_ascii(input, strict);
  if (!first.ok()) return;
  for (char c : *first) require(static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z'));
  auto second = kelp::idna::domain_to_ascii(*first, strict);
  require(second.ok() && *second == *first);
  if (strict) {
    auto lenient = kelp::idna::domain_to_ascii(*first, false);
    require(lenient.ok() && *lenient == *first);
  }
}

// The input read as Punycode: whatever decodes encodes to text that decodes the same.
void check_punycode(std::string_view input) {
  kelp::CodePoints decoded;
  if (!kelp::punycode::decode(input, decoded)) return;
  std::string encoded;
  require(kelp::punycode::encode(kelp::view(decoded), encoded));
  kelp::CodePoints again;
  require(kelp::punycode::decode(encoded, again) && kelp::view(again) == kelp::view(decoded));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exactly sized copy, so that reads past the end are caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  check(text, false);
  check(text, true);
  check_punycode(text);
  return 0;
}
