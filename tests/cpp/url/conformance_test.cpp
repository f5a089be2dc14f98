// The WHATWG URL conformance data (tests/conformance/data/url/): every case of urltestdata.json agrees on
// failure or success and on every component given; toascii.json and IdnaTestV2.json agree on
// the host of "https://" + input + "/x", or on its failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.h"
#include "support/json_cases.h"

namespace kelp::url {
namespace {

using testing::JsonCase;

std::string show(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct Mismatches {
  std::vector<std::string> lines;
  void add(const std::string& line) { lines.push_back(line); }
  std::string text() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

// Parses `input` against `base` (when given); the base itself must parse.
Result<Url, ParseError> parse_against(const std::string& input, const std::string* base) {
  if (base == nullptr) return parse(input);
  auto parsed_base = parse(*base);
  if (!parsed_base.ok()) return ParseError::RelativeUrlWithoutBase;
  return parse(input, &*parsed_base);
}

TEST(UrlConformance, UrlTestData) {
  const auto data = testing::read_json_cases("url/urltestdata.json");
  ASSERT_TRUE(data.has_value());
  Mismatches bad;
  int cases = 0;
  for (const JsonCase& t : *data) {
    ++cases;
    const std::string input = *t.at("input");
    const std::optional<std::string> base = t.at("base");
    const std::string label = show(input) + (base ? " against " + show(*base) : "");
    auto url = parse_against(input, base ? &*base : nullptr);
    if (t.count("failure")) {
      if (url.ok()) bad.add(label + ": parsed as " + show(std::string(url->href())) + ", expected failure");
      if (t.count("relativeTo")) {
        // Such inputs fail only without a base: they parse against a hierarchical base (of their
        // own scheme, when they name one), and "any-base" ones against an opaque-path base too.
        const std::size_t letters = input.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
        const std::string scheme = letters != std::string::npos && letters > 0 && input[letters] == ':'
                                       ? input.substr(0, letters)
                                       : "http";
        const std::string hierarchical = scheme + "://example.com/dir/file";
        const std::string opaque = "sc:opaque";
        if (!parse_against(input, &hierarchical).ok()) bad.add(label + ": fails against " + hierarchical);
        if (t.at("relativeTo") == "any-base" && !parse_against(input, &opaque).ok())
          bad.add(label + ": fails against " + opaque);
      }
      continue;
    }
    if (!url.ok()) {
      bad.add(label + ": failed (" + std::string(message(url.error())) + "), expected " + show(*t.at("href")));
      continue;
    }
    auto check = [&](const char* key, const std::string& actual) {
      auto expected = t.find(key);
      if (expected != t.end() && expected->second != actual)
        bad.add(label + ": " + key + " " + show(actual) + ", expected " + show(expected->second.value_or("null")));
    };
    check("href", std::string(url->href()));
    check("protocol", std::string(url->protocol()));
    check("username", std::string(url->username()));
    check("password", std::string(url->password()));
    check("host", std::string(url->host()));
    check("hostname", std::string(url->hostname()));
    check("port", std::string(url->port()));
    check("pathname", std::string(url->pathname()));
    check("search", std::string(url->search()));
    check("hash", std::string(url->hash()));
    check("origin", url->origin());
    // Serialising and parsing again changes nothing.
    auto again = parse(url->href());
    if (!again.ok() || again->href() != url->href())
      bad.add(label + ": href " + show(std::string(url->href())) + " does not parse back to itself");
  }
  EXPECT_EQ(cases, 866);
  EXPECT_TRUE(bad.lines.empty()) << bad.lines.size() << " of " << cases << " cases disagree:\n" << bad.text();
}

void check_domain_file(const char* name, int expected_cases, int expected_skipped) {
  const auto data = testing::read_json_cases(std::string("url/") + name);
  ASSERT_TRUE(data.has_value());
  Mismatches bad;
  int cases = 0;
  int skipped = 0;
  for (const JsonCase& t : *data) {
    ++cases;
    const std::string input = *t.at("input");
    // An empty host cannot be written this way: "https:///x" has the host "x".
    if (input.empty()) {
      ++skipped;
      continue;
    }
    const std::optional<std::string> output = t.at("output");
    auto url = parse("https://" + input + "/x");
    if (!output) {
      if (url.ok()) bad.add(show(input) + ": host " + show(std::string(url->host())) + ", expected failure");
    } else if (!url.ok()) {
      bad.add(show(input) + ": failed (" + std::string(message(url.error())) + "), expected " + show(*output));
    } else if (url->host() != *output) {
      bad.add(show(input) + ": host " + show(std::string(url->host())) + ", expected " + show(*output));
    }
  }
  EXPECT_EQ(cases, expected_cases);
  EXPECT_EQ(skipped, expected_skipped);
  EXPECT_TRUE(bad.lines.empty()) << bad.lines.size() << " of " << cases << " cases disagree:\n" << bad.text();
}

TEST(UrlConformance, ToAscii) { check_domain_file("toascii.json", 47, 0); }
TEST(UrlConformance, IdnaTestV2) { check_domain_file("IdnaTestV2.json", 2622, 1); }

}  // namespace
}  // namespace kelp::url
