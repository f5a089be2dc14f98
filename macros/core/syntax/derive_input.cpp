// syntax/derive_input.cpp - parsing of structs, enums and unions.
#include "syntax/derive_input.h"

namespace kelp::syntax {

namespace derive_input_detail {

// Builds a DeriveInput from the tokens of one struct, enum or union. The shared head is read
// first, in the order attributes, visibility, keyword, name and generics, and the keyword then
// decides which body forms are accepted. Bodies are parsed through a second stream over the
// contents of their group, while the outer stream steps past the group as a single token tree. A
// failure at any step returns at once and drops the partly filled result.
Result<Field> parse_field(ParseStream& s, bool named) {
  Field f;
  const Token* begin = s.pos();
  KELP_TRY(attrs, parse_outer_attributes(s));
  f.attrs = std::move(attrs);
  KELP_TRY(vis, parse_visibility(s));
  f.vis = vis;
  if (named) {
    KELP_TRY(id, s.parse_ident());
    f.ident = id;
    KELP_TRY(colon, s.expect_punct(":"));
    f.colon = colon;
  }
  KELP_TRY(ty, parse_type(s));
  f.ty = ty;
  f.range = s.since(begin);
  return f;
}

// The fields inside group `g` (braces: named, parentheses: unnamed).
Result<Fields> parse_fields_group(const Token* g) {
  Fields out;
  out.group = g;
  // The delimiter alone decides how fields are read, so callers must pass a brace or parenthesis
  // group; anything but a brace counts as unnamed.
  bool named = g->delimiter == Delimiter::Brace;
  out.kind = named ? FieldsKind::Named : FieldsKind::Unnamed;
  ParseStream inner = ParseStream::group_content(g);
  out.fields.reserve(8);
  KELP_CHECK(parse_comma_separated(
      inner,
      [&](ParseStream& s) -> Status {
        KELP_TRY(f, parse_field(s, named));
        out.fields.push_back(std::move(f));
        // back() relies on the element callback having pushed its field before the comma is
        // reported. Without a trailing comma the last field keeps a null `comma`.
        return ok_status();
      },
      [&](const Token* comma) { out.fields.back().comma = comma; }));
  return out;
}

// Without a group after the name, `fields` keeps its default kind, Unit. The field group comes
// before the discriminant, so `B(u8) = 3` fills both.
Result<Variant> parse_variant(ParseStream& s) {
  Variant v;
  const Token* begin = s.pos();
  KELP_TRY(attrs, parse_outer_attributes(s));
  v.attrs = std::move(attrs);
  KELP_CHECK(parse_visibility(s));  // accepted by the grammar, rejected later by the compiler
  KELP_TRY(id, s.parse_ident());
  v.ident = id;
  if (s.peek_group(Delimiter::Brace) || s.peek_group(Delimiter::Parenthesis)) {
    KELP_TRY(fields, parse_fields_group(s.bump()));
    v.fields = std::move(fields);
  }
  // A test for `=` also matches the first character of `==` and `=>`, so those two are excluded by
  // name.
  if (s.peek_punct("=") && !s.peek_punct("==") && !s.peek_punct("=>")) {
    v.eq = s.bump();
    KELP_TRY(e, parse_expr(s));
    v.discriminant = e;
  }
  v.range = s.since(begin);
  return v;
}

}  // namespace derive_input_detail

Result<DeriveInput> parse_derive_input(ParseStream& s) {
  DeriveInput d;
  const Token* begin = s.pos();
  KELP_TRY(attrs, parse_outer_attributes(s));
  d.attrs = std::move(attrs);
  KELP_TRY(vis, parse_visibility(s));
  d.vis = vis;
  Lookahead la(s);
  if (la.keyword("struct", "`struct`")) {
    d.kind = DataKind::Struct;
  } else if (la.keyword("enum", "`enum`")) {
    d.kind = DataKind::Enum;
  } else if (la.keyword("union", "`union`")) {
    d.kind = DataKind::Union;
  } else {
    return la.error();
  }
  d.keyword = s.bump();
  KELP_TRY(id, s.parse_ident());
  d.ident = id;
  KELP_TRY(generics, parse_generics(s));
  d.generics = std::move(generics);
  switch (d.kind) {
    case DataKind::Struct: {
      KELP_CHECK(parse_where_clause(s, d.generics));
      // A parenthesis group is refused once a where clause has been read, because a tuple struct
      // has its clause after the fields.
      if (s.peek_group(Delimiter::Parenthesis) && !d.generics.has_where_clause) {
        d.body = s.bump();
        KELP_TRY(fields, derive_input_detail::parse_fields_group(d.body));
        d.fields = std::move(fields);
        // This is the tuple struct's place for the clause, as in `struct P<T>(T) where T: Copy;`.
        KELP_CHECK(parse_where_clause(s, d.generics));
        KELP_TRY(semi, s.expect_punct(";"));
        d.semi = semi;
      } else if (s.peek_group(Delimiter::Brace)) {
        d.body = s.bump();
        KELP_TRY(fields, derive_input_detail::parse_fields_group(d.body));
        d.fields = std::move(fields);
      } else if (s.peek_punct(";")) {
        d.semi = s.bump();
        d.fields.kind = FieldsKind::Unit;
      } else {
        // The results of these calls are ignored; they list what would have been accepted here,
        // for the error. `where` and the parenthesis are left out once a where clause has been
        // read.
        Lookahead l2(s);
        if (!d.generics.has_where_clause) l2.keyword("where", "`where`");
        l2.group(Delimiter::Brace);
        if (!d.generics.has_where_clause) l2.group(Delimiter::Parenthesis);
        l2.punct(";", "`;`");
        return l2.error();
      }
      break;
    }
    case DataKind::Enum: {
      KELP_CHECK(parse_where_clause(s, d.generics));
      KELP_TRY(g, s.parse_group(Delimiter::Brace));
      d.body = g;
      ParseStream inner = ParseStream::group_content(g);
      KELP_CHECK(parse_comma_separated(
          inner,
          [&](ParseStream& body) -> Status {
            KELP_TRY(v, derive_input_detail::parse_variant(body));
            d.variants.push_back(std::move(v));
            return ok_status();
          },
          [&](const Token* comma) { d.variants.back().comma = comma; }));
      break;
    }
    case DataKind::Union: {
      KELP_CHECK(parse_where_clause(s, d.generics));
      KELP_TRY(g, s.parse_group(Delimiter::Brace));
      d.body = g;
      // The group is known to be a brace group, so union fields are parsed as named.
      KELP_TRY(fields, derive_input_detail::parse_fields_group(g));
      d.fields = std::move(fields);
      break;
    }
  }
  d.range = s.since(begin);
  return d;
}

Result<DeriveInput> parse_derive_input(const TokenStream& ts) {
  // The lambda hands over a ParseStream, which selects the other overload, so this does not call
  // itself.
  return parse_all<DeriveInput>(ParseStream(ts), [](ParseStream& s) { return parse_derive_input(s); });
}

}  // namespace kelp::syntax
