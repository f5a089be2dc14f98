// tokens/literal.h - reading literal values and writing literal source text, and the
// checks of literal bodies (escapes, forbidden characters) that the lexer applies.
#ifndef KELP_TOKENS_LITERAL_H
#define KELP_TOKENS_LITERAL_H

#include <cstdint>
#include <string>
#include <string_view>

#include "base/optional.h"

namespace kelp {

enum class LiteralKind : std::uint8_t {
  Str, RawStr, ByteStr, RawByteStr, CStr, RawCStr, Char, Byte, Integer, Float, Invalid
};

// The kind of a literal token from its source text (suffixes allowed).
LiteralKind literal_kind(std::string_view source);

// The value of a string literal ("..." or r#"..."#, no suffix), every escape and line
// continuation resolved; nullopt when `source` is not such a literal.
Optional<std::string> string_literal_value(std::string_view source);

// Source text of a string literal whose value is exactly `value` (valid UTF-8): quotes and
// backslashes escaped, control characters escaped, everything else kept.
std::string string_literal_source(std::string_view value);

// Source text of an integer literal: decimal digits then `suffix` (may be empty).
std::string integer_literal_source(std::uint64_t value, std::string_view suffix = {});

// A fault in the body of a quoted literal: rustc's message and the byte range it covers,
// as offsets into the body.
struct LiteralFault {
  std::string message;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// Checks `body`, the text between the quotes of a literal of `kind` (a quoted kind: not
// Integer, Float or Invalid), as rustc does when it lexes: escapes, characters that must be
// escaped, bare CR (a CR LF pair reads as LF), non-ASCII in byte literals, NUL in C strings,
// exactly one character in a char or byte literal. nullopt when the body is sound.
Optional<LiteralFault> check_literal_body(std::string_view body, LiteralKind kind);

}  // namespace kelp

#endif
