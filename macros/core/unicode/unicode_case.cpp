// unicode/unicode_case.cpp - lookups over the generated Unicode tables, with an ASCII fast path.
#include "unicode/unicode_case.h"

#include "unicode/utf8.h"

namespace kelp {
namespace unicode_case_detail {

using namespace unicode_tables;

bool in_table(const RangeTable& table, char32_t c) {
  std::size_t lo = 0, hi = table.size;  // first range whose `last` >= c
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (table.data[mid].last < c) lo = mid + 1;
    else hi = mid;
  }
  return lo < table.size && table.data[lo].first <= c;
}

void map_full(const CaseMapping& mapping, char32_t c, std::string& out) {
  std::size_t lo = 0, hi = mapping.expansion_count;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (mapping.expansions[mid].code < c) lo = mid + 1;
    else hi = mid;
  }
  if (lo < mapping.expansion_count && mapping.expansions[lo].code == c) {
    for (char32_t t : mapping.expansions[lo].to)
      if (t != 0) append_utf8(out, t);
    return;
  }
  lo = 0, hi = mapping.run_count;  // last run whose `first` <= c
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (mapping.runs[mid].first <= c) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0) {
    const CaseRun& run = mapping.runs[lo - 1];
    char32_t offset = c - run.first;
    if (offset / run.stride < run.count && offset % run.stride == 0) {
      append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta));
      return;
    }
  }
  append_utf8(out, c);
}

}  // namespace unicode_case_detail

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return unicode_case_detail::in_table(unicode_tables::kAlphanumeric, c);
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return unicode_case_detail::in_table(unicode_tables::kLowercase, c);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return unicode_case_detail::in_table(unicode_tables::kUppercase, c);
}

bool is_cased(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return unicode_case_detail::in_table(unicode_tables::kCased, c);
}

bool is_case_ignorable(char32_t c) {
  if (c < 0x80) return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
  return unicode_case_detail::in_table(unicode_tables::kCaseIgnorable, c);
}

void to_lower_full(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return;
  }
  unicode_case_detail::map_full(unicode_tables::kToLower, c, out);
}

void to_upper_full(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return;
  }
  unicode_case_detail::map_full(unicode_tables::kToUpper, c, out);
}

}  // namespace kelp
