// url/idna_standin.h - ASCII-only domain-to-ASCII, until the full one is in place.
#ifndef KELP_URL_IDNA_STANDIN_H
#define KELP_URL_IDNA_STANDIN_H

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelp::idna {

enum class DomainError : std::uint8_t { NonAscii };

// The domain in ASCII lower case; any non-ASCII code point fails.
Result<std::string, DomainError> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace kelp::idna

#endif
