// Domain to ASCII: the web-platform-tests conformance files through a host parser of the URL
// Standard's shape, Punycode and NFC against published vectors, strict mode, and inputs that
// would expose quadratic work or unchecked arithmetic.
#include "url/idna.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "unicode/utf8.h"
#include "support/json_cases.h"
#include "support/temp_dir.h"
#include "url/punycode.h"
#include "url/unicode_normalize.h"

namespace kelp {
namespace {

using idna::DomainError;
using idna::domain_to_ascii;

// ---------------------------------------------------------------- a host parser for the cases

std::string percent_decode(std::string_view s) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// An IPv4 number part (decimal, 0x hex or 0 octal); nullopt when it is not one. Large values
// are capped, which is enough to tell them too large.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] | 0x20) == 'x') {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    else return std::nullopt;
    if (d >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * radix + d, std::uint64_t{1} << 40);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = s.find('.', start)) != std::string_view::npos; start = dot + 1)
    parts.push_back(s.substr(start, dot - start));
  parts.push_back(s.substr(start));
  return parts;
}

bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

bool forbidden_domain_code_point(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

// The host of "https://" + input + "/x" for inputs without `/ ? # \ @ :` or surrounding spaces.
std::optional<std::string> special_host(std::string_view input) {
  auto ascii = domain_to_ascii(utf8_lossy(percent_decode(input)));
  if (!ascii.ok()) return std::nullopt;
  for (char c : *ascii)
    if (forbidden_domain_code_point(c)) return std::nullopt;
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return *ascii;
}

std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "failure"; }

