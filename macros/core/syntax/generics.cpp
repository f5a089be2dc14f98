// syntax/generics.cpp - parsing, editing and printing of generics.
#include "syntax/generics.h"

#include "syntax/attribute.h"
#include "syntax/expr.h"
#include "syntax/types.h"

namespace kelp::syntax {

namespace generics_detail {

// Turns `<...>` lists and `where` clauses into nodes that point at tokens instead of copying them,
// lets callers add parameters and predicates, and prints the result again. Parameter list and
// where clause are read in separate steps into one Generics, since an item may have other tokens
// between them. Nodes parsed from inserted tokens point into buffers kept in `owned_`, and the
// commas that edits add point at the static token made here. Printing walks the lists `params` and
// `predicates`, not the source ranges `range` and `where_range`, so edits show up in the output.
const Token* call_site_comma() {
  // Nodes store the address of this token, so it has to be a static: a local or temporary would
  // leave them dangling.
  static const Token comma = [] {
    Token t;
    t.kind = TokenKind::Punct;
    t.spacing = Spacing::Alone;
    t.span = kCallSite;
    t.text = ",";
    return t;
  }();
  return &comma;
}


// Callers ask this before parse_bounds so that a colon with nothing behind it, as in `<T:, U>`,
// gives an empty range and no parse error.
bool bounds_end(const ParseStream& s) {
  return s.is_empty() || s.peek_punct(",") || s.peek_punct(">") || s.peek_punct("=") ||
         s.peek_group(Delimiter::Brace) || s.peek_punct(";");
}

// `'b + 'c` (trailing `+` allowed, may be empty).
Result<TokenRange> parse_lifetime_bounds(ParseStream& s) {
  const Token* begin = s.pos();
  // `'b +` is taken whole: the plus is eaten first, then the loop ends because no lifetime
  // follows. With no lifetime at all the range is empty and nothing is consumed.
  while (s.peek_lifetime()) {
    KELP_CHECK(s.parse_lifetime());
    if (!s.eat_punct("+")) break;
  }
  return s.since(begin);
}

// Takes only a block, a literal with optional minus, a bool or a path. In `<const N: usize = 3>` a
// full expression parse could read the closing `>` as a comparison.
Result<TokenRange> parse_const_default(ParseStream& s) {
  const Token* begin = s.pos();
  if (s.peek_group(Delimiter::Brace)) {
    KELP_CHECK(parse_block(s));
  } else if (s.eat_punct("-")) {
    KELP_CHECK(s.parse_literal());
  } else if (s.peek_literal() || s.peek_keyword("true") || s.peek_keyword("false")) {
    s.bump();
  } else {
    KELP_CHECK(parse_path(s, PathStyle::Expr));
  }
  return s.since(begin);
}

// Treats one token as the range [t, t + 1). Null adds nothing, so optional colons and commas can
// be passed unchecked.
void append_one(TokenStream& out, const Token* t) {
  if (t) out.append(t, t + 1);
}

}  // namespace generics_detail

// For `const N: usize = 3` the result has name `const N`, ident `N`, bounds `usize` and
// default_value `3`. The colon is required for a const and optional for lifetimes and types.
Result<GenericParam> parse_generic_param(ParseStream& s) {
  GenericParam p;
  const Token* begin = s.pos();
  KELP_CHECK(parse_outer_attributes(s));
  p.attrs = s.since(begin);
  const Token* name_begin = s.pos();
  if (s.peek_lifetime()) {
    p.kind = GenericParamKind::Lifetime;
    KELP_TRY(l, parse_lifetime_range(s));
    p.ident = l;
    p.name = l;
    if (peek_single_colon(s)) {
      p.colon = s.bump();
      KELP_TRY(b, generics_detail::parse_lifetime_bounds(s));
      p.bounds = b;
    }
  } else if (s.peek_keyword("const")) {
    p.kind = GenericParamKind::Const;
    s.bump();
    const Token* id_begin = s.pos();
    KELP_CHECK(s.parse_ident());
    p.ident = s.since(id_begin);
    p.name = s.since(name_begin);
    KELP_TRY(colon, s.expect_punct(":"));
    p.colon = colon;
    KELP_TRY(ty, parse_type(s));
    p.bounds = ty.range;
    // `==` is not taken as a default; it stays in the stream, where parse_generics then fails on
    // its missing `>`.
    if (s.peek_punct("=") && !s.peek_punct("==")) {
      p.eq = s.bump();
      KELP_TRY(d, generics_detail::parse_const_default(s));
      p.default_value = d;
    }
  } else {
    p.kind = GenericParamKind::Type;
    const Token* id_begin = s.pos();
    KELP_CHECK(s.parse_ident());
    p.ident = s.since(id_begin);
    p.name = p.ident;
    if (peek_single_colon(s)) {
      p.colon = s.bump();
      const Token* b = s.pos();
      // For `T:` the colon is set but bounds stay empty. Printing tests bounds, so such a colon is
      // not printed.
      if (!generics_detail::bounds_end(s)) KELP_CHECK(parse_bounds(s));
      p.bounds = s.since(b);
    }
    if (s.peek_punct("=") && !s.peek_punct("==")) {
      p.eq = s.bump();
      KELP_TRY(ty, parse_type(s));
      p.default_value = ty.range;
    }
  }
  p.range = s.since(begin);
  return p;
}

Result<Generics> parse_generics(ParseStream& s) {
  Generics g;
  // A missing list is a success with empty generics, and the stream does not move.
  if (!s.peek_punct("<")) return g;
  const Token* begin = s.pos();
  s.bump();
  while (!s.peek_punct(">")) {
    KELP_TRY(p, parse_generic_param(s));
    Punctuated<GenericParam> item{p, nullptr};
    if (s.peek_punct(",")) item.comma = s.bump();
    g.params.push_back(item);
    // Only a comma allows another round, so `<T U>` fails at the `>` check below, while `<T,>`
    // ends through the loop condition with its comma stored.
    if (!item.comma) break;
  }
  KELP_CHECK(s.expect_punct(">"));
  g.range = s.since(begin);
  return g;
}

Result<WherePredicate> parse_where_predicate(ParseStream& s) {
  WherePredicate w;
  const Token* begin = s.pos();
  if (s.peek_lifetime()) {
    w.kind = WherePredicateKind::Lifetime;
    KELP_TRY(l, parse_lifetime_range(s));
    w.bounded = l;
    KELP_CHECK(s.expect_punct(":"));
    KELP_TRY(b, generics_detail::parse_lifetime_bounds(s));
    w.bounds = b;
  } else {
    if (s.peek_keyword("for")) KELP_CHECK(parse_bound_lifetimes(s));
    KELP_CHECK(parse_type(s));
    // Measured from `begin`, so a leading `for<'a>` belongs to the bounded part.
    w.bounded = s.since(begin);
    if (!peek_single_colon(s)) return s.punct_error(":");
    s.bump();
    const Token* b = s.pos();
    if (!generics_detail::bounds_end(s)) KELP_CHECK(parse_bounds(s));
    w.bounds = s.since(b);
  }
  w.range = s.since(begin);
  return w;
}

// Adds to the predicates already in `g`: two calls on one object gather both clauses, while
// `where_range` keeps the last clause found.
Status parse_where_clause(ParseStream& s, Generics& g) {
  if (!s.peek_keyword("where")) return ok_status();
  const Token* begin = s.pos();
  s.bump();
  g.has_where_clause = true;
  for (;;) {
    // Tested before each predicate, which admits a bare `where` as well as a trailing comma: in
    // `where T: A, {` the second round stops at the brace.
    if (s.is_empty() || s.peek_group(Delimiter::Brace) || s.peek_punct(",") || s.peek_punct(";") ||
        peek_single_colon(s) || (s.peek_punct("=") && !s.peek_punct("==")))
      break;
    KELP_TRY(w, parse_where_predicate(s));
    Punctuated<WherePredicate> item{w, nullptr};
    if (s.peek_punct(",")) item.comma = s.bump();
    g.predicates.push_back(item);
    if (!item.comma) break;
  }
  g.where_range = s.since(begin);
  return ok_status();
}

// ---- editing ----

void Generics::insert_front(GenericParam param) {
  // Has to be chosen before the insertion, while `params` still shows whether another parameter
  // will follow the new one.
  const Token* comma = params.empty() ? nullptr : generics_detail::call_site_comma();
  params.insert(0, Punctuated<GenericParam>{param, comma});
}

// Parses all of `tokens` with `parse`; on success the tokens are kept alive in `owned_`, since the
// node points into them.
template <class Node>
Result<Node> Generics::parse_kept(TokenStream tokens, Result<Node> (*parse)(ParseStream&)) {
  // The tokens move into the shared buffer before parsing, so the node points into the storage
  // that is kept. On failure that buffer is dropped and `owned_` stays as it was.
  Counted<TokenStream> kept = Counted<TokenStream>::make(std::move(tokens));
  ParseStream s(*kept);
  KELP_TRY(node, parse(s));
  KELP_CHECK(s.finish());
  owned_.push_back(std::move(kept));
  return node;
}

Status Generics::insert_param_front(TokenStream tokens) {
  KELP_TRY(p, parse_kept(std::move(tokens), parse_generic_param));
  insert_front(p);
  return ok_status();
}

void Generics::make_where_clause() { has_where_clause = true; }

void Generics::push_predicate(WherePredicate predicate) {
  make_where_clause();
  // The separator belongs to the earlier element: adding `U: B` after `T: A` gives `T: A, U: B`. A
  // trailing comma from the source is reused, not doubled.
  if (!predicates.empty() && !predicates.back().comma) predicates.back().comma = generics_detail::call_site_comma();
  predicates.push_back(Punctuated<WherePredicate>{predicate, nullptr});
}

Status Generics::push_predicate(TokenStream tokens) {
  KELP_TRY(w, parse_kept(std::move(tokens), parse_where_predicate));
  push_predicate(w);
  return ok_status();
}

// ---- printing ----

namespace generics_detail {

// Two passes put lifetimes first, as Rust requires, even when an insertion left a type ahead of
// one. Stored `T, 'a` prints as `<'a, T,>`. Defaults are left out of both forms, since Rust does
// not allow them in an impl header.
void print_params(const Generics& g, TokenStream& out, bool impl_form) {
  if (g.params.empty()) return;
  out.push_punct('<', Spacing::Alone);
  // False only when the last printed lifetime had no comma of its own; the second pass then adds
  // one before its first parameter.
  bool trailing_or_empty = true;
  for (const auto& item : g.params) {
    const GenericParam& p = item.value;
    if (p.kind != GenericParamKind::Lifetime) continue;
    if (impl_form) {
      p.attrs.append_to(out);
      p.ident.append_to(out);
      if (!p.bounds.empty()) {
        append_one(out, p.colon);
        p.bounds.append_to(out);
      }
    } else {
      p.ident.append_to(out);
    }
    append_one(out, item.comma);
    trailing_or_empty = item.comma != nullptr;
  }
  for (const auto& item : g.params) {
    const GenericParam& p = item.value;
    if (p.kind == GenericParamKind::Lifetime) continue;
    if (!trailing_or_empty) {
      out.push_punct(',', Spacing::Alone);
      trailing_or_empty = true;
    }
    if (!impl_form) {
      p.ident.append_to(out);
    } else if (p.kind == GenericParamKind::Type) {
      p.attrs.append_to(out);
      p.ident.append_to(out);
      if (!p.bounds.empty()) {
        append_one(out, p.colon);
        p.bounds.append_to(out);
      }
    } else {
      p.attrs.append_to(out);
      // `name` includes the `const` keyword, which the impl form needs; the type form prints just
      // `ident`.
      p.name.append_to(out);
      append_one(out, p.colon);
      p.bounds.append_to(out);
    }
    append_one(out, item.comma);
  }
  out.push_punct('>', Spacing::Alone);
}

}  // namespace generics_detail

void Generics::print_impl_generics(TokenStream& out) const { generics_detail::print_params(*this, out, true); }
void Generics::print_type_generics(TokenStream& out) const { generics_detail::print_params(*this, out, false); }

void Generics::print_where_clause(TokenStream& out) const {
  // An empty clause made by make_where_clause prints nothing, not a lone `where`.
  if (!has_where_clause || predicates.empty()) return;
  out.push_ident("where");
  for (const auto& item : predicates) {
    item.value.range.append_to(out);
    generics_detail::append_one(out, item.comma);
  }
}

TokenStream Generics::impl_generics() const {
  TokenStream out;
  print_impl_generics(out);
  return out;
}

TokenStream Generics::type_generics() const {
  TokenStream out;
  print_type_generics(out);
  return out;
}

TokenStream Generics::where_clause() const {
  TokenStream out;
  print_where_clause(out);
  return out;
}

}  // namespace kelp::syntax
