// url/idna.h - international domain names: a host's text to its ASCII form (UTS #46 ToASCII as
// the URL Standard's "domain to ASCII" runs it).
#ifndef KELP_URL_IDNA_H
#define KELP_URL_IDNA_H

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelp::idna {

// Why a domain has no ASCII form.
enum class DomainError : std::uint8_t {
  InvalidUtf8,  // the bytes are not UTF-8
  Disallowed,   // a code point that domain names may not contain (or, strict, outside a-z 0-9 -)
  Punycode,     // an `xn--` label that is not ASCII Punycode or decodes to ASCII only; a label too
                // long to encode
  Label,        // a label breaking a validity rule: not NFC, a leading combining mark, `xn--` after decoding
  Bidi,         // a label breaking the rules for right-to-left text (an ASCII letter-digit-hyphen
                // label may stand beside such text, unless it starts with a digit and follows it)
  Joiner,       // a zero width joiner or non-joiner out of its allowed context
  Length,       // strict: an empty label, a label over 63 or a domain over 253 bytes
  Empty,        // the result is the empty string
};

// The URL Standard's "domain to ASCII" for a host of a special scheme after percent-decoding:
// UTS #46 ToASCII with CheckHyphens false, CheckBidi true, CheckJoiners true,
// UseSTD3ASCIIRules = be_strict, Transitional_Processing false, VerifyDnsLength = be_strict,
// IgnoreInvalidPunycode false. Returns the ASCII domain (lower case), or a failure.
// Forbidden domain code points are left to the caller.
Result<std::string, DomainError> domain_to_ascii(std::string_view domain, bool be_strict = false);

// A short lower-case description of `error`, for messages.
const char* describe(DomainError error);

}  // namespace kelp::idna

#endif