void check_conformance_file(const std::string& path, std::size_t expected_cases) {
  auto cases = testing::read_json_cases(path);
  ASSERT_TRUE(cases.has_value()) << "cannot read " << path;
  ASSERT_EQ(cases->size(), expected_cases);
  int failures = 0;
  for (const auto& c : *cases) {
    const std::string input = *c.at("input");
    if (input.empty()) continue;  // "https:///x" has the host "x": the empty host cannot be tested this way
    const std::optional<std::string> expected = c.at("output");
    const std::optional<std::string> got = special_host(input);
    if (got != expected) {
      ++failures;
      ADD_FAILURE() << path << ": input \"" << input << "\": got " << show(got) << ", expected " << show(expected)
                    << (c.count("comment") && c.at("comment") ? " (" + *c.at("comment") + ")" : "");
    }
    // A result maps to itself.
    if (got) {
      EXPECT_EQ(special_host(*got), got) << "not idempotent: \"" << input << "\"";
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(DomainToAscii, ToAsciiConformance) { check_conformance_file("url/toascii.json", 47); }
TEST(DomainToAscii, IdnaTestV2Conformance) { check_conformance_file("url/IdnaTestV2.json", 2622); }

// ---------------------------------------------------------------- domain_to_ascii itself

struct Case {
  const char* input;
  bool strict;
  const char* output;  // nullptr: failure
  DomainError error = DomainError::Label;
};

TEST(DomainToAscii, ResultsAndFailureKinds) {
  const Case cases[] = {
      {"DB.Example.COM", false, "db.example.com"},
      {"db.example.com.", false, "db.example.com."},
      {"a..b", false, "a..b"},
      {".", false, "."},
      {"", false, nullptr, DomainError::Empty},
      {"\xC2\xAD", false, nullptr, DomainError::Empty},  // soft hyphen is ignored: nothing is left
      {"B\xC3\xBC" "cher.de", false, "xn--bcher-kva.de"},
      {"XN--BCHER-KVA.de", false, "xn--bcher-kva.de"},
      {"\xE2\x84\xAB.com", false, "xn--5ca.com"},  // U+212B ANGSTROM SIGN, NFC to U+00C5
      {"a\xE3\x80\x82" "b", false, "a.b"},         // ideographic full stop separates labels
      {"\xFF.com", false, nullptr, DomainError::InvalidUtf8},
      {"a\xED\xA0\x80" "b", false, nullptr, DomainError::InvalidUtf8},  // encoded surrogate
      {"a\xEF\xBF\xBD" "b", false, nullptr, DomainError::Disallowed},
      {"xn--a.com", false, nullptr, DomainError::Disallowed},            // decodes to U+0080
      {"xn--abc-.com", false, nullptr, DomainError::Punycode},           // decodes to ASCII only
      {"xn--.com", false, nullptr, DomainError::Punycode},               // decodes to nothing
      {"xn--99999999999999999999999999.com", false, nullptr, DomainError::Punycode},
      {"xn--t\xC3\xBC" "d.com", false, nullptr, DomainError::Punycode},  // non-ASCII after xn--
      {"xn--zca.com", false, "xn--zca.com"},
      {"xn--xn--bcher-kva.com", false, nullptr, DomainError::Label},     // decodes to an xn-- label
      {"xn--a-xbb.com", false, nullptr, DomainError::Label},             // a U+0301: not NFC
      {"\xCC\x81" "a.com", false, nullptr, DomainError::Label},          // leading combining mark
      {"a\xE2\x80\x8D" "b", false, nullptr, DomainError::Joiner},        // ZWJ without virama
      {"\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D", false, "xn--11b6iy14e"}, // ZWJ after virama
      {"\xD7\x90.1com", false, nullptr, DomainError::Bidi},              // digit label after RTL
      {"1com.\xD7\x90", false, "1com.xn--4db"},                        // ... before it is fine
      {"\xD7\x90.\xC3\xA0", false, "xn--4db.xn--0ca"},                  // an LTR label keeping the rules
      {"\xD7\x90.\xC3\xA0-", false, nullptr, DomainError::Bidi},         // ... and one ending in ES, not LDH
      {"\xD7\x90" "a.com", false, nullptr, DomainError::Bidi},          // L in an RTL label
      {"\xEF\xBD\x98\xEF\xBD\x8E--bcher-kva.de", false, "xn--bcher-kva.de"},  // full-width "xn" maps first
      {"\xE2\x91\xB5.com", false, "(2).com"},                         // U+2475 maps to "(2)"
      {"\xE2\x91\xB5.com", true, nullptr, DomainError::Disallowed},   // ... which strict refuses
      {"a_b.com", false, "a_b.com"},
      {"a_b.com", true, nullptr, DomainError::Disallowed},
      {"A-B.com", true, "a-b.com"},
      {"a..b", true, nullptr, DomainError::Length},
      {"example.com.", true, "example.com."},
      {".", true, nullptr, DomainError::Length},
  };
  for (const Case& c : cases) {
    auto got = domain_to_ascii(c.input, c.strict);
    if (c.output && got.ok()) {
      EXPECT_EQ(*got, c.output) << c.input;
    } else if (c.output) {
      ADD_FAILURE() << c.input << ": " << idna::describe(got.error());
    } else if (got.ok()) {
      ADD_FAILURE() << c.input << " gave " << *got;
    } else {
      EXPECT_EQ(got.error(), c.error) << c.input << ": " << idna::describe(got.error());
    }
  }
}

// Replacements longer than the bytes they replace, then more input: the same result as the
// replacement written out.
TEST(DomainToAscii, LongReplacementsThenMoreInput) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xC2\xBD" "a", "1\xE2\x81\x84" "2a"},  // U+00BD one half: 2 bytes to 3 code points
      {"\xC2\xBD\xC2\xBD\xC2\xBD" "abc", "1\xE2\x81\x84" "21\xE2\x81\x84" "21\xE2\x81\x84" "2abc"},
      {"\xE3\x8E\x92" "xy.z", "mhzxy.z"},      // U+3392 square MHz
  };
  for (const auto& [input, written_out] : cases) {
    auto got = domain_to_ascii(input);
    auto expected = domain_to_ascii(written_out);
    ASSERT_TRUE(got.ok() && expected.ok()) << input;
    EXPECT_EQ(*got, *expected) << input;
  }
  // U+3300 square apaato: 3 bytes to 4 code points, fifty times between ASCII letters.
  std::string squares, katakana;
  for (int i = 0; i < 50; ++i) {
    squares += "\xE3\x8C\x80" "a";
    katakana += "\xE3\x82\xA2\xE3\x83\x91\xE3\x83\xBC\xE3\x83\x88" "a";
  }
  auto got = domain_to_ascii(squares);
  auto expected = domain_to_ascii(katakana);
  ASSERT_TRUE(got.ok() && expected.ok());
  EXPECT_EQ(*got, *expected);
}

TEST(DomainToAscii, StrictLengthLimits) {
  const std::string l63(63, 'a');
  EXPECT_TRUE(domain_to_ascii(l63 + ".com", true).ok());
  EXPECT_FALSE(domain_to_ascii(l63 + "a.com", true).ok());
  EXPECT_TRUE(domain_to_ascii(l63 + "a.com", false).ok());
  std::string d253 = l63 + "." + l63 + "." + l63 + "." + std::string(61, 'b');
  ASSERT_EQ(d253.size(), 253u);
  EXPECT_TRUE(domain_to_ascii(d253, true).ok());
  EXPECT_TRUE(domain_to_ascii(d253 + ".", true).ok());
  EXPECT_FALSE(domain_to_ascii(d253 + "b", true).ok());
  // The limits apply to the encoded form: 20 x U+00FC is "xn--" plus 27 bytes, 60 of them not.
  std::string umlauts;
  for (int i = 0; i < 60; ++i) umlauts += "\xC3\xBC";
  auto long_label = domain_to_ascii(umlauts, true);
  EXPECT_FALSE(long_label.ok());
}

// Huge inputs finish (a quadratic step would not, at these sizes) and give the expected result.
TEST(DomainToAscii, HugeInputsRunInLinearishTime) {
  const std::string dots(1 << 20, '.');
  auto plain = domain_to_ascii(dots);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, dots);
  auto slow_path = domain_to_ascii(dots + "\xC3\xBC");
  ASSERT_TRUE(slow_path.ok());
  EXPECT_EQ(*slow_path, dots + "xn--tda");
  EXPECT_FALSE(domain_to_ascii(dots, true).ok());

  // One label of 75,000 distinct ideographs and syllables, and one of 500,000 combining marks.
  std::string cjk;
  for (char32_t c = 0x20000; c <= 0x2A6DF; ++c) append_utf8(cjk, c);
  for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) append_utf8(cjk, c);
  for (char32_t c = 0xAC00; c <= 0xD7A3; ++c) append_utf8(cjk, c);
  auto encoded = domain_to_ascii(cjk);
  ASSERT_TRUE(encoded.ok());
  auto again = domain_to_ascii(*encoded);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *encoded);
  std::string marks = "a";
  for (int i = 0; i < 250000; ++i) marks += "\xCC\x81\xCC\xA3";  // classes 230 and 220, to reorder
  EXPECT_TRUE(domain_to_ascii(marks).ok());
}

