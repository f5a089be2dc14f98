// support/literal.h - reading literal values and writing literal source text.
#ifndef KELP_SUPPORT_LITERAL_H
#define KELP_SUPPORT_LITERAL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelp {

enum class LiteralKind : std::uint8_t {
  Str, RawStr, ByteStr, RawByteStr, CStr, RawCStr, Char, Byte, Integer, Float, Invalid
};

// The kind of a literal token from its source text (suffixes allowed).
LiteralKind literal_kind(std::string_view source);

// The value of a string literal ("..." or r#"..."#, no suffix), every escape and line
// continuation resolved; nullopt when `source` is not such a literal.
std::optional<std::string> string_literal_value(std::string_view source);

// Source text of a string literal whose value is exactly `value` (valid UTF-8): quotes and
// backslashes escaped, control characters escaped, everything else kept.
std::string string_literal_source(std::string_view value);

// Source text of an integer literal: decimal digits then `suffix` (may be empty).
std::string integer_literal_source(std::uint64_t value, std::string_view suffix = {});

}  // namespace kelp

#endif
