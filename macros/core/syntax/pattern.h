// syntax/pattern.h - Rust's pattern grammar (bindings, literals, ranges, tuples, structs, ...).
#ifndef KELP_SYNTAX_PATTERN_H
#define KELP_SYNTAX_PATTERN_H

#include <cstdint>

#include "syntax/cursor.h"

namespace kelp::syntax {

enum class PatKind : std::uint8_t {
  Ident, Wild, Rest, Lit, Range, Reference, Tuple, Slice, Path, TupleStruct, Struct, Or, Macro,
  Paren, Box, Const, Group
};

// A pattern node; `ident` is the bound name of an identifier pattern.
struct Pat {
  PatKind kind = PatKind::Wild;
  TokenRange range;
  const Token* ident = nullptr;
};

// A pattern with alternatives `a | b` (a leading `|` allowed), as in `let`, `match` arms and
// function parameters.
Result<Pat> parse_pat_top(ParseStream& s);
// A pattern without top-level alternatives (closure parameters).
Result<Pat> parse_pat_single(ParseStream& s);

}  // namespace kelp::syntax

#endif