// ---------------------------------------------------------------- Punycode

TEST(Punycode, RfcSamplesBothWays) {
  const std::pair<const char*, const char*> samples[] = {
      {"b\xC3\xBC" "cher", "bcher-kva"},
      {"\xE4\xBB\x96\xE4\xBB\xAC\xE4\xB8\xBA\xE4\xBB\x80\xE4\xB9\x88\xE4\xB8\x8D\xE8\xAF\xB4\xE4\xB8\xAD\xE6\x96"
       "\x87",
       "ihqwcrb4cv8a8dqg056pqjye"},
      {"3\xE5\xB9\xB4" "B\xE7\xB5\x84\xE9\x87\x91\xE5\x85\xAB\xE5\x85\x88\xE7\x94\x9F", "3B-ww4c5e180e575a65lsy2b"},
      {"\xD9\x84\xD9\x8A\xD9\x87\xD9\x85\xD8\xA7\xD8\xA8\xD8\xAA\xD9\x83\xD9\x84\xD9\x85\xD9\x88\xD8\xB4\xD8\xB9"
       "\xD8\xB1\xD8\xA8\xD9\x8A\xD8\x9F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {"", ""},
  };
  for (const auto& [unicode, ascii] : samples) {
    std::u32string code_points;
    std::string_view text = unicode;
    for (std::size_t i = 0; i < text.size();) code_points += decode_utf8(text, i);
    std::string encoded;
    ASSERT_TRUE(punycode::encode(code_points, encoded));
    EXPECT_EQ(encoded, ascii);
    CodePoints decoded;
    ASSERT_TRUE(punycode::decode(ascii, decoded));
    EXPECT_EQ(std::u32string(view(decoded)), code_points) << ascii;
  }
}

TEST(Punycode, RejectsBadDigitsTruncationAndOverflow) {
  for (const char* bad : {"a!b", "bcher-kv", "kva\xC3\xBC", "99999999999999999999999999999999",
                          "\xC3\xBC-kva"}) {
    CodePoints out;
    EXPECT_FALSE(punycode::decode(bad, out)) << bad;
  }
}

TEST(Punycode, LongRandomLabelsRoundTrip) {
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (std::size_t length : {1u, 7u, 100u, 5000u, 100000u}) {
    std::u32string label;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint32_t r = next() >> 8;
      char32_t c = r % 4 == 0 ? U'a' + r % 26 : 0x80 + r % 0x10F000;
      if (c >= 0xD800 && c <= 0xDFFF) c = 0x4E00;
      label += c;
    }
    std::string encoded;
    ASSERT_TRUE(punycode::encode(label, encoded));
    CodePoints decoded;
    ASSERT_TRUE(punycode::decode(encoded, decoded)) << length;
    EXPECT_TRUE(view(decoded) == label) << length;
  }
}

