// syntax/item.cpp - parsing of items other than the derive input and the function item.
#include "syntax/item.h"

#include "syntax/derive_input.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/item_fn.h"
#include "syntax/types.h"
#include "syntax/visibility.h"

namespace kelp::syntax {

namespace item_detail {

// Checks the shape of Rust items and moves the stream past them without building a tree; the
// outcome is a status, plus a report to this thread's listener for functions with a body, structs,
// enums and unions. The usual path is to look ahead on a copy of the stream, past attributes and
// visibility, choose a branch by the next tokens, then bring the real stream forward with
// advance_to. Functions and derive inputs are mostly parsed from the unmoved stream, so that their
// attributes are included. Module bodies lead back into parse_items, while impl, trait and extern
// bodies have loops of their own.
thread_local ItemListener* g_listener = nullptr;

// Runs after an item has parsed, so reports already made stand even if a later item fails.
void report_item(ItemKind kind, const TokenRange& range) {
  if (g_listener) g_listener->on_item(kind, range);
}

// A raw identifier counts even if it spells a keyword: `r#type` passes, `type` does not.
bool ident_at(const ParseStream& s, int n) {
  const Token* t = s.peek_token_at(n);
  return t && t->kind == TokenKind::Ident && (t->raw || !is_keyword(t->text));
}

bool brace_at(const ParseStream& s, int n) {
  const Token* t = s.peek_token_at(n);
  return t && t->is_group(Delimiter::Brace);
}

// `const`/`async`/`unsafe`/`extern "abi"` qualifiers followed by `fn`.
bool peek_fn(const ParseStream& s) {
  // `n` is the offset of the next unread token. For `unsafe extern "C" fn` it goes 1, 2, 3 and
  // finds `fn` at 3; for `const X` it stops at 1 and the answer is false.
  int n = 0;
  if (s.peek_keyword_at(n, "const")) ++n;
  if (s.peek_keyword_at(n, "async")) ++n;
  if (s.peek_keyword_at(n, "unsafe")) ++n;
  if (s.peek_keyword_at(n, "extern")) {
    ++n;
    const Token* t = s.peek_token_at(n);
    if (t && t->kind == TokenKind::Literal) ++n;
  }
  return s.peek_keyword_at(n, "fn");
}

// A macro invocation `path! [name] (...)` as an item or associated item.
bool peek_macro_item(const ParseStream& s) {
  ParseStream f = s;
  // A path starting with `<` is a qualified path, which cannot name a macro.
  if (!peek_path_start(f) || f.peek_punct("<")) return false;
  if (!parse_path(f, PathStyle::Mod).ok()) return false;
  if (!f.peek_punct("!") || f.peek_punct("!=")) return false;
  f.bump();
  // The optional name covers forms such as `macro_rules! name { .. }`.
  if (f.peek_ident_any()) f.bump();
  const Token* g = f.peek_token();
  return g && g->kind == TokenKind::Group;
}

Status parse_macro_item(ParseStream& s) {
  KELP_CHECK(parse_path(s, PathStyle::Mod));
  KELP_CHECK(s.expect_punct("!"));
  if (s.peek_ident_any()) s.bump();
  const Token* g = s.next_token_tree();
  if (!g || g->kind != TokenKind::Group) return s.error("expected a delimited group");
  // A braced call ends the item by itself; `m!(..)` and `m![..]` need a semicolon.
  if (g->delimiter != Delimiter::Brace) KELP_CHECK(s.expect_punct(";"));
  return ok_status();
}

// Passes on a parsed function item, telling the item listener about it when it has a body.
Status report_fn(Result<ItemFn> f) {
  if (!f) return std::move(f).error();
  // A trait function without a default body is accepted but not reported.
  if (f->block) report_item(ItemKind::Fn, f->range);
  return ok_status();
}

// `const NAME: Type = expr;` and `static [mut] NAME: Type = expr;` (value optional in traits).
Status parse_const_or_static(ParseStream& s) {
  // Skips `const` or `static` unchecked, so callers must have seen it. Type and value are both
  // optional here.
  s.bump();
  s.eat_keyword("mut");
  if (s.peek_keyword("_")) s.bump();
  else KELP_CHECK(s.parse_ident());
  KELP_TRY(generics, parse_generics(s));
  if (peek_single_colon(s, 0)) {
    s.bump();
    KELP_CHECK(parse_type(s));
  }
  if (s.peek_punct("=") && !s.peek_punct("==")) {
    s.bump();
    KELP_CHECK(parse_expr(s));
  }
  KELP_CHECK(parse_where_clause(s, generics));
  KELP_CHECK(s.expect_punct(";"));
  return ok_status();
}

// `type Name<G>: Bounds where .. = Type where ..;`
Status parse_type_alias(ParseStream& s) {
  s.bump();
  KELP_CHECK(s.parse_ident());
  KELP_TRY(generics, parse_generics(s));
  if (peek_single_colon(s, 0)) {
    s.bump();
    if (!s.peek_punct("=") && !s.peek_punct(";") && !s.peek_keyword("where")) KELP_CHECK(parse_bounds(s));
  }
  KELP_CHECK(parse_where_clause(s, generics));
  if (s.peek_punct("=")) {
    s.bump();
    KELP_CHECK(parse_type(s));
  }
  // The where clause may stand before the `=` or after the aliased type; both places feed the same
  // generics.
  KELP_CHECK(parse_where_clause(s, generics));
  KELP_CHECK(s.expect_punct(";"));
  return ok_status();
}

// Each round reads one path segment, and only braces recurse. In `a::{b as c, d::*}` the first
// round takes `a::`, the second opens the group and parses two trees. The depth guard therefore
// bounds the nesting of braces, not the length of a path.
Status parse_use_tree(ParseStream& s) {
  DepthGuard guard;
  if (guard.too_deep()) return guard.error(s);
  // The peek has just matched, so this expect cannot fail and its value is taken directly.
  if (s.peek_punct("::")) s.expect_punct("::").value();
  for (;;) {
    if (s.eat_punct("*")) return ok_status();
    if (s.peek_group(Delimiter::Brace)) {
      ParseStream inner = ParseStream::group_content(s.bump());
      return parse_comma_separated(inner, [](ParseStream& tree) { return parse_use_tree(tree); });
    }
    KELP_CHECK(s.parse_ident_any());
    if (s.peek_punct("::")) {
      s.expect_punct("::").value();
      continue;
    }
    if (s.eat_keyword("as")) {
      if (s.peek_keyword("_")) s.bump();
      else KELP_CHECK(s.parse_ident());
    }
    return ok_status();
  }
}

// Selects the function parser and the error text in parse_assoc_items, which is otherwise the same
// for both owners.
enum class AssocOf : std::uint8_t { Trait, Impl };
Status parse_assoc_items(const Token* g, AssocOf owner);

// After `impl`, a `<` may open a parameter list or a qualified type. `<T>` and `<T: A>` are told
// by the token after the identifier; `<T as Tr>::Out` has `as` there, so the answer is false and
// parse_type gets the `<`.
bool peek_impl_generics(const ParseStream& s) {
  if (!s.peek_punct("<")) return false;
  if (s.peek_punct_at(1, ">") || s.peek_punct_at(1, "#") || s.peek_punct_at(1, "'") || s.peek_keyword_at(1, "const"))
    return true;
  if (!ident_at(s, 1)) return false;
  return s.peek_punct_at(2, ">") || s.peek_punct_at(2, ",") || s.peek_punct_at(2, ":") || s.peek_punct_at(2, "=");
}

Status parse_impl(ParseStream& s) {
  s.eat_keyword("unsafe");
  KELP_CHECK(s.expect_keyword("impl"));
  Generics generics;
  if (peek_impl_generics(s)) {
    KELP_TRY(g, parse_generics(s));
    generics = std::move(g);
  }
  s.eat_keyword("const");
  if (s.peek_punct("!") && !s.peek_punct("!=")) {
    const Token* n = s.peek_token_at(1);
    // In `impl !Send for T` the `!` marks a negative impl and is skipped. Before `for` or a brace
    // it is the never type itself and is left for parse_type.
    if (!(n && n->is_group(Delimiter::Brace)) && !s.peek_keyword_at(1, "for")) s.bump();
  }
  // This is the trait if `for` follows, else the implementing type; the two cannot be told apart
  // yet, so both are read as a type.
  KELP_CHECK(parse_type(s));
  if (s.eat_keyword("for")) {
    KELP_CHECK(parse_type(s));
  }
  KELP_CHECK(parse_where_clause(s, generics));
  KELP_TRY(body, s.parse_group(Delimiter::Brace));
  return parse_assoc_items(body, AssocOf::Impl);
}

Status parse_trait(ParseStream& s) {
  s.eat_keyword("unsafe");
  s.eat_keyword("auto");
  KELP_CHECK(s.expect_keyword("trait"));
  KELP_CHECK(s.parse_ident());
  KELP_TRY(generics, parse_generics(s));
  // An alias ends in a semicolon and has no body, hence the early return.
  if (s.peek_punct("=")) {  // trait alias
    s.bump();
    KELP_CHECK(parse_bounds(s));
    KELP_CHECK(parse_where_clause(s, generics));
    KELP_CHECK(s.expect_punct(";"));
    return ok_status();
  }
  if (peek_single_colon(s, 0)) {
    s.bump();
    if (!s.peek_keyword("where") && !s.peek_group(Delimiter::Brace)) KELP_CHECK(parse_bounds(s));
  }
  KELP_CHECK(parse_where_clause(s, generics));
  KELP_TRY(body, s.parse_group(Delimiter::Brace));
  return parse_assoc_items(body, AssocOf::Trait);
}

// Items of an `extern { ... }` block.
Status parse_foreign_items(const Token* g) {
  ParseStream s = ParseStream::group_content(g);
  KELP_CHECK(parse_inner_attributes(s));
  while (!s.is_empty()) {
    ParseStream f = s;
    skip_outer_attributes(f);
    KELP_CHECK(parse_visibility(f));
    f.eat_keyword("safe");
    if (peek_fn(f)) {
      // Gets `s`, still in front of the attributes and visibility that `f` has passed; the other
      // branches move `s` up to `f` first.
      KELP_CHECK(parse_foreign_item_fn(s));
    } else if (f.peek_keyword("static")) {
      s.advance_to(f);
      KELP_CHECK(parse_const_or_static(s));
    } else if (f.peek_keyword("type")) {
      s.advance_to(f);
      KELP_CHECK(parse_type_alias(s));
    } else if (peek_macro_item(f)) {
      s.advance_to(f);
      KELP_CHECK(parse_macro_item(s));
    } else {
      return f.error("expected foreign item");
    }
  }
  return ok_status();
}

Status parse_assoc_items(const Token* g, AssocOf owner) {
  const bool in_trait = owner == AssocOf::Trait;
  ParseStream s = ParseStream::group_content(g);
  KELP_CHECK(parse_inner_attributes(s));
  while (!s.is_empty()) {
    if (s.eat_punct(";")) continue;
    ParseStream f = s;
    skip_outer_attributes(f);
    KELP_CHECK(parse_visibility(f));
    bool is_default = false;
    // `default!` is a call of a macro with that name, not the qualifier.
    if (f.peek_keyword("default") && !f.peek_punct_at(1, "!")) {
      f.bump();
      is_default = true;
    }
    if (peek_fn(f)) {
      // A `default fn` is parsed from behind the qualifier, leaving its attributes and visibility
      // outside the parsed range, and it is not reported.
      if (is_default) {
        s.advance_to(f);
        KELP_CHECK(in_trait ? parse_trait_item_fn(s) : parse_item_fn(s));
      } else {
        KELP_CHECK(report_fn(in_trait ? parse_trait_item_fn(s) : parse_item_fn(s)));
      }
    } else if (f.peek_keyword("const") || f.peek_keyword("static")) {
      s.advance_to(f);
      KELP_CHECK(parse_const_or_static(s));
    } else if (f.peek_keyword("type")) {
      s.advance_to(f);
      KELP_CHECK(parse_type_alias(s));
    } else if (peek_macro_item(f)) {
      s.advance_to(f);
      KELP_CHECK(parse_macro_item(s));
    } else {
      return f.error(in_trait ? "expected trait item" : "expected impl item");
    }
  }
  return ok_status();
}

}  // namespace item_detail

// Affects the calling thread only. Callers can put the returned listener back when they finish;
// null turns reports off.
ItemListener* set_item_listener(ItemListener* listener) {
  ItemListener* previous = item_detail::g_listener;
  item_detail::g_listener = listener;
  return previous;
}

// Expects outer attributes to be skipped already and works on a copy, so the caller's stream stays
// put. It judges by the opening tokens alone, so a true answer does not promise that parse_item
// will succeed.
bool peek_item_after_attrs(const ParseStream& s0) {
  using namespace item_detail;
  ParseStream s = s0;
  Result<Visibility> vis = parse_visibility(s);
  if (!vis.ok()) return false;
  // A written visibility such as `pub` settles the question, since no expression or statement of
  // another kind starts with one.
  if (vis->kind != VisKind::Inherited) return true;
  const Token* t = s.peek_token();
  if (!t || t->kind != TokenKind::Ident) return false;
  std::string_view w = t->text;
  if (t->raw) return false;
  // Comes before the keyword tests below, which would turn down `const fn` and `unsafe fn`.
  if (peek_fn(s)) return true;
  if (w == "struct" || w == "enum" || w == "trait" || w == "impl" || w == "mod" || w == "use" || w == "type")
    return true;
  // These words are also ordinary identifiers, so the next tokens decide: `union U` starts an
  // item, `union = 1` does not.
  if (w == "union" || w == "auto" || w == "macro_rules" || w == "macro") {
    if (w == "union") return ident_at(s, 1);
    if (w == "auto") return s.peek_keyword_at(1, "trait");
    if (w == "macro_rules") return s.peek_punct_at(1, "!") && !s.peek_punct_at(1, "!=") && s.peek_token_at(2) &&
                                   s.peek_token_at(2)->kind == TokenKind::Ident;
    return ident_at(s, 1);
  }
  // `const N: usize` has a name at 1 and a colon at 2. A `const { .. }` block has no name there
  // and counts as an expression.
  if (w == "const") return (ident_at(s, 1) || s.peek_keyword_at(1, "_")) && (peek_single_colon(s, 2) || s.peek_punct_at(2, "<"));
  if (w == "static") return s.peek_keyword_at(1, "mut") || (ident_at(s, 1) && peek_single_colon(s, 2));
  // `unsafe { .. }` matches none of these and stays a block expression.
  if (w == "unsafe")
    return s.peek_keyword_at(1, "impl") || s.peek_keyword_at(1, "trait") || s.peek_keyword_at(1, "auto") ||
           s.peek_keyword_at(1, "extern") || s.peek_keyword_at(1, "mod");
  if (w == "extern") {
    if (s.peek_keyword_at(1, "crate") || brace_at(s, 1)) return true;
    const Token* l = s.peek_token_at(1);
    return l && l->kind == TokenKind::Literal && brace_at(s, 2);
  }
  return false;
}

Status parse_item(ParseStream& s) {
  using namespace item_detail;
  DepthGuard guard;
  if (guard.too_deep()) return guard.error(s);
  ParseStream f = s;
  skip_outer_attributes(f);
  KELP_CHECK(parse_visibility(f));
  // Has to precede the tests for `const` and `extern`, because `const fn` and `extern "C" fn`
  // start with the same words.
  if (peek_fn(f)) return report_fn(parse_item_fn(s));
  if (f.peek_keyword("struct") || f.peek_keyword("enum") || (f.peek_keyword("union") && ident_at(f, 1))) {
    KELP_TRY(d, parse_derive_input(s));
    report_item(d.kind == DataKind::Struct ? ItemKind::Struct : d.kind == DataKind::Enum ? ItemKind::Enum
                                                                                          : ItemKind::Union,
                d.range);
    return ok_status();
  }
  const Token* t = f.peek_token();
  // Empty at the end of input, for raw identifiers and for other token kinds, so no keyword branch
  // matches and only the macro test or the error remains.
  std::string_view w = t && t->kind == TokenKind::Ident && !t->raw ? t->text : std::string_view();
  if (w == "const" || w == "static") {
    s.advance_to(f);
    return parse_const_or_static(s);
  }
  if (w == "type") {
    s.advance_to(f);
    return parse_type_alias(s);
  }
  if (w == "use") {
    s.advance_to(f);
    s.bump();
    KELP_CHECK(parse_use_tree(s));
    KELP_CHECK(s.expect_punct(";"));
    return ok_status();
  }
  if (w == "mod" || (w == "unsafe" && f.peek_keyword_at(1, "mod"))) {
    s.advance_to(f);
    s.eat_keyword("unsafe");
    s.bump();
    KELP_CHECK(s.parse_ident());
    // `mod name;` has no body to descend into.
    if (s.eat_punct(";")) return ok_status();
    KELP_TRY(g, s.parse_group(Delimiter::Brace));
    ParseStream inner = ParseStream::group_content(g);
    return parse_items(inner);
  }
  if (w == "impl" || (w == "unsafe" && f.peek_keyword_at(1, "impl"))) {
    s.advance_to(f);
    return parse_impl(s);
  }
  // A lone `auto` is enough to get here; parse_trait then fails if `trait` does not follow.
  if (w == "trait" || w == "auto" || (w == "unsafe" && (f.peek_keyword_at(1, "trait") || f.peek_keyword_at(1, "auto")))) {
    s.advance_to(f);
    return parse_trait(s);
  }
  if (w == "extern" || (w == "unsafe" && f.peek_keyword_at(1, "extern"))) {
    s.advance_to(f);
    s.eat_keyword("unsafe");
    s.bump();
    // `extern crate` shares its first word with foreign blocks, so it is split off before the
    // optional ABI string is read.
    if (s.eat_keyword("crate")) {
      if (s.peek_keyword("self")) s.bump();
      else KELP_CHECK(s.parse_ident());
      if (s.eat_keyword("as")) {
        if (s.peek_keyword("_")) s.bump();
        else KELP_CHECK(s.parse_ident());
      }
      KELP_CHECK(s.expect_punct(";"));
      return ok_status();
    }
    if (s.peek_literal()) s.bump();
    KELP_TRY(g, s.parse_group(Delimiter::Brace));
    return parse_foreign_items(g);
  }
  if (w == "macro" && ident_at(f, 1)) {
    s.advance_to(f);
    s.bump();
    s.bump();
    const Token* g = s.next_token_tree();
    if (!g || g->kind != TokenKind::Group) return s.error("expected a delimited group");
    // `macro m(args) { body }` has two groups, `macro m { .. }` only one; the second is taken only
    // after parentheses.
    if (g->delimiter == Delimiter::Parenthesis && s.peek_group(Delimiter::Brace)) s.bump();
    return ok_status();
  }
  // `macro_rules!` has no branch of its own and is handled here as a macro call with a name.
  if (peek_macro_item(f)) {
    s.advance_to(f);
    return parse_macro_item(s);
  }
  return f.error("expected an item");
}

// Reads to the end of `s`, which for a module is the inside of its braces. Inner attributes are
// accepted only at the start, stray semicolons between items are skipped, and the first error ends
// the loop.
Status parse_items(ParseStream& s) {
  KELP_CHECK(parse_inner_attributes(s));
  while (!s.is_empty()) {
    if (s.eat_punct(";")) continue;
    KELP_CHECK(parse_item(s));
  }
  return ok_status();
}

}  // namespace kelp::syntax
