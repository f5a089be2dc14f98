// syntax/types.cpp - parsing of paths, types, bounds and generic arguments.
#include "syntax/types.h"

#include "syntax/attribute.h"
#include "syntax/expr.h"

namespace kelp::syntax {

namespace types_detail {

// The keywords that may stand as a path segment, although other keywords may not.
bool is_path_keyword(std::string_view w) { return w == "self" || w == "Self" || w == "super" || w == "crate"; }

// Accepts null, so callers can pass the result of a peek at the end of input. A raw identifier
// such as `r#type` counts as a name.
bool is_path_ident(const Token* t) {
  return t && t->kind == TokenKind::Ident && (t->raw || !is_keyword(t->text) || is_path_keyword(t->text));
}

Result<const Token*> parse_segment_ident(ParseStream& s) {
  const Token* t = s.peek_token();
  if (is_path_ident(t)) return s.bump();
  return s.parse_ident();  // words the error
}

// Tells the colon of `T: Bound` from the start of a `::` separator.
bool peek_colon_not_path(const ParseStream& s, int n) {
  return s.peek_punct_at(n, ":") && !s.peek_punct_at(n, "::");
}

// Matches the `=` of `Item = u8`, but not one that begins `==` or `=>`.
bool peek_eq_not_op(const ParseStream& s, int n) {
  return s.peek_punct_at(n, "=") && !s.peek_punct_at(n, "==") && !s.peek_punct_at(n, "=>");
}

// Asked after a `+` has been consumed, to allow a trailing one: if no bound can start here, the
// list simply ends.
bool can_begin_bound(const ParseStream& s) {
  if (s.peek_lifetime() || s.peek_group(Delimiter::Parenthesis) || s.peek_punct("?") || s.peek_punct("~") ||
      s.peek_punct("::") || s.peek_none_group())
    return true;
  if (s.peek_keyword("for") || s.peek_keyword("const") || s.peek_keyword("async") || s.peek_keyword("use"))
    return true;
  return is_path_ident(s.peek_token());
}

Result<Type> parse_type_impl(ParseStream& s, bool allow_plus);

// Types separated by commas filling `inner` (tuple elements, `Fn(A, B)` arguments).
Status parse_comma_types(ParseStream& inner) {
  return parse_comma_separated(inner, [](ParseStream& s) -> Status {
    KELP_CHECK(parse_type(s));
    return ok_status();
  });
}

// A type that began with path `p` at `begin`: a macro, a bare trait object or the path itself.
Result<Type> finish_path_type(ParseStream& s, const Token* begin, const Path& p, bool allow_plus) {
  // The `!` is consumed only when a group follows it, so a path before any other `!` stays a plain
  // path.
  if (!p.qualified && s.peek_punct("!") && !s.peek_punct("!=")) {
    const Token* g = s.peek_token_at(1);
    if (g && g->kind == TokenKind::Group) {
      s.bump();
      s.bump();
      return Type{TypeKind::Macro, s.since(begin)};
    }
  }
  // `A + B` without `dyn` is an old-style trait object. Where `+` is not allowed, as after `&`, it
  // is left unread for the caller. A qualified path such as `<T as X>::Y` names a type and cannot
  // start a bound list.
  if (allow_plus && !p.qualified && s.peek_punct("+") && !s.peek_punct("+=")) {
    s.bump();
    if (can_begin_bound(s)) KELP_CHECK(parse_bounds(s));
    return Type{TypeKind::TraitObject, s.since(begin)};
  }
  return Type{TypeKind::Path, s.since(begin)};
}

// Parenthesised arguments of `Fn(A, B) -> C`.
Status parse_paren_arguments(ParseStream& s) {
  KELP_TRY(g, s.parse_group(Delimiter::Parenthesis));
  ParseStream inner = ParseStream::group_content(g);
  KELP_CHECK(parse_comma_types(inner));
  if (s.peek_punct("->")) {
    s.expect_punct("->").value();
    // The return type takes no `+`, so in `Fn(A) -> B + Send` the `+ Send` belongs to the bound
    // list around it.
    KELP_CHECK(parse_type_no_bounds(s));
  }
  return ok_status();
}

// Const arguments are recognised first: a literal, a boolean word, a negated literal or a braced
// block. What remains is a type, a binding or a constraint.
Status parse_generic_argument(ParseStream& s) {
  if (s.peek_lifetime()) {
    s.parse_lifetime().value();
    return ok_status();
  }
  const Token* t = s.peek_token();
  if (!t) return s.error("expected type");
  if (t->kind == TokenKind::Literal || t->is_ident("true") || t->is_ident("false")) {
    s.bump();
    return ok_status();
  }
  if (t->is_punct('-')) {
    s.bump();
    KELP_CHECK(s.parse_literal());
    return ok_status();
  }
  if (t->is_group(Delimiter::Brace)) {
    KELP_CHECK(parse_block(s));
    return ok_status();
  }
  if (s.peek_ident()) {
    // Parsed once as a path; a lone segment followed by `=` or `:` is a binding or constraint.
    const Token* begin = s.pos();
    KELP_TRY(p, parse_path(s, PathStyle::Type));
    // Arguments on the segment do not matter here, so `Item<'a> = T` is accepted as a binding too.
    if (p.segments == 1 && !p.leading_colon && !p.qualified) {
      if (peek_eq_not_op(s, 0)) {
        s.bump();
        KELP_CHECK(parse_type(s));
        return ok_status();
      }
      if (peek_colon_not_path(s, 0)) {
        s.bump();
        KELP_CHECK(parse_bounds(s));
        return ok_status();
      }
    }
    // The path has been consumed already, so only the tail of the type is left to read. `+` is
    // allowed, because the angle brackets delimit it: `Box<A + Send>`.
    KELP_CHECK(finish_path_type(s, begin, p, true));
    return ok_status();
  }
  KELP_CHECK(parse_type(s));
  return ok_status();
}

// Reads one bound and leaves any following `+` to parse_bounds. Parentheses and invisible groups
// can nest bounds, hence the guard.
Status parse_bound(ParseStream& s) {
  DepthGuard guard;
  if (guard.too_deep()) return guard.error(s);
  if (s.peek_lifetime()) {
    KELP_CHECK(parse_lifetime_range(s));
    return ok_status();
  }
  if (s.peek_none_group()) {
    const Token* g = s.next_token_tree();
    ParseStream inner = ParseStream::group_content(g);
    // An invisible group may hold a whole `A + B` list, while the parentheses below hold a single
    // bound: `(A + B)` fails at finish.
    KELP_CHECK(parse_bounds(inner));
    return inner.finish();
  }
  if (s.peek_group(Delimiter::Parenthesis)) {
    const Token* g = s.bump();
    ParseStream inner = ParseStream::group_content(g);
    KELP_CHECK(parse_bound(inner));
    return inner.finish();
  }
  // Skips the modifiers before the trait path: `?`, `const`, `async`, and `~`, which must be
  // followed by `const`.
  for (;;) {
    if (s.peek_punct("~")) {
      s.bump();
      KELP_CHECK(s.expect_keyword("const"));
    } else if (s.peek_punct("?") || s.peek_keyword("const") || s.peek_keyword("async")) {
      s.bump();
    } else {
      break;
    }
  }
  if (s.peek_keyword("for")) {
    KELP_CHECK(parse_bound_lifetimes(s));
  }
  // A capture list such as `use<'a, T>` has the shape of generic arguments, so it is read as such.
  if (s.peek_keyword("use") && s.peek_punct_at(1, "<")) {
    s.bump();
    KELP_CHECK(parse_angle_arguments(s));
    return ok_status();
  }
  if (!peek_path_start(s)) {
    // The results are ignored on purpose: the calls name the accepted starts so that the error can
    // list them.
    Lookahead la(s);
    la.lifetime();
    la.ident();
    la.punct("::", "`::`");
    la.punct("?", "`?`");
    la.keyword("for", "`for`");
    la.group(Delimiter::Parenthesis);
    return la.error();
  }
  // Type style is what lets a bound carry `Fn(A) -> B` or `Iterator<Item = u8>` arguments.
  KELP_CHECK(parse_path(s, PathStyle::Type));
  return ok_status();
}

Result<Type> parse_none_group_type(ParseStream& s) {
  const Token* begin = s.pos();
  const Token* g = s.next_token_tree();
  // Steps past the opening delimiter and stops before the closing one. The lower limit of 2 on
  // `skip` gives an empty stream, not a reversed one, and finish below insists on exactly one
  // type.
  ParseStream inner(g + 1, g + std::max<std::uint32_t>(g->skip, 2) - 1, g->span, Delimiter::None);
  KELP_CHECK(parse_type(inner));
  KELP_CHECK(inner.finish());
  return Type{TypeKind::Group, s.since(begin)};
}

// The caller passes `begin` because a `for<'a>` prefix may have been read already and belongs to
// the type's range.
Result<Type> parse_bare_fn(ParseStream& s, const Token* begin) {
  s.eat_keyword("unsafe");
  if (s.eat_keyword("extern")) {
    if (s.peek_literal()) s.bump();
  }
  KELP_CHECK(s.expect_keyword("fn"));
  KELP_TRY(g, s.parse_group(Delimiter::Parenthesis));
  ParseStream params = ParseStream::group_content(g);
  KELP_CHECK(parse_comma_separated(params, [](ParseStream& inner) -> Status {
    KELP_CHECK(parse_outer_attributes(inner));
    // Parameter names are optional: `fn(x: u8)` drops the name and colon, while the `a` of
    // `fn(a::B)` starts the type itself.
    if (inner.peek_ident_any() && peek_colon_not_path(inner, 1)) {
      inner.bump();
      inner.bump();
    }
    if (inner.peek_punct("...")) {
      inner.expect_punct("...").value();
      return ok_status();
    }
    KELP_CHECK(parse_type(inner));
    return ok_status();
  }));
  if (s.peek_punct("->")) {
    s.expect_punct("->").value();
    KELP_CHECK(parse_type_no_bounds(s));
  }
  return Type{TypeKind::BareFn, s.since(begin)};
}

// `allow_plus` says whether a `+ Bound` tail belongs to this type. It is false after `&`,
// `*const`, `*mut` and `->`, where the tail would be ambiguous.
Result<Type> parse_type_impl(ParseStream& s, bool allow_plus) {
  DepthGuard guard;
  if (guard.too_deep()) return guard.error(s);
  const Token* begin = s.pos();
  if (s.peek_none_group()) return parse_none_group_type(s);
  if (is_path_ident(s.peek_token())) {  // the common case first
    KELP_TRY(p, parse_path(s, PathStyle::Type));
    return finish_path_type(s, begin, p, allow_plus);
  }
  // From here on each failed test also adds its token to the message that la.error() gives at the
  // end, so a new kind of type should be tested through `la` as well.
  Lookahead la(s);
  if (la.group(Delimiter::Parenthesis)) {
    const Token* g = s.bump();
    ParseStream inner = ParseStream::group_content(g);
    // `()` is the empty tuple. With one type inside, a comma decides: `(T,)` is a tuple, while
    // `(T)` is parenthesised or, with a `+` after it, the first bound of a trait object.
    if (inner.is_empty()) return Type{TypeKind::Tuple, s.since(begin)};
    KELP_CHECK(parse_type(inner));
    if (inner.is_empty()) {
      if (allow_plus && s.peek_punct("+") && !s.peek_punct("+=")) {
        s.bump();
        if (can_begin_bound(s)) KELP_CHECK(parse_bounds(s));
        return Type{TypeKind::TraitObject, s.since(begin)};
      }
      return Type{TypeKind::Paren, s.since(begin)};
    }
    KELP_CHECK(inner.expect_punct(","));
    KELP_CHECK(parse_comma_types(inner));
    return Type{TypeKind::Tuple, s.since(begin)};
  }
  if (la.group(Delimiter::Bracket)) {
    const Token* g = s.bump();
    ParseStream inner = ParseStream::group_content(g);
    KELP_CHECK(parse_type(inner));
    // `[T]` ends here as a slice; otherwise `;` and a length expression must fill the rest, as in
    // `[u8; 4]`.
    if (inner.is_empty()) return Type{TypeKind::Slice, s.since(begin)};
    KELP_CHECK(inner.expect_punct(";"));
    KELP_CHECK(parse_expr(inner));
    KELP_CHECK(inner.finish());
    return Type{TypeKind::Array, s.since(begin)};
  }
  if (la.punct("*", "`*`")) {
    s.bump();
    // A raw pointer must say which kind it is; `*T` alone is an error.
    if (!s.eat_keyword("const") && !s.eat_keyword("mut"))
      return s.error("expected `mut` or `const` keyword in raw pointer type");
    KELP_CHECK(parse_type_no_bounds(s));
    return Type{TypeKind::Ptr, s.since(begin)};
  }
  if (la.punct("&", "`&`")) {
    s.bump();
    if (s.peek_lifetime()) s.parse_lifetime().value();
    s.eat_keyword("mut");
    // The target takes no `+`, so in `&A + B` the reference covers `A` only and the `+` stays in
    // the stream.
    KELP_CHECK(parse_type_no_bounds(s));
    return Type{TypeKind::Reference, s.since(begin)};
  }
  if (la.punct("!", "`!`")) {
    s.bump();
    return Type{TypeKind::Never, s.since(begin)};
  }
  if (la.keyword("_", "`_`")) {
    s.bump();
    return Type{TypeKind::Infer, s.since(begin)};
  }
  // Nothing is consumed yet; parse_bare_fn reads the qualifiers itself, in the order `unsafe
  // extern fn`.
  if (la.keyword("fn", "`fn`") || la.keyword("unsafe", "`unsafe`") || la.keyword("extern", "`extern`"))
    return parse_bare_fn(s, begin);
  if (la.keyword("for", "`for`")) {
    KELP_CHECK(parse_bound_lifetimes(s));
    // After `for<'a>` comes either a function pointer or a trait path, and only the latter may go
    // on with `+`.
    if (s.peek_keyword("fn") || s.peek_keyword("unsafe") || s.peek_keyword("extern")) return parse_bare_fn(s, begin);
    KELP_CHECK(parse_path(s, PathStyle::Type));
    if (allow_plus && s.peek_punct("+") && !s.peek_punct("+=")) {
      s.bump();
      if (can_begin_bound(s)) KELP_CHECK(parse_bounds(s));
    }
    return Type{TypeKind::TraitObject, s.since(begin)};
  }
  if (la.keyword("impl", "`impl`")) {
    s.bump();
    // Without `+` only the first bound is taken, so `&impl A + B` leaves `+ B` unread.
    KELP_CHECK(allow_plus ? parse_bounds(s) : parse_single_bound(s));
    return Type{TypeKind::ImplTrait, s.since(begin)};
  }
  if (la.keyword("dyn", "`dyn`")) {
    s.bump();
    KELP_CHECK(allow_plus ? parse_bounds(s) : parse_single_bound(s));
    return Type{TypeKind::TraitObject, s.since(begin)};
  }
  // Plain identifiers returned near the top, so only paths starting with `::` or `<` are left. The
  // three calls below just complete the list for the error message.
  bool path_start = peek_path_start(s);
  la.ident();
  la.punct("::", "`::`");
  la.punct("<", "`<`");
  if (!path_start) return la.error();
  KELP_TRY(p, parse_path(s, PathStyle::Type));
  return finish_path_type(s, begin, p, allow_plus);
}

}  // namespace types_detail

bool peek_path_start(const ParseStream& s) {
  return types_detail::is_path_ident(s.peek_token()) || s.peek_punct("::") || s.peek_punct("<");
}

// A lifetime is more than one token, the quote and the name, so it is returned as a range.
Result<TokenRange> parse_lifetime_range(ParseStream& s) {
  const Token* begin = s.pos();
  KELP_CHECK(s.parse_lifetime());
  return s.since(begin);
}

Result<TokenRange> parse_bound_lifetimes(ParseStream& s) {
  const Token* begin = s.pos();
  KELP_CHECK(s.expect_keyword("for"));
  KELP_CHECK(s.expect_punct("<"));
  // Testing for `>` before each entry allows both an empty `for<>` and a trailing comma.
  while (!s.peek_punct(">")) {
    KELP_CHECK(parse_outer_attributes(s));
    if (s.peek_lifetime()) {
      s.parse_lifetime().value();
      if (types_detail::peek_colon_not_path(s, 0)) {
        s.bump();
        // Reads the outlives bounds of `'a: 'b + 'c`. The list may be empty or end in `+`.
        while (s.peek_lifetime()) {
          s.parse_lifetime().value();
          if (!s.eat_punct("+")) break;
        }
      }
    } else {
      KELP_CHECK(s.parse_ident());
    }
    if (!s.eat_punct(",")) break;
  }
  KELP_CHECK(s.expect_punct(">"));
  return s.since(begin);
}

// Arguments can hold types that hold arguments, hence the guard. An empty `<>` and a trailing
// comma are accepted.
Result<TokenRange> parse_angle_arguments(ParseStream& s) {
  DepthGuard guard;
  if (guard.too_deep()) return guard.error(s);
  const Token* begin = s.pos();
  KELP_CHECK(s.expect_punct("<"));
  while (!s.peek_punct(">")) {
    KELP_CHECK(types_detail::parse_generic_argument(s));
    if (!s.eat_punct(",")) break;
  }
  // Takes a single `>`, so in `Vec<Vec<u8>>` the inner list closes with the first one and the
  // outer list with the second.
  KELP_CHECK(s.expect_punct(">"));
  return s.since(begin);
}

// Needs at least one bound. A trailing `+` is consumed and becomes part of the range, but a `+=`
// is left alone.
Result<TokenRange> parse_bounds(ParseStream& s) {
  const Token* begin = s.pos();
  for (;;) {
    KELP_CHECK(types_detail::parse_bound(s));
    if (!s.peek_punct("+") || s.peek_punct("+=")) break;
    s.bump();
    if (!types_detail::can_begin_bound(s)) break;
  }
  return s.since(begin);
}

Result<TokenRange> parse_single_bound(ParseStream& s) {
  const Token* begin = s.pos();
  KELP_CHECK(types_detail::parse_bound(s));
  return s.since(begin);
}

Result<Path> parse_path(ParseStream& s, PathStyle style) {
  Path p;
  const Token* begin = s.pos();
  // A qualified path, `<T as Trait>::Name`. Module style does not accept it. The type and trait
  // inside the brackets are parsed but not counted in `segments`, so for this example it is 1 and
  // both ident fields point to `Name`.
  if (style != PathStyle::Mod && s.peek_punct("<")) {
    s.bump();
    KELP_CHECK(parse_type(s));
    if (s.eat_keyword("as")) {
      KELP_CHECK(parse_path(s, PathStyle::Type));
    }
    KELP_CHECK(s.expect_punct(">"));
    p.qualified = true;
    // The closing `>` must be followed by a further segment; `<T>` alone is not a path.
    KELP_CHECK(s.expect_punct("::"));
  } else if (s.peek_punct("::")) {
    p.leading_colon = s.expect_punct("::").value();
  }
  for (;;) {
    // For `std::vec::Vec` the loop runs three times, leaving `segments` at 3, `first_ident` at
    // `std` and `last_ident` at `Vec`.
    KELP_TRY(ident, types_detail::parse_segment_ident(s));
    if (!p.first_ident) p.first_ident = ident;
    p.last_ident = ident;
    ++p.segments;
    const Token* t = s.peek_token();
    // Tells whether another segment follows. The branches below that read arguments move the
    // cursor and must work it out again, or the loop would act on an old position.
    bool colon2 = t && t->is_punct(':') && s.peek_punct("::");
    if (style == PathStyle::Type && t) {
      // As in rustc, `<-` opens arguments here (`Level<-1>`); `<=` does not.
      if (t->is_punct('<') && !(t->spacing == Spacing::Joint && s.peek_punct("<="))) {
        KELP_CHECK(parse_angle_arguments(s));
        p.has_arguments = true;
        t = s.peek_token();
        colon2 = t && t->is_punct(':') && s.peek_punct("::");
      } else if (colon2 && s.peek_punct_at(2, "<")) {
        s.expect_punct("::").value();
        KELP_CHECK(parse_angle_arguments(s));
        p.has_arguments = true;
        t = s.peek_token();
        colon2 = t && t->is_punct(':') && s.peek_punct("::");
      } else if (t->is_group(Delimiter::Parenthesis)) {
        // In a type, parentheses after a segment are `Fn(A) -> B` arguments, return type included.
        KELP_CHECK(types_detail::parse_paren_arguments(s));
        p.has_arguments = true;
        t = s.peek_token();
        colon2 = t && t->is_punct(':') && s.peek_punct("::");
      }
    } else if (style == PathStyle::Expr && colon2 && s.peek_punct_at(2, "<")) {
      s.expect_punct("::").value();
      KELP_CHECK(parse_angle_arguments(s));
      p.has_arguments = true;
      t = s.peek_token();
      colon2 = t && t->is_punct(':') && s.peek_punct("::");
    }
    if (!colon2) break;
    // Once the separator is consumed a segment must follow, so a path ending in `::` fails on the
    // next pass.
    s.expect_punct("::").value();
  }
  p.range = s.since(begin);
  return p;
}

// Takes a `+ Bound` tail as part of the type; the variant below leaves it to the caller.
Result<Type> parse_type(ParseStream& s) { return types_detail::parse_type_impl(s, true); }
Result<Type> parse_type_no_bounds(ParseStream& s) { return types_detail::parse_type_impl(s, false); }

}  // namespace kelp::syntax
