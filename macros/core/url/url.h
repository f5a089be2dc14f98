// url/url.h - URLs parsed by the WHATWG URL Standard's basic URL parser, with or without a base.
// A Url owns its serialised text (href) and reads every component from offsets into it.
#ifndef KELP_URL_URL_H
#define KELP_URL_URL_H

#include <cstdint>
#include <string>
#include <string_view>

#include "base/optional.h"
#include "base/result.h"

namespace kelp::url {

enum class ParseError : std::uint8_t {
  RelativeUrlWithoutBase,
  EmptyHost,
  IdnaError,
  InvalidDomainCharacter,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  RelativeUrlWithCannotBeABaseBase,
  Overflow,
};

// The message users see for each kind, e.g. "relative URL without a base".
std::string_view message(ParseError error);

namespace detail_parser {
struct Record;
}  // namespace detail_parser

class Url {
 public:
  // The whole URL, as serialised.
  std::string_view href() const { return href_; }
  // The scheme in lower case, without ':'.
  std::string_view scheme() const { return part(0, scheme_end_); }

  // The URL API getters.
  std::string_view protocol() const { return part(0, scheme_end_ + 1); }
  std::string_view username() const { return part(username_start_, username_end_); }
  std::string_view password() const { return part(password_start_, password_end_); }
  std::string_view host() const { return part(host_start_, port_end_); }
  std::string_view hostname() const { return part(host_start_, host_end_); }
  std::string_view port() const { return port_end_ == host_end_ ? std::string_view() : part(host_end_ + 1, port_end_); }
  std::string_view pathname() const { return part(path_start_, path_end()); }
  std::string_view search() const;
  std::string_view hash() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp (and blob: URLs of http and https),
  // "null" for every other URL.
  std::string origin() const;

  // Whether the URL has a host (possibly empty, as in "file:///x"); false for "mailto:x".
  bool has_host() const { return has_host_; }
  // Whether the path is one opaque text ("mailto:x") rather than a list of segments.
  bool has_opaque_path() const { return opaque_path_; }
  // The port, when the URL names one other than its scheme's default.
  Optional<std::uint16_t> port_number() const {
    return port_end_ == host_end_ ? Optional<std::uint16_t>() : Optional<std::uint16_t>(port_value_);
  }
  // The query and the fragment without '?' and '#'; nullopt when absent.
  Optional<std::string_view> query() const;
  Optional<std::string_view> fragment() const;

 private:
  friend struct detail_parser::Record;  // writes the text and offsets
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFF;

  std::string_view part(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }
  std::uint32_t path_end() const {
    return query_start_ != kAbsent ? query_start_ : fragment_start_ != kAbsent ? fragment_start_ : size();
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(href_.size()); }

  // href_ = scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path
  //         ["?" query] ["#" fragment]
  std::string href_;
  std::uint32_t scheme_end_ = 0;                          // the ':'
  std::uint32_t username_start_ = 0, username_end_ = 0;
  std::uint32_t password_start_ = 0, password_end_ = 0;
  std::uint32_t host_start_ = 0, host_end_ = 0;
  std::uint32_t port_end_ = 0;                            // == host_end_ without a port
  std::uint32_t path_start_ = 0;
  std::uint32_t query_start_ = kAbsent;                   // the '?'
  std::uint32_t fragment_start_ = kAbsent;                // the '#'
  std::uint16_t port_value_ = 0;
  bool has_host_ = false;
  bool opaque_path_ = false;
};

// Parses `input` (UTF-8; invalid sequences read as U+FFFD) against `base`, if any.
Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

}  // namespace kelp::url

#endif
