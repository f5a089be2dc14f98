// unicode/unicode_case.h - Unicode character properties and default full case mappings,
// backed by the generated tables in unicode_case_tables.cpp.
#ifndef KELP_UNICODE_UNICODE_CASE_H
#define KELP_UNICODE_UNICODE_CASE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelp {

// Alphabetic, or general category Nd, Nl or No.
bool is_alphanumeric(char32_t c);
// The Lowercase, Uppercase, Cased and Case_Ignorable derived properties.
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);
bool is_cased(char32_t c);
bool is_case_ignorable(char32_t c);

// Append the default full lowercase / uppercase mapping of `c` as UTF-8 (ß uppercases to SS).
// Context-dependent mappings are not applied: a capital sigma always lowercases to σ.
void to_lower_full(char32_t c, std::string& out);
void to_upper_full(char32_t c, std::string& out);

// Layout of the generated tables.
namespace unicode_tables {

struct Range {
  char32_t first, last;
};
struct RangeTable {
  const Range* data;
  std::size_t size;
};
// Code points first, first + stride, ... (count of them) map to themselves plus delta.
struct CaseRun {
  char32_t first;
  std::uint16_t count;
  std::uint8_t stride;
  std::int32_t delta;
};
// A mapping to two or three code points; unused slots are 0.
struct CaseExpansion {
  char32_t code;
  char32_t to[3];
};
struct CaseMapping {
  const CaseRun* runs;
  std::size_t run_count;
  const CaseExpansion* expansions;
  std::size_t expansion_count;
};

extern const RangeTable kAlphanumeric, kLowercase, kUppercase, kCased, kCaseIgnorable;
extern const CaseMapping kToLower, kToUpper;

}  // namespace unicode_tables
}  // namespace kelp

#endif
