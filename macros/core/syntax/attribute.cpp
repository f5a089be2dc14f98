// syntax/attribute.cpp - attributes, meta items and the `#[name(...)]` list reader.
#include "syntax/attribute.h"

namespace kelp::syntax {

// One meta item into `m` (filled in place: attributes are parsed where they are stored).
Status parse_meta_into(ParseStream& s, Meta& m);

namespace attribute_detail {

// A meta path: identifiers (keywords allowed) joined by `::`, with an optional leading `::`.
Result<Path> parse_meta_path(ParseStream& s) {
  Path p;
  const Token* begin = s.pos();
  if (s.peek_punct("::")) p.leading_colon = s.expect_punct("::").value();
  while (s.peek_ident_any()) {
    const Token* id = s.bump();
    // The first and last identifiers are kept so that require_list can span an error over the
    // whole path; for `a::b::c` they are `a` and `c`, with 3 segments.
    if (!p.first_ident) p.first_ident = id;
    p.last_ident = id;
    ++p.segments;
    if (!s.peek_punct("::")) break;
    s.expect_punct("::").value();
    // A path may not end in `::`, so `a::` fails here and not later as a stray token in the
    // caller.
    if (!s.peek_ident_any()) return s.error("expected path segment after `::`");
  }
  // No identifier stands here, so parse_ident is sure to fail and is called only for its error.
  // This also covers a lone leading `::`, and it guarantees that a path returned from here has a
  // first and a last identifier.
  if (p.segments == 0) return s.parse_ident().error();
  p.range = s.since(begin);
  return p;
}

// The key of a nested meta item, with the list reader's own messages.
Result<Path> parse_nested_meta_path(ParseStream& s) {
  Path p;
  const Token* begin = s.pos();
  if (s.peek_punct("::")) p.leading_colon = s.expect_punct("::").value();
  if (s.peek_ident_any()) {
    // For a path of one segment both ends are the same token; the loop below moves only
    // `last_ident`.
    p.first_ident = p.last_ident = s.bump();
    p.segments = 1;
  } else if (s.is_empty()) {
    // The list reader's own wording: no end-of-input prefix, at the closing delimiter.
    return Error::at(s.end_span(), "expected nested attribute");
  } else if (s.peek_literal()) {
    return s.error("unexpected literal in nested attribute, expected ident");
  } else {
    return s.error("unexpected token in nested attribute, expected ident");
  }
  while (s.peek_punct("::")) {
    s.expect_punct("::").value();
    // A dangling `::` ends in the "expected identifier" error of parse_ident_any, while keywords
    // pass, so `a::type` is a valid key.
    KELP_TRY(id, s.parse_ident_any());
    p.last_ident = id;
    ++p.segments;
  }
  p.range = s.since(begin);
  return p;
}

// Rebuilds the path from its identifier tokens alone. Separators are written between segments, so
// a leading `::` is not shown: `::a::b` gives "a::b". Raw identifiers get their `r#` back.
std::string path_text(const Path& p) {
  std::string out;
  for (const Token* t = p.range.begin; t < p.range.end; ++t) {
    if (t->kind != TokenKind::Ident) continue;
    if (!out.empty()) out += "::";
    if (t->raw) out += "r#";
    out += t->text;
  }
  return out;
}

// The caller must have peeked `#`, the `!` of an inner attribute and the bracket group, because
// the three bumps below check nothing. `a` is filled in place and is only complete when the status
// is ok.
Status parse_attribute(ParseStream& s, bool inner, Attribute& a) {
  a.inner = inner;
  const Token* begin = s.pos();
  s.bump();  // `#`, peeked by the caller
  if (inner) s.bump();  // `!`
  const Token* g = s.bump();  // the bracket group, peeked by the caller
  a.bracket = g;
  ParseStream content = ParseStream::group_content(g);
  KELP_CHECK(parse_meta_into(content, a.meta));
  // Whatever the meta item did not take is an error: `#[a b]` stops at `b` with "unexpected token,
  // expected `]`".
  KELP_CHECK(content.finish());
  a.range = s.since(begin);
  return ok_status();
}

// Callers rely on success here meaning that `meta.group` is set, since they open that group
// without a check of their own.
Status require_list(const Attribute& attr) {
  const Meta& m = attr.meta;
  // Repeats the attribute in the form it should have had: an inner `#![foo]` is shown as
  // `#![foo(...)]`.
  std::string shown = std::string(attr.inner ? "#!" : "#") + "[" + path_text(m.path) + "(...)]";
  if (m.style == MetaStyle::Path)
    return Error::spanning(m.path.first_ident->span, m.path.last_ident->span,
                           "expected attribute arguments in parentheses: " + shown);
  if (m.style == MetaStyle::NameValue) return Error::at(m.eq->span, "expected parentheses: " + shown);
  return ok_status();
}

}  // namespace attribute_detail

TokenRange list_content(const Meta& m) {
  // `skip` counts the opening entry, the content and the closing entry. With a skip of 5 the
  // content is the 3 entries after the opener; below 2 there is no closing entry to leave out. The
  // other styles have no group and yield an empty range.
  if (!m.group || m.group->skip < 2) return TokenRange{};
  return TokenRange{m.group + 1, m.group + m.group->skip - 1};
}

Result<Vec<Attribute>> parse_outer_attributes(ParseStream& s) {
  Vec<Attribute> out;
  while (s.peek_punct("#")) {
    const Token* g = s.peek_token_at(1);
    // A `#` without a bracket group behind it, such as the start of `#![...]`, ends the list
    // without an error and stays in the stream for the caller.
    if (!g || !g->is_group(Delimiter::Bracket)) break;
    // Space is reserved only once an attribute is certain, so the common item without attributes
    // asks for none.
    if (out.empty()) out.reserve(4);
    out.emplace_back();
    KELP_CHECK(attribute_detail::parse_attribute(s, false, out.back()));
  }
  return out;
}

int skip_outer_attributes(ParseStream& s) {
  int n = 0;
  while (s.peek_punct("#")) {
    const Token* g = s.peek_token_at(1);
    if (!g || !g->is_group(Delimiter::Bracket)) break;
    // One bump takes the `#`, the other the whole bracket group. The content is not parsed, so a
    // malformed attribute is counted like a good one.
    s.bump();
    s.bump();
    ++n;
  }
  return n;
}

Result<Vec<Attribute>> parse_inner_attributes(ParseStream& s) {
  Vec<Attribute> out;
  // Both characters are checked before the group, which is the third visible token and so has
  // index 2.
  while (s.peek_punct("#") && s.peek_punct_at(1, "!")) {
    const Token* g = s.peek_token_at(2);
    if (!g || !g->is_group(Delimiter::Bracket)) break;
    out.emplace_back();
    KELP_CHECK(attribute_detail::parse_attribute(s, true, out.back()));
  }
  return out;
}

Status parse_meta_into(ParseStream& s, Meta& m) {
  const Token* begin = s.pos();
  KELP_TRY(path, attribute_detail::parse_meta_path(s));
  m.path = path;
  const Token* t = s.peek_token();
  if (t && t->kind == TokenKind::Group && t->delimiter != Delimiter::None) {
    m.style = MetaStyle::List;
    m.group = s.bump();
  } else if (s.peek_punct("=") && !s.peek_punct("==") && !s.peek_punct("=>")) {
    m.style = MetaStyle::NameValue;
    m.eq = s.bump();
    const Token* lit = s.peek_token();
    // The shortcut holds only if the literal is the last token of the stream. In `a = "x", b` a
    // comma follows, and in `a = 1 + 2` an operator, so both go through parse_expr.
    if (lit && lit->kind == TokenKind::Literal && s.peek_token_at(1) == nullptr) {
      // The common `#[doc = "..."]` and `key = "value"`: one literal ends the attribute.
      const Token* value_begin = s.pos();
      s.bump();
      m.value = Expr{ExprKind::Lit, s.since(value_begin)};
    } else {
      KELP_TRY(value, parse_expr(s));
      m.value = value;
    }
  }
  m.range = s.since(begin);
  return ok_status();
}

Result<Meta> parse_meta(ParseStream& s) {
  Meta m;
  KELP_CHECK(parse_meta_into(s, m));
  return m;
}

Result<Vec<Meta>> parse_meta_list(ParseStream& s) {
  Vec<Meta> out;
  // Each element reads from the same stream and stops before the comma, which
  // parse_comma_separated then consumes.
  KELP_CHECK(parse_comma_separated(s, [&](ParseStream& item) {
    out.emplace_back();
    return parse_meta_into(item, out.back());
  }));
  return out;
}

Result<Vec<Meta>> parse_meta_list(const Attribute& attr) {
  KELP_CHECK(attribute_detail::require_list(attr));
  ParseStream content = ParseStream::group_content(attr.meta.group);
  KELP_TRY(list, parse_meta_list(content));
  KELP_CHECK(content.finish());
  return list;
}

// The `=` is consumed before the string is read, so after a failed string the stream stands behind
// the `=`.
Result<LitStr> NestedMeta::value_string() {
  KELP_CHECK(input_.expect_punct("="));
  return parse_lit_str(input_);
}

// The list's stream moves past the whole group, and the returned stream is independent of it. The
// handler has to call finish() on that stream itself if leftovers in the group should be an error.
Result<ParseStream> NestedMeta::parse_parenthesized() {
  KELP_TRY(g, input_.parse_group(Delimiter::Parenthesis));
  return ParseStream::group_content(g);
}

// For `#[a(b = "x", c)]` the handler runs with `b`, the stream standing at `=`, and then with `c`,
// standing at the end. It must consume all that belongs to its key, or the next step fails with
// "expected `,`". An error from it ends the reading at once.
Status parse_nested_meta(const Attribute& attr, FunctionRef<Status(NestedMeta&)> handler) {
  KELP_CHECK(attribute_detail::require_list(attr));
  ParseStream content = ParseStream::group_content(attr.meta.group);
  return parse_comma_separated(content, [&](ParseStream& s) -> Status {
    KELP_TRY(path, attribute_detail::parse_nested_meta_path(s));
    // The item only refers to the local path and to the stream, so a handler must not keep it
    // beyond the call.
    NestedMeta item(path, s);
    return handler(item);
  });
}

}  // namespace kelp::syntax
