// Literal helpers: kinds, string values with every escape, writing literals that read back.
#include "tokens/literal.h"

#include <gtest/gtest.h>

#include <string>

#include "tokens/lexer.h"

namespace kelp {
namespace {

TEST(LiteralKind, FromSourceText) {
  struct Case {
    const char* source;
    LiteralKind kind;
  };
  const Case cases[] = {
      {"\"a\"", LiteralKind::Str},          {"\"a\"sfx", LiteralKind::Str},
      {"r\"a\"", LiteralKind::RawStr},      {"r##\"a\"#\"##", LiteralKind::RawStr},
      {"b\"a\"", LiteralKind::ByteStr},     {"br#\"a\"#", LiteralKind::RawByteStr},
      {"c\"a\"", LiteralKind::CStr},        {"cr\"a\"", LiteralKind::RawCStr},
      {"'a'", LiteralKind::Char},           {"'\\u{1F600}'", LiteralKind::Char},
      {"b'a'", LiteralKind::Byte},          {"1", LiteralKind::Integer},
      {"0x1F_u8", LiteralKind::Integer},    {"1f32", LiteralKind::Integer},  // rustc's token kind
      {"-7i64", LiteralKind::Integer},      {"1.0", LiteralKind::Float},
      {"1.", LiteralKind::Float},           {"2e10", LiteralKind::Float},
      {"-1.5f64", LiteralKind::Float},      {"", LiteralKind::Invalid},
      {"x", LiteralKind::Invalid},          {"\"a\" \"b\"", LiteralKind::Invalid},
      {"\"a\" // c", LiteralKind::Invalid}, {"\"unterminated", LiteralKind::Invalid},
      {"-\"a\"", LiteralKind::Invalid},     {"'ab'", LiteralKind::Invalid},
      {"1..2", LiteralKind::Invalid},       {"- 1", LiteralKind::Invalid},
      {"/// doc", LiteralKind::Invalid},    {"'a", LiteralKind::Invalid},
  };
  for (const Case& c : cases) EXPECT_EQ(literal_kind(c.source), c.kind) << "source: " << c.source;
}

TEST(StringLiteralValue, EscapesRawStringsAndContinuations) {
  struct Case {
    const char* source;
    std::string value;
  };
  const Case cases[] = {
      {"\"\"", ""},
      {"\"plain text\"", "plain text"},
      {"\"\\n\\r\\t\\\\\\0\\'\\\"\"", std::string("\n\r\t\\\0'\"", 7)},
      {"\"\\x41\\x7f\\x00\"", std::string("A\x7f\0", 3)},
      {"\"\\u{41}\\u{e9}\\u{1F600}\\u{10FFFF}\\u{0_0_4_1}\"", "A\xC3\xA9\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF" "A"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"\"a\\\n   b\"", "ab"},
      {"\"a\\\n\n\t  \n b\"", "ab"},          // every whitespace character after the break is skipped
      {"\"a\\\r\n  b\"", "ab"},               // CR LF line break after the backslash
      {"\"line1\nline2\"", "line1\nline2"},
      {"\"line1\r\nline2\"", "line1\nline2"},  // a CR LF line end reads as LF, as in a CR LF file
      {"r\"a\\nb\"", "a\\nb"},
      {"r#\"say \"hi\"\"#", "say \"hi\""},
      {"r##\"a\"#b\"##", "a\"#b"},
      {"r\"\"", ""},
      {"r\"x\r\ny\"", "x\ny"},
  };
  for (const Case& c : cases) {
    auto v = string_literal_value(c.source);
    ASSERT_TRUE(v.has_value()) << "source: " << c.source;
    EXPECT_EQ(*v, c.value) << "source: " << c.source;
  }
}

TEST(StringLiteralValue, RejectsWhatIsNotAStringLiteral) {
  const char* cases[] = {
      "",          "\"",          "\"abc",       "abc",           "'a'",         "b\"a\"",
      "c\"a\"",    "br\"a\"",     "\"a\"suffix", "r\"a\"suffix",  "\"a\" \"b\"", "r#\"a\"",
      "r#\"a\"#\"#", "r#x\"a\"#", "\"\\q\"",     "\"\\x80\"",     "\"\\u{}\"",   "\"\\u{110000}\"",
      "\"\\u{DFFF}\"", "\"\\u{1234567}\"", "\"\\u{_1}\"", "\"\\u{12\"", "\"\\u41\"", "\"\\x4\"",
      "\"\\xZZ\"", "\"a\rb\"",   "r\"a\rb\"",   "1",             "\"\\",        "\"\\\r\"",
  };
  for (const char* c : cases) EXPECT_FALSE(string_literal_value(c).has_value()) << "source: " << c;
}

TEST(StringLiteralSource, EscapesOnlyWhatMustBeEscaped) {
  struct Case {
    std::string value;
    const char* source;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
      {"\xC2\x85", "\"\\u{85}\""},                      // C1 control
      {"\xE2\x80\xAE" "x", "\"\\u{202e}x\""},           // bidirectional override
      {"caf\xC3\xA9 \xF0\x9F\x98\x80 '", "\"caf\xC3\xA9 \xF0\x9F\x98\x80 '\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},               // invalid UTF-8 becomes U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(string_literal_source(c.value), c.source) << "value: " << c.value;
}

TEST(StringLiteralSource, ReadsBackTheSameValueAndLexesAsOneLiteral) {
  std::string all_ascii;
  for (int c = 0; c < 128; ++c) all_ascii += static_cast<char>(c);
  const std::string values[] = {
      all_ascii, "\\\\\"\"", "multi\nline\r\n", "\xE2\x80\xA8\xE2\x80\xA9 \xEF\xBB\xBF", "\\\n  not a continuation",
      "r#\"x\"#", "#\"",
  };
  for (const std::string& v : values) {
    std::string src = string_literal_source(v);
    auto back = string_literal_value(src);
    ASSERT_TRUE(back.has_value()) << src;
    EXPECT_EQ(*back, v);
    auto lexed = lex(src);
    ASSERT_TRUE(lexed.ok()) << lexed.error().message;
    ASSERT_EQ(lexed->size(), 1u);
    EXPECT_EQ(lexed->tokens()[0].text, src);
    EXPECT_EQ(literal_kind(src), LiteralKind::Str);
  }
}

TEST(IntegerLiteralSource, DigitsThenSuffix) {
  EXPECT_EQ(integer_literal_source(0), "0");
  EXPECT_EQ(integer_literal_source(171, "u8"), "171u8");
  EXPECT_EQ(integer_literal_source(1, "i64"), "1i64");
  EXPECT_EQ(integer_literal_source(18446744073709551615ull, "usize"), "18446744073709551615usize");
  EXPECT_EQ(literal_kind(integer_literal_source(42, "u32")), LiteralKind::Integer);
}

TEST(CheckLiteralBody, CharAndByteRules) {
  struct Case {
    const char* body;
    LiteralKind kind;
    const char* message;  // nullptr: sound
  };
  const Case cases[] = {
      {"a", LiteralKind::Char, nullptr},
      {"\\u{10FFFF}", LiteralKind::Char, nullptr},
      {"\\x7F", LiteralKind::Char, nullptr},
      {"\\xFF", LiteralKind::Byte, nullptr},
      {"\\xFF\\x00", LiteralKind::ByteStr, nullptr},
      {"\\xFF", LiteralKind::CStr, nullptr},
      {"\xC3\xA9", LiteralKind::CStr, nullptr},
      {"\\u{e9}", LiteralKind::CStr, nullptr},
      {"", LiteralKind::Char, "empty character literal"},
      {"", LiteralKind::Byte, "empty byte literal"},
      {"ab", LiteralKind::Char, "character literal may only contain one codepoint"},
      {"\\n\\n", LiteralKind::Byte, "byte literal may only contain one byte"},
      {"\t", LiteralKind::Char, "character constant must be escaped: `\\t`"},
      {"\n", LiteralKind::Byte, "byte constant must be escaped: `\\n`"},
      {"\\\n", LiteralKind::Char, "unknown character escape: `\\n`"},
      {"\\u{0}", LiteralKind::CStr, "null characters in C string literals are not supported"},
      {"\\x00", LiteralKind::CStr, "null characters in C string literals are not supported"},
      {"\\u{41}", LiteralKind::Byte, "unicode escape in byte string"},
      {"\\u{1234567}", LiteralKind::Str, "overlong unicode escape: must have at most 6 hex digits"},
      {"\\u{110000}", LiteralKind::Str, "invalid unicode character escape: unicode escape must be at most 10FFFF"},
      {"\\u{12", LiteralKind::Str, "unterminated unicode escape"},
      {"\\u{1g}", LiteralKind::Str, "invalid character in unicode escape: `g`"},
      {"\\u{}", LiteralKind::Str, "empty unicode escape"},
      {"\\u{_1}", LiteralKind::Str, "invalid start of unicode escape: `_`"},
      {"\\u41", LiteralKind::Str, "incorrect unicode escape sequence"},
      {"\\x4", LiteralKind::Str, "numeric character escape is too short"},
      {"\\x4g", LiteralKind::Str, "invalid character in numeric character escape: `g`"},
      {"\\\xC3\xA9", LiteralKind::Str, "unknown character escape: `\\u{e9}`"},
      {"a\\", LiteralKind::Str, "invalid trailing slash in literal"},
      {"\\n", LiteralKind::RawStr, nullptr},  // no escapes in raw strings
  };
  for (const Case& c : cases) {
    auto fault = check_literal_body(c.body, c.kind);
    if (c.message == nullptr) {
      EXPECT_FALSE(fault.has_value()) << "body: " << c.body << " -> " << (fault ? fault->message : "");
    } else {
      ASSERT_TRUE(fault.has_value()) << "body: " << c.body;
      EXPECT_EQ(fault->message, c.message) << "body: " << c.body;
      EXPECT_LE(fault->begin, fault->end);
      EXPECT_LE(fault->end, std::char_traits<char>::length(c.body));
    }
  }
}

}  // namespace
}  // namespace kelp
