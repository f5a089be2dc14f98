// url/host.h - host parsing of URLs: domains (through domain-to-ASCII), IPv4 in every numeric
// form, IPv6 with compression and embedded IPv4, opaque hosts; each yields its serialised form.
#ifndef KELP_URL_HOST_H
#define KELP_URL_HOST_H

#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace kelp::url {

// The serialised host of `input` (raw, not yet percent-decoded). `opaque` for the host of a
// URL with a non-special scheme.
Result<std::string, ParseError> parse_host(std::string_view input, bool opaque);

}  // namespace kelp::url

#endif
