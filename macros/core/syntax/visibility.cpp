// syntax/visibility.cpp - parsing of visibilities.
#include "syntax/visibility.h"

#include "syntax/types.h"

namespace kelp::syntax {

// Reads an optional visibility and reports its kind with the tokens it took. A missing one is not
// an error: it yields Inherited, and the stream does not move.
Result<Visibility> parse_visibility(ParseStream& s) {
  DepthGuard guard;
  if (guard.too_deep()) return guard.error(s);
  const Token* begin = s.pos();
  if (s.peek_none_group()) {
    // `$v:vis` arrives as an invisible group, possibly empty; other fragments are left alone.
    ParseStream fork = s;
    const Token* g = fork.next_token_tree();
    ParseStream inner(g + 1, g + std::max<std::uint32_t>(g->skip, 2) - 1, g->span, Delimiter::None);
    if (inner.is_empty() || inner.peek_keyword("pub")) {
      Result<Visibility> v = parse_visibility(inner);
      if (v.ok() && inner.is_empty()) {
        s.advance_to(fork);
        return Visibility{v->kind, s.since(begin)};
      }
    }
    // `s` has not moved here, so the range is empty and the caller still finds the group in front
    // of it.
    return Visibility{VisKind::Inherited, s.since(begin)};
  }
  if (!s.eat_keyword("pub")) return Visibility{VisKind::Inherited, s.since(begin)};
  const Token* g = s.peek_token();
  if (g && g->is_group(Delimiter::Parenthesis)) {
    ParseStream inner = ParseStream::group_content(g);
    if (inner.peek_keyword("in")) {
      inner.bump();
      KELP_CHECK(parse_path(inner, PathStyle::Mod));
      KELP_CHECK(inner.finish());
      s.bump();
      return Visibility{VisKind::Restricted, s.since(begin)};
    }
    // The keyword must fill the parentheses. In `pub (crate::A)` more tokens follow it, so the
    // group stays in the stream and the result is plain Public, as a tuple field's type needs.
    if ((inner.peek_keyword("crate") || inner.peek_keyword("self") || inner.peek_keyword("super")) &&
        inner.peek_token_at(1) == nullptr) {
      s.bump();
      return Visibility{VisKind::Restricted, s.since(begin)};
    }
  }
  return Visibility{VisKind::Public, s.since(begin)};
}

}  // namespace kelp::syntax
