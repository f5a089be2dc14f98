// url/idna_standin.cpp - ASCII-only domain-to-ASCII, until the full one is in place.
#include "url/idna.h"

namespace kelp::idna {

Result<std::string, DomainError> domain_to_ascii(std::string_view domain, bool) {
  std::string out(domain);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) return DomainError::Disallowed;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kelp::idna
