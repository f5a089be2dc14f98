// Name conversion under the seven rename_all conventions, and the Unicode tables behind it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "derives/rename.h"
#include "unicode/unicode_case.h"
#include "unicode/utf8.h"

namespace kelp {
namespace {

constexpr std::array<RenameConvention, 7> kConventions = {
    RenameConvention::LowerCase,          RenameConvention::UpperCase, RenameConvention::SnakeCase,
    RenameConvention::ScreamingSnakeCase, RenameConvention::KebabCase, RenameConvention::CamelCase,
    RenameConvention::PascalCase,
};
constexpr std::array<const char*, 7> kConventionNames = {
    "lowercase", "UPPERCASE", "snake_case", "SCREAMING_SNAKE_CASE", "kebab-case", "camelCase", "PascalCase",
};

struct RenameRow {
  const char* name;
  std::array<const char*, 7> expected;  // in the order of kConventions
};

const RenameRow kRows[] = {
    {"user_id", {"user_id", "USER_ID", "user_id", "USER_ID", "user-id", "userId", "UserId"}},
    {"UserId", {"userid", "USERID", "user_id", "USER_ID", "user-id", "userId", "UserId"}},
    {"userID", {"userid", "USERID", "user_id", "USER_ID", "user-id", "userId", "UserId"}},
    {"JSONValue", {"jsonvalue", "JSONVALUE", "json_value", "JSON_VALUE", "json-value", "jsonValue", "JsonValue"}},
    {"MyJSONParser",
     {"myjsonparser", "MYJSONPARSER", "my_json_parser", "MY_JSON_PARSER", "my-json-parser", "myJsonParser",
      "MyJsonParser"}},
    {"XMLDocumentRoot",
     {"xmldocumentroot", "XMLDOCUMENTROOT", "xml_document_root", "XML_DOCUMENT_ROOT", "xml-document-root",
      "xmlDocumentRoot", "XmlDocumentRoot"}},
    {"ABCdef", {"abcdef", "ABCDEF", "ab_cdef", "AB_CDEF", "ab-cdef", "abCdef", "AbCdef"}},
    {"IPv4Address",
     {"ipv4address", "IPV4ADDRESS", "i_pv4_address", "I_PV4_ADDRESS", "i-pv4-address", "iPv4Address", "IPv4Address"}},
    {"UTF8Value", {"utf8value", "UTF8VALUE", "utf8_value", "UTF8_VALUE", "utf8-value", "utf8Value", "Utf8Value"}},
    {"Foo2Bar", {"foo2bar", "FOO2BAR", "foo2_bar", "FOO2_BAR", "foo2-bar", "foo2Bar", "Foo2Bar"}},
    {"foo2bar", {"foo2bar", "FOO2BAR", "foo2bar", "FOO2BAR", "foo2bar", "foo2bar", "Foo2bar"}},
    {"aB", {"ab", "AB", "a_b", "A_B", "a-b", "aB", "AB"}},
    {"ID", {"id", "ID", "id", "ID", "id", "id", "Id"}},
    {"_private__name_",
     {"_private__name_", "_PRIVATE__NAME_", "private_name", "PRIVATE_NAME", "private-name", "privateName",
      "PrivateName"}},
    {"Straße", {"straße", "STRASSE", "straße", "STRASSE", "straße", "straße", "Straße"}},
    // Digits carry the case state; a capital after them still starts a word.
    {"V2Beta", {"v2beta", "V2BETA", "v2_beta", "V2_BETA", "v2-beta", "v2Beta", "V2Beta"}},
    // Names already in one convention stay put under it.
    {"userId", {"userid", "USERID", "user_id", "USER_ID", "user-id", "userId", "UserId"}},
    {"USER_ID", {"user_id", "USER_ID", "user_id", "USER_ID", "user-id", "userId", "UserId"}},
    {"user-id", {"user-id", "USER-ID", "user_id", "USER_ID", "user-id", "userId", "UserId"}},
    // Separators only, or nothing at all.
    {"__", {"__", "__", "", "", "", "", ""}},
    {"", {"", "", "", "", "", "", ""}},
    {"_a__b_", {"_a__b_", "_A__B_", "a_b", "A_B", "a-b", "aB", "AB"}},
    // Capital sigma: final only after a cased letter with none following (case-ignorable
    // characters such as '.' skipped) under lowercase; final at a word's end under the others.
    {"Σ", {"σ", "Σ", "ς", "Σ", "ς", "ς", "Σ"}},
    {"ΟΔΟΣ", {"οδος", "ΟΔΟΣ", "οδος", "ΟΔΟΣ", "οδος", "οδος", "Οδος"}},
    {"ΑΣΑ", {"ασα", "ΑΣΑ", "ασα", "ΑΣΑ", "ασα", "ασα", "Ασα"}},
    {"ΟΔΟΣ_ΜΟΥ", {"οδος_μου", "ΟΔΟΣ_ΜΟΥ", "οδος_μου", "ΟΔΟΣ_ΜΟΥ", "οδος-μου", "οδοςΜου", "ΟδοςΜου"}},
    {"Α.Σ.Α", {"α.σ.α", "Α.Σ.Α", "α_ς_α", "Α_Σ_Α", "α-ς-α", "αΣΑ", "ΑΣΑ"}},
    {"Α.Σ", {"α.ς", "Α.Σ", "α_ς", "Α_Σ", "α-ς", "αΣ", "ΑΣ"}},
    // Letters without case neither split nor end a word.
    {"用户Id", {"用户id", "用户ID", "用户id", "用户ID", "用户id", "用户id", "用户id"}},
    // İ lowercases to two code points; ǅ (titlecase) is neither lower nor upper.
    {"İx", {"i̇x", "İX", "i̇x", "İX", "i̇x", "i̇x", "İx"}},
    // ƛ and ɤ have had capitals since Unicode 16.0 (U+A7DC, U+A7CB), as in rustc's to_uppercase.
    {"ƛ_ɤ", {"ƛ_ɤ", "\uA7DC_\uA7CB", "ƛ_ɤ", "\uA7DC_\uA7CB", "ƛ-ɤ", "ƛ\uA7CB", "\uA7DC\uA7CB"}},
    // Invalid UTF-8 reads as U+FFFD, which separates words.
    {"a\xFF" "b", {"a\uFFFD" "b", "A\uFFFD" "B", "a_b", "A_B", "a-b", "aB", "AB"}},
};

TEST(RenameAll, ConvertsEveryRowUnderEveryConvention) {
  for (const RenameRow& row : kRows)
    for (std::size_t k = 0; k < kConventions.size(); ++k)
      EXPECT_EQ(rename_all(row.name, kConventions[k]), row.expected[k])
          << "name \"" << row.name << "\" under " << kConventionNames[k];
}

TEST(RenameAll, ParsesExactlyTheSevenAttributeValues) {
  for (std::size_t k = 0; k < kConventions.size(); ++k)
    EXPECT_EQ(parse_rename_convention(kConventionNames[k]), kConventions[k]) << kConventionNames[k];
  for (const char* bad : {"Snake_Case", "snakecase", "snake_case ", "", "Lowercase", "camelcase", "kebab_case"})
    EXPECT_EQ(parse_rename_convention(bad), std::nullopt) << bad;
}

std::string lower(char32_t c) {
  std::string s;
  to_lower_full(c, s);
  return s;
}
std::string upper(char32_t c) {
  std::string s;
  to_upper_full(c, s);
  return s;
}

TEST(UnicodeCase, PropertiesAndFullMappings) {
  EXPECT_FALSE(is_alphanumeric(U'_'));
  EXPECT_FALSE(is_alphanumeric(U'-'));
  EXPECT_TRUE(is_alphanumeric(U'\u0663'));   // ARABIC-INDIC DIGIT THREE, Nd
  EXPECT_TRUE(is_alphanumeric(U'\u00BD'));   // VULGAR FRACTION ONE HALF, No
  EXPECT_TRUE(is_alphanumeric(U'\u216B'));   // ROMAN NUMERAL TWELVE, Nl
  EXPECT_TRUE(is_alphanumeric(U'\u4E2D'));   // CJK ideograph inside a UnicodeData range
  EXPECT_TRUE(is_alphanumeric(U'\U00020000'));
  EXPECT_FALSE(is_alphanumeric(U'\u0301'));  // combining acute accent

  EXPECT_TRUE(is_lowercase(U'ß'));
  EXPECT_TRUE(is_lowercase(U'\u00AA'));      // ª: Other_Lowercase
  EXPECT_FALSE(is_lowercase(U'\u4E2D'));
  EXPECT_TRUE(is_uppercase(U'Σ'));
  EXPECT_TRUE(is_uppercase(U'\u2160'));      // Ⅰ: Other_Uppercase
  EXPECT_FALSE(is_uppercase(U'1'));
  EXPECT_TRUE(is_cased(U'\u01C5'));          // ǅ titlecase: cased, neither lower nor upper
  EXPECT_FALSE(is_lowercase(U'\u01C5'));
  EXPECT_FALSE(is_uppercase(U'\u01C5'));
  EXPECT_FALSE(is_cased(U'\u4E2D'));
  EXPECT_TRUE(is_case_ignorable(U'.'));
  EXPECT_TRUE(is_case_ignorable(U'\u0301'));
  EXPECT_FALSE(is_case_ignorable(U'_'));
  EXPECT_FALSE(is_case_ignorable(U'a'));

  EXPECT_EQ(upper(U'ß'), "SS");
  EXPECT_EQ(upper(U'\uFB03'), "FFI");                  // ﬃ
  EXPECT_EQ(upper(U'\u0390'), "\u0399\u0308\u0301");  // ΐ: three code points
  EXPECT_EQ(lower(U'\u0130'), "i\u0307");              // İ
  EXPECT_EQ(lower(U'Σ'), "σ");
  EXPECT_EQ(upper(U'ς'), "Σ");
  EXPECT_EQ(upper(U'\u01C5'), "\u01C4");
  EXPECT_EQ(lower(U'\u01C5'), "\u01C6");
  EXPECT_EQ(lower(U'\u0100'), "\u0101");               // stride-2 run
  EXPECT_EQ(lower(U'\u0101'), "\u0101");
  EXPECT_EQ(lower(U'\U00010400'), "\U00010428");       // Deseret, four-byte UTF-8
  EXPECT_EQ(upper(U'\u4E2D'), "\u4E2D");
  EXPECT_EQ(lower(U'Z'), "z");
  EXPECT_EQ(upper(U'_'), "_");
}

// The binary searches and the ASCII fast paths agree with the tables over every code point.
TEST(UnicodeCase, LookupsAgreeWithTablesEverywhere) {
  using namespace unicode_tables;
  constexpr char32_t kEnd = 0x110000;
  struct Property {
    const RangeTable& table;
    bool (*test)(char32_t);
  };
  const Property properties[] = {{kAlphanumeric, is_alphanumeric}, {kLowercase, is_lowercase},
                                 {kUppercase, is_uppercase},       {kCased, is_cased},
                                 {kCaseIgnorable, is_case_ignorable}};
  for (const Property& p : properties) {
    std::vector<bool> member(kEnd);
    for (std::size_t r = 0; r < p.table.size; ++r) {
      ASSERT_LE(p.table.data[r].first, p.table.data[r].last);
      if (r > 0) {
        ASSERT_LT(p.table.data[r - 1].last + 1, p.table.data[r].first);
      }
      for (char32_t c = p.table.data[r].first; c <= p.table.data[r].last; ++c) member[c] = true;
    }
    for (char32_t c = 0; c < kEnd; ++c)
      if (p.test(c) != member[c]) FAIL() << "property mismatch at U+" << std::hex << unsigned(c);
  }

  struct Mapping {
    const CaseMapping& table;
    void (*map)(char32_t, std::string&);
  };
  for (const Mapping& m : {Mapping{kToLower, to_lower_full}, Mapping{kToUpper, to_upper_full}}) {
    std::vector<char32_t> simple(kEnd);
    for (char32_t c = 0; c < kEnd; ++c) simple[c] = c;
    for (std::size_t r = 0; r < m.table.run_count; ++r) {
      const CaseRun& run = m.table.runs[r];
      for (char32_t k = 0; k < run.count; ++k) {
        char32_t c = run.first + k * run.stride;
        simple[c] = static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
      }
    }
    std::vector<std::string> expanded(kEnd);
    for (std::size_t e = 0; e < m.table.expansion_count; ++e) {
      const CaseExpansion& x = m.table.expansions[e];
      for (char32_t t : x.to)
        if (t != 0) append_utf8(expanded[x.code], t);
    }
    std::string got, want;
    for (char32_t c = 0; c < kEnd; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      got.clear();
      m.map(c, got);
      want = expanded[c];
      if (want.empty()) append_utf8(want, simple[c]);
      if (got != want) FAIL() << "mapping mismatch at U+" << std::hex << unsigned(c);
    }
  }
}

}  // namespace
}  // namespace kelp
