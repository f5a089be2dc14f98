// Structural check of a flat token range: every group's `skip` lands on its matching GroupEnd.
#ifndef KELP_TESTS_SUPPORT_TOKEN_STRUCTURE_H
#define KELP_TESTS_SUPPORT_TOKEN_STRUCTURE_H

#include <cstddef>

#include "tokens/token.h"

namespace kelp::testing {

// True when every group's `skip` lands on a GroupEnd of the same delimiter inside [b, e), no
// GroupEnd stands alone, and `leaf_ok` accepts every token that is not a group.
template <typename LeafCheck>
bool well_formed(const Token* b, const Token* e, const LeafCheck& leaf_ok) {
  for (const Token* p = b; p < e;) {
    if (p->kind == TokenKind::GroupEnd) return false;
    if (p->kind == TokenKind::Group) {
      if (p->skip < 2 || static_cast<std::size_t>(e - p) < p->skip) return false;
      const Token* end = p + p->skip - 1;
      if (end->kind != TokenKind::GroupEnd || end->delimiter != p->delimiter) return false;
      if (!well_formed(p + 1, end, leaf_ok)) return false;
      p += p->skip;
    } else {
      if (!leaf_ok(*p)) return false;
      ++p;
    }
  }
  return true;
}

inline bool well_formed(const Token* b, const Token* e) {
  return well_formed(b, e, [](const Token&) { return true; });
}

}  // namespace kelp::testing

#endif