// ---------------------------------------------------------------- NFC

TEST(Nfc, CompositionOrderingAndExclusions) {
  const std::pair<std::u32string, std::u32string> cases[] = {
      {U"a\u0301", U"\u00E1"},
      {U"\u1E0B\u0323", U"\u1E0D\u0307"},      // reordered, then composed differently
      {U"\u1100\u1161\u11A8", U"\uAC01"},      // Hangul by rule
      {U"\u212B", U"\u00C5"},                  // singleton
      {U"\u0958", U"\u0915\u093C"},            // composition exclusion
      {U"a\u0323\u0302\u0301", U"\u1EAD\u0301"},  // a blocked mark stays apart
      {U"\u0301a", U"\u0301a"},                // nothing to compose with
      // Compositions new in Unicode 16.0 (Todhri, Gurung Khema, Kirat Rai), one built on another.
      {U"\U000105D2\u0307", U"\U000105C9"},
      {U"\U0001611E\U0001611E\U0001611F", U"\U00016126"},
      {U"\U00016D67\U00016D67", U"\U00016D68"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_TRUE(view(unicode::to_nfc(in)) == out);
    EXPECT_TRUE(unicode::is_nfc(out));
  }
  EXPECT_FALSE(unicode::is_nfc(U"a\u0301"));
}

// Every NFC column of the Unicode Character Database's NormalizationTest.txt.
TEST(Nfc, NormalizationTestFile) {
  KELP_POSIX_ONLY("Debian's /usr/share/unicode and bzcat, run through a shell");
  const char* path = "/usr/share/unicode/NormalizationTest.txt.bz2";
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) GTEST_SKIP() << path << " is not installed";
  std::fclose(f);
  std::FILE* pipe = popen((std::string("bzcat ") + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  auto field = [](std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && text[i] == ' ') ++i;
      std::size_t j = i;
      while (j < text.size() && text[j] != ' ') ++j;
      if (j > i) out += static_cast<char32_t>(std::stoul(std::string(text.substr(i, j - i)), nullptr, 16));
      i = j;
    }
    return out;
  };
  char buffer[4096];
  int lines = 0, failures = 0;
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string_view line = buffer;
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    std::vector<std::u32string> columns;
    std::size_t start = 0;
    for (int k = 0; k < 5; ++k) {
      const std::size_t semi = line.find(';', start);
      if (semi == std::string_view::npos) break;
      columns.push_back(field(line.substr(start, semi - start)));
      start = semi + 1;
    }
    if (columns.size() != 5) continue;
    ++lines;
    // NFC(c1) = NFC(c2) = NFC(c3) = c2 and NFC(c4) = NFC(c5) = c4.
    auto nfc_is = [&](int from, int to) { return view(unicode::to_nfc(columns[from])) == columns[to]; };
    const bool ok = nfc_is(0, 1) && nfc_is(1, 1) && nfc_is(2, 1) && nfc_is(3, 3) && nfc_is(4, 3);
    if (!ok && ++failures <= 10) ADD_FAILURE() << "NormalizationTest line: " << line;
  }
  pclose(pipe);
  EXPECT_GT(lines, 10000);
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kelp
