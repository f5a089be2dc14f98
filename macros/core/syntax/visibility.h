// syntax/visibility.h - visibility: `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`.
#ifndef KELP_SYNTAX_VISIBILITY_H
#define KELP_SYNTAX_VISIBILITY_H

#include <cstdint>

#include "syntax/cursor.h"

namespace kelp::syntax {

enum class VisKind : std::uint8_t { Inherited, Public, Restricted };

// A visibility and its tokens (empty when inherited).
struct Visibility {
  VisKind kind = VisKind::Inherited;
  TokenRange range;
};

// An optional visibility; an invisible group holding one (as `$v:vis` forwards it) is taken whole.
Result<Visibility> parse_visibility(ParseStream& s);

}  // namespace kelp::syntax

#endif
