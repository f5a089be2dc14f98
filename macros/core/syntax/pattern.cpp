// syntax/pattern.cpp - parsing of patterns.
#include "syntax/pattern.h"

#include "syntax/attribute.h"
#include "syntax/expr.h"
#include "syntax/types.h"

namespace kelp::syntax {

namespace pattern_detail {

// A `:` test also matches the first half of `::`, so the path separator has to be ruled out
// separately.
bool peek_colon(const ParseStream& s, int n) { return s.peek_punct_at(n, ":") && !s.peek_punct_at(n, "::"); }

// Decides whether an open `..` has an end. In `[0.., x]` the comma cannot begin one, and in a
// match arm `0.. if ready` neither can the keyword `if`, so both ranges stay open. Raw identifiers
// count as names even when spelled like a keyword.
bool can_begin_range_end(const ParseStream& s) {
  const Token* t = s.peek_token();
  if (!t) return false;
  if (t->kind == TokenKind::Literal || t->is_punct('-') || s.peek_none_group()) return true;
  if (t->kind == TokenKind::Ident && (t->raw || !is_keyword(t->text) || t->text == "self" || t->text == "Self" ||
                                      t->text == "super" || t->text == "crate"))
    return true;
  return s.peek_punct("::") || s.peek_punct("<");
}

// An end is an invisible group holding an expression, a literal with an optional minus, or a path.
// It takes exactly one of these and leaves what follows to the caller.
Status parse_range_end(ParseStream& s) {
  if (s.peek_none_group()) {
    KELP_CHECK(parse_expr(s));
    return ok_status();
  }
  if (s.eat_punct("-")) return s.parse_literal().ok() ? ok_status() : Status(s.error("expected literal"));
  if (s.peek_literal()) {
    s.bump();
    return ok_status();
  }
  KELP_CHECK(parse_path(s, PathStyle::Expr));
  return ok_status();
}

// After a literal or path: an optional range `..=`, `...` or `..` with an optional end.
Result<Pat> finish_range(ParseStream& s, const Token* begin, PatKind kind) {
  // Must be tested before `..`, which is a prefix of both. Each punctuation character is its own
  // token, hence three bumps. The end is mandatory here: `1..=5` is a range, `1..=` an error.
  if (s.peek_punct("..=") || s.peek_punct("...")) {
    s.bump();
    s.bump();
    s.bump();
    KELP_CHECK(parse_range_end(s));
    return Pat{PatKind::Range, s.since(begin)};
  }
  if (s.peek_punct("..")) {
    s.bump();
    s.bump();
    if (can_begin_range_end(s)) KELP_CHECK(parse_range_end(s));
    return Pat{PatKind::Range, s.since(begin)};
  }
  // With no range operator the pattern keeps the kind its caller determined.
  return Pat{kind, s.since(begin)};
}

// Elements are full patterns, so alternatives need no parentheses inside a list: `(a | b, c)`.
Status parse_pat_list(ParseStream& inner) {
  return parse_comma_separated(inner, [](ParseStream& s) -> Status {
    KELP_CHECK(parse_pat_top(s));
    return ok_status();
  });
}

Status parse_field_pats(ParseStream& fields) {
  return parse_comma_separated(fields, [](ParseStream& inner) -> Status {
    KELP_CHECK(parse_outer_attributes(inner));
    if (inner.peek_punct("..")) {  // the rest, which ends the list
      inner.bump();
      inner.bump();
      // Nothing may follow the `..`, not even a comma.
      return inner.finish();
    }
    const Token* t = inner.peek_token();
    // `field: pattern`. A literal is allowed as the name for tuple fields, as in `Pair { 0: x }`.
    if (t && (t->kind == TokenKind::Ident || t->kind == TokenKind::Literal) && peek_colon(inner, 1)) {
      inner.bump();
      inner.bump();
      KELP_CHECK(parse_pat_top(inner));
    } else {
      // Shorthand, where the field's name is also the binding. The modifiers are optional but come
      // in this order.
      inner.eat_keyword("box");
      inner.eat_keyword("ref");
      inner.eat_keyword("mut");
      KELP_CHECK(inner.parse_ident());
    }
    return ok_status();
  });
}

// `begin` comes from the caller so that the range starts where the whole pattern did.
Result<Pat> parse_binding(ParseStream& s, const Token* begin) {
  s.eat_keyword("ref");
  s.eat_keyword("mut");
  const Token* id;
  if (s.peek_keyword("self")) {
    id = s.bump();
  } else {
    KELP_TRY(name, s.parse_ident());
    id = name;
  }
  if (s.peek_punct("@")) {
    s.bump();
    // `@` binds tighter than `|`: in `x @ A | B` only `A` belongs to `x`, and `| B` is left for
    // parse_pat_top.
    KELP_CHECK(parse_pat_single(s));
  }
  return Pat{PatKind::Ident, s.since(begin), id};
}

}  // namespace pattern_detail

Result<Pat> parse_pat_top(ParseStream& s) {
  const Token* begin = s.pos();
  if (s.peek_punct("|") && !s.peek_punct("||")) s.bump();
  KELP_TRY(first, parse_pat_single(s));
  // `||` and `|=` are different operators and end the pattern. A lone pattern is returned
  // unchanged unless a leading `|` was skipped; then the two starts differ, and an Or node is
  // returned so that the range includes the bar.
  if (!s.peek_punct("|") || s.peek_punct("||") || s.peek_punct("|=")) {
    if (s.since(begin).begin != first.range.begin) return Pat{PatKind::Or, s.since(begin)};
    return first;
  }
  while (s.peek_punct("|") && !s.peek_punct("||") && !s.peek_punct("|=")) {
    s.bump();
    KELP_CHECK(parse_pat_single(s));
  }
  return Pat{PatKind::Or, s.since(begin)};
}

Result<Pat> parse_pat_single(ParseStream& s) {
  // Nested patterns all pass through this function, so the guard here bounds the recursion for
  // deeply nested input.
  DepthGuard guard;
  if (guard.too_deep()) return guard.error(s);
  const Token* begin = s.pos();
  if (s.peek_none_group()) {
    const Token* g = s.next_token_tree();
    // The group's `skip` counts its tokens with both delimiters, so with skip 5 the content is the
    // three tokens from g + 1 up to, not including, g + 4. The minimum of 2 keeps the end from
    // falling before the start.
    ParseStream inner(g + 1, g + std::max<std::uint32_t>(g->skip, 2) - 1, g->span, Delimiter::None);
    KELP_CHECK(parse_pat_top(inner));
    KELP_CHECK(inner.finish());
    // A group may also be the lower end of a range, as when a macro passes in the bound.
    return pattern_detail::finish_range(s, begin, PatKind::Group);
  }
  const Token* t = s.peek_token();
  if (!t) return s.error("expected pattern");
  if (t->is_ident("_")) {
    s.bump();
    return Pat{PatKind::Wild, s.since(begin)};
  }
  if (s.peek_punct("..=") || s.peek_punct("...")) {
    s.bump();
    s.bump();
    s.bump();
    KELP_CHECK(pattern_detail::parse_range_end(s));
    return Pat{PatKind::Range, s.since(begin)};
  }
  if (s.peek_punct("..")) {
    s.bump();
    s.bump();
    return Pat{PatKind::Rest, s.since(begin)};
  }
  // Takes one `&` at a time, so `&&x` becomes a reference pattern within a reference pattern.
  if (t->is_punct('&')) {
    s.bump();
    s.eat_keyword("mut");
    KELP_CHECK(parse_pat_single(s));
    return Pat{PatKind::Reference, s.since(begin)};
  }
  if (t->is_group(Delimiter::Parenthesis)) {
    s.bump();
    ParseStream inner = ParseStream::group_content(t);
    // `()` is an empty tuple, `(p)` is only parenthesised, and `(p,)` is a tuple of one: the comma
    // makes the difference.
    if (inner.is_empty()) return Pat{PatKind::Tuple, s.since(begin)};
    KELP_CHECK(parse_pat_top(inner));
    if (inner.is_empty()) return pattern_detail::finish_range(s, begin, PatKind::Paren);
    KELP_CHECK(inner.expect_punct(","));
    KELP_CHECK(pattern_detail::parse_pat_list(inner));
    return Pat{PatKind::Tuple, s.since(begin)};
  }
  if (t->is_group(Delimiter::Bracket)) {
    s.bump();
    ParseStream inner = ParseStream::group_content(t);
    KELP_CHECK(pattern_detail::parse_pat_list(inner));
    return Pat{PatKind::Slice, s.since(begin)};
  }
  if (t->is_punct('-')) {
    s.bump();
    KELP_CHECK(s.parse_literal());
    // `begin` is before the minus, so the sign is part of the range; `-1..=1` becomes one Range.
    return pattern_detail::finish_range(s, begin, PatKind::Lit);
  }
  // The boolean words are identifier tokens, so they must be caught before the path and binding
  // code below.
  if (t->kind == TokenKind::Literal || t->is_ident("true") || t->is_ident("false")) {
    s.bump();
    return pattern_detail::finish_range(s, begin, PatKind::Lit);
  }
  if (t->is_ident("ref") || t->is_ident("mut")) return pattern_detail::parse_binding(s, begin);
  if (t->is_ident("box")) {
    s.bump();
    KELP_CHECK(parse_pat_single(s));
    return Pat{PatKind::Box, s.since(begin)};
  }
  // Only a brace directly after `const` makes an inline const block.
  if (t->is_ident("const") && s.peek_token_at(1) && s.peek_token_at(1)->is_group(Delimiter::Brace)) {
    s.bump();
    KELP_CHECK(parse_block(s));
    return Pat{PatKind::Const, s.since(begin)};
  }
  if (!peek_path_start(s)) return s.error("expected pattern");
  // A lone identifier binds a name unless a path, call, struct or macro form follows.
  if (t->kind == TokenKind::Ident && (t->raw || !is_keyword(t->text) || t->text == "self")) {
    // Looks ahead without consuming anything, so the path parser below can start again at the same
    // identifier.
    bool more = s.peek_punct_at(1, "::") || s.peek_punct_at(1, "!");
    const Token* n = s.peek_token_at(1);
    if (n && (n->is_group(Delimiter::Parenthesis) || n->is_group(Delimiter::Brace))) more = true;
    if (!more) {
      if (s.peek_punct_at(1, "@")) return pattern_detail::parse_binding(s, begin);
      s.bump();
      Result<Pat> r = pattern_detail::finish_range(s, begin, PatKind::Ident);
      // `MIN..=5` also starts with a lone name, but there it is a constant and not a binding, so
      // `ident` is set only if no range followed.
      if (r.ok() && r->kind == PatKind::Ident) r->ident = t;
      return r;
    }
  }
  // Expression style leaves a following `(` alone; type style would take it as `Fn(A)` arguments,
  // and the tuple-struct case below would never see it.
  KELP_TRY(p, parse_path(s, PathStyle::Expr));
  if (!p.qualified && s.peek_punct("!") && s.peek_token_at(1) && s.peek_token_at(1)->kind == TokenKind::Group) {
    s.bump();
    s.bump();
    return Pat{PatKind::Macro, s.since(begin)};
  }
  if (s.peek_group(Delimiter::Parenthesis)) {
    const Token* g = s.bump();
    ParseStream inner = ParseStream::group_content(g);
    KELP_CHECK(pattern_detail::parse_pat_list(inner));
    return Pat{PatKind::TupleStruct, s.since(begin)};
  }
  if (s.peek_group(Delimiter::Brace)) {
    const Token* g = s.bump();
    ParseStream inner = ParseStream::group_content(g);
    KELP_CHECK(pattern_detail::parse_field_pats(inner));
    return Pat{PatKind::Struct, s.since(begin)};
  }
  // A path can also open a range, as in `i32::MIN..=0`.
  return pattern_detail::finish_range(s, begin, PatKind::Path);
}

}  // namespace kelp::syntax
