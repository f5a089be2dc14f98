// base/decimal.h - unsigned decimal numbers read from text, with overflow checked.
#ifndef KELP_BASE_DECIMAL_H
#define KELP_BASE_DECIMAL_H

#include <cstdint>
#include <string_view>

#include "base/optional.h"

namespace kelp {

// The value of `digits` (one or more ASCII digits and nothing else) when it is at most `max`.
inline Optional<std::uint64_t> parse_decimal(std::string_view digits, std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace kelp

#endif
