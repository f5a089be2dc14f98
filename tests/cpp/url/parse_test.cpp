// URL parsing beyond the conformance data: the error kind of each failure and its message,
// database URLs and their components, copies that own their text, and hostile inputs
// (megabytes of dots, percent signs, "../", brackets or at signs; invalid UTF-8).
#include <gtest/gtest.h>

#include <string>

#include "url/url.h"

namespace kelp::url {
namespace {

TEST(UrlParse, EveryFailureHasItsKindAndMessage) {
  struct Case {
    const char* input;
    ParseError error;
    const char* message;
  };
  const Case cases[] = {
      {"", ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"db.sqlite", ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"a%b:c", ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"http://", ParseError::EmptyHost, "empty host"},
      {"http://user@/db", ParseError::EmptyHost, "empty host"},
      {"http://:80/", ParseError::EmptyHost, "empty host"},
      {"sc://:1/", ParseError::EmptyHost, "empty host"},
      {"http://a%EF%BF%BDb/", ParseError::IdnaError, "invalid international domain name"},
      {"http://%80/", ParseError::IdnaError, "invalid international domain name"},
      {"http://exa mple.com/", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"http://a%25b/", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"http://a%00b/", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"postgres://db host/app", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"postgres://a<b/app", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"postgres://h:port/app", ParseError::InvalidPort, "invalid port number"},
      {"postgres://h:65536/app", ParseError::InvalidPort, "invalid port number"},
      {"postgres://h:5%/app", ParseError::InvalidPort, "invalid port number"},
      {"postgres://h:%", ParseError::InvalidPort, "invalid port number"},
      {"http://h:99999999999999999999999/", ParseError::InvalidPort, "invalid port number"},
      {"http://1.2.3.256/", ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {"http://1.2.3.4.5/", ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {"http://0x100000000/", ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {"http://a.09/", ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {"http://[::1/", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
      {"http://[1::2::3]/", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
      {"http://[::1.2.3.256]/", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
      {"postgres://[db]/app", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
  };
  for (const Case& c : cases) {
    auto url = parse(c.input);
    ASSERT_FALSE(url.ok()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error(), c.error) << c.input;
    EXPECT_EQ(message(url.error()), c.message) << c.input;
  }
  auto opaque_base = parse("mailto:someone@example.com");
  ASSERT_TRUE(opaque_base.ok());
  auto relative = parse("other", &*opaque_base);
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(message(relative.error()), "relative URL with a cannot-be-a-base base");
  EXPECT_EQ(message(ParseError::Overflow), "URLs more than 4 GB are not supported");
}

TEST(UrlParse, DatabaseUrls) {
  auto pg = parse("POSTGRES://user:p%40ss w@DB.example.com:5432/app?sslmode=require#x");
  ASSERT_TRUE(pg.ok());
  EXPECT_EQ(pg->href(), "postgres://user:p%40ss%20w@DB.example.com:5432/app?sslmode=require#x");
  EXPECT_EQ(pg->scheme(), "postgres");
  EXPECT_EQ(pg->protocol(), "postgres:");
  EXPECT_EQ(pg->username(), "user");
  EXPECT_EQ(pg->password(), "p%40ss%20w");
  EXPECT_EQ(pg->hostname(), "DB.example.com");  // an opaque host keeps its case
  EXPECT_EQ(pg->host(), "DB.example.com:5432");
  EXPECT_EQ(pg->port(), "5432");
  EXPECT_EQ(pg->port_number(), 5432);
  EXPECT_EQ(pg->pathname(), "/app");
  EXPECT_EQ(pg->search(), "?sslmode=require");
  EXPECT_EQ(pg->query(), "sslmode=require");
  EXPECT_EQ(pg->hash(), "#x");
  EXPECT_EQ(pg->origin(), "null");

  auto sqlite = parse("sqlite::memory:");
  ASSERT_TRUE(sqlite.ok());
  EXPECT_EQ(sqlite->scheme(), "sqlite");
  EXPECT_TRUE(sqlite->has_opaque_path());
  EXPECT_FALSE(sqlite->has_host());
  EXPECT_EQ(sqlite->pathname(), ":memory:");
  EXPECT_EQ(sqlite->query(), std::nullopt);

  auto empty_query = parse("mysql://root@localhost/db?#");
  ASSERT_TRUE(empty_query.ok());
  EXPECT_EQ(empty_query->search(), "");
  EXPECT_EQ(empty_query->query(), "");
  EXPECT_EQ(empty_query->fragment(), "");
  EXPECT_EQ(empty_query->port_number(), std::nullopt);

  auto https = parse("https://User@Example.COM:443/a/./b/../c");
  ASSERT_TRUE(https.ok());
  EXPECT_EQ(https->href(), "https://User@example.com/a/c");
  EXPECT_EQ(https->port(), "");
  EXPECT_EQ(https->origin(), "https://example.com");
}

TEST(UrlParse, UrlOwnsItsText) {
  Url kept = [] {
    std::string input = "postgres://u@h:1/db?x";
    auto base = parse("https://example.com/dir/");
    auto url = parse(input, &*base);
    input.assign(input.size(), '!');
    return *url;
  }();
  EXPECT_EQ(kept.href(), "postgres://u@h:1/db?x");
  EXPECT_EQ(kept.hostname(), "h");
  Url copy = kept;
  kept = *parse("a:b");
  EXPECT_EQ(copy.pathname(), "/db");
  EXPECT_EQ(kept.pathname(), "b");
}

TEST(UrlParse, InvalidUtf8ReadsAsReplacementCharacter) {
  auto url = parse("http://h/\xFF?\xC3#\xE2");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->href(), "http://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  EXPECT_EQ(parse("sc:\x80")->href(), "sc:%EF%BF%BD");
}

// Each input is a megabyte or more; a parser with quadratic steps would not finish.
TEST(UrlParse, HugeHostileInputsEndPromptly) {
  const std::size_t mb = 1 << 20;
  auto repeat = [](const std::string& unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
  };
  struct Case {
    std::string input;
    bool ok;
  };
  const Case cases[] = {
      {"http://h/" + repeat("../", mb), true},
      {"http://h/" + repeat("%2e%2E/", mb), true},
      {"http://h/" + repeat("a/", mb / 2) + repeat("../", mb), true},
      {"file:///" + repeat("C:/../", mb), true},
      {"http://h/" + repeat(".%", mb), true},
      {"http://h/?" + repeat("%.", mb) + "#" + repeat(". %", mb), true},
      {"sc:" + repeat("% .", mb), true},
      {"http://" + repeat(".", mb) + "/", true},
      {"http://" + repeat("1.", mb) + "/", false},
      {"http://" + repeat("%", mb) + "/", false},
      {"http://" + repeat("\xC3\xA4.", mb) + "/", true},
      {"http://" + repeat("%C3%A4", mb) + "/", true},
      {"http://xn--" + repeat("a", mb) + "/", false},
      {"http://" + repeat("@", mb) + "h/", true},
      {"http://" + repeat("a:@", mb) + "h/", true},
      {"http://[" + repeat(":", mb) + "]/", false},
      {"http://[" + repeat("1", mb) + "]/", false},
      {"sc://" + repeat("[", mb) + "/", false},
      {"http://h:" + repeat("0", mb) + "80/", true},
      {repeat("a", mb) + ":" + repeat("/", mb), true},
      {repeat(" \t\n", mb) + "x:y" + repeat("\x01", mb), true},
  };
  for (const Case& c : cases) {
    auto url = parse(c.input);
    EXPECT_EQ(url.ok(), c.ok) << c.input.substr(0, 40);
    if (url.ok()) {
      auto again = parse(url->href());
      ASSERT_TRUE(again.ok()) << c.input.substr(0, 40);
      EXPECT_EQ(again->href(), url->href()) << c.input.substr(0, 40);
    }
  }
  EXPECT_EQ(parse("http://h/" + repeat("../", mb))->pathname(), "/");
  EXPECT_EQ(parse("http://h:" + repeat("0", mb) + "80/")->href(), "http://h/");
}

}  // namespace
}  // namespace kelp::url
