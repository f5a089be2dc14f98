// url/idna_standin.cpp - ASCII-only domain-to-ASCII.
#include "url/idna_standin.h"

namespace kelp::idna {

Result<std::string, DomainError> domain_to_ascii(std::string_view domain, bool) {
  std::string out(domain);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) return DomainError::NonAscii;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kelp::idna
