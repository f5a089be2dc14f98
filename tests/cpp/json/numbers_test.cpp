// How the JSON reader names a number in an "invalid type" message: integers as written, other
// numbers as Rust prints the nearest f64. Checked against the standard library's shortest
// round-trip conversions over many doubles, chosen to reach the edges of the format (powers of
// two, subnormals, the largest finite values, long digit strings).
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "json/reader.h"

namespace kelp::json::detail {
namespace {

// Rust's `{}` of `value` from std::to_chars's shortest scientific digits.
std::string reference_display(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  EXPECT_EQ(ec, std::errc());
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out = sci[0] == '-' ? "-" : "";
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t k = out.size(); k < e; ++k)
    if (sci[k] != '.') digits += sci[k];
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return out + "0";
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (point >= count) return out + digits + std::string(static_cast<std::size_t>(point - count), '0');
  return out + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
}

std::string described(std::string_view number) {
  std::string out;
  return describe_number(number, out) ? out : "out of range";
}

// The shortest text of `value`, with a fraction when it would read as an integer.
std::string shortest_text(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  EXPECT_EQ(ec, std::errc());
  std::string text(buf, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

double from_bits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

TEST(JsonNumbers, FloatsAsRustPrintsThem) {
#ifdef __MINGW32__
  // mingw-w64's strtod misrounds some decimals by one unit in the last place (it reads
  // 3.839223843572815e-239 as 3.8392238435728152e-239), so a shortest form is missed now and
  // then; MSVC's C runtime and glibc read them exactly.
  GTEST_SKIP() << "mingw-w64's strtod is not correctly rounded";
#endif
  std::mt19937_64 random(20261221);
  std::vector<double> values = {0.0, -0.0, 5e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 0.1, 0.3, 1e23, 9007199254740993.0,
                                2.2250738585072009e-308, 1.7976931348623157e308, 123456789012345678.0};
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));  // lopsided intervals
  for (int i = 0; i < 10000; ++i) {
    const double d = from_bits(random());
    if (d - d == 0) values.push_back(d);  // finite
  }
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<double>(random() % 100000) / 1000);
  for (double v : values) {
    const std::string expected = "floating point `" + reference_display(v) + "`";
    // Written shortest, with seventeen and with thirty significant digits: all read back as v.
    char longer[64], longest[64];
    std::snprintf(longer, sizeof longer, "%.16e", v);
    std::snprintf(longest, sizeof longest, "%.29e", v);
    for (const std::string& text : {shortest_text(v), std::string(longer), std::string(longest)}) {
      ASSERT_EQ(described(text), expected) << text;
    }
  }
}

TEST(JsonNumbers, IntegersAndRange) {
  const struct {
    std::string number;
    std::string_view description;
  } cases[] = {
      {"0", "integer `0`"},
      {"-0", "floating point `-0`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"18446744073709551616", "floating point `18446744073709552000`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"-9223372036854775809", "floating point `-9223372036854776000`"},
      {"1.5E+2", "floating point `150`"},
      {"2e-324", "floating point `0`"},
      {"-1e-99999999999999999999", "floating point `-0`"},
      {"0e99999999999999999999", "floating point `0`"},
      {"1.7976931348623158e308", "floating point `179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000`"},
      {"1.7976931348623159e308", "out of range"},
      {"-1e99999999999999999999", "out of range"},
      // A negative exponent does not make a number small: this one is 10^350.
      {"1" + std::string(400, '0') + "e-50", "out of range"},
      {"0." + std::string(400, '0') + "1e400", "floating point `0.1`"},
  };
  for (const auto& c : cases) EXPECT_EQ(described(c.number), c.description) << c.number;
}

}  // namespace
}  // namespace kelp::json::detail
