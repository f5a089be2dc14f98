// tests/robustness/fuzz/url_fuzz.cpp - the URL parser on arbitrary bytes. The text up to the first newline
// is also tried as a base for the rest. A URL that parses serialises to an href that parses
// again to the same URL, with the same components.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using kelp::url::Url;

void require(bool ok) {
  if (!ok) __builtin_trap();
}

void check_idempotent(const Url& url) {
  auto again = kelp::url::parse(url.href());
  require(again.ok());
  const Url& b = *again;
  require(b.href() == url.href());
  require(b.protocol() == url.protocol() && b.username() == url.username() && b.password() == url.password());
  require(b.host() == url.host() && b.hostname() == url.hostname() && b.port() == url.port());
  require(b.pathname() == url.pathname() && b.search() == url.search() && b.hash() == url.hash());
  require(b.origin() == url.origin());
  require(b.has_host() == url.has_host() && b.has_opaque_path() == url.has_opaque_path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exactly sized copy, so that reads past the end are caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto url = kelp::url::parse(text);
  if (url.ok()) check_idempotent(*url);
  const std::size_t newline = text.find('\n');
  if (newline != std::string::npos) {
    auto base = kelp::url::parse(std::string_view(text).substr(0, newline));
    if (base.ok()) {
      auto relative = kelp::url::parse(std::string_view(text).substr(newline + 1), &*base);
      if (relative.ok()) check_idempotent(*relative);
    }
  }
  return 0;
}
