// derives/row.cpp - `#[derive(FromRow)]`: named structs by column name, tuple structs by
// column position.
#include "derives/row.h"

#include <string>

#include "derives/context.h"
#include "derives/impl_generics.h"
#include "derives/rename.h"
#include "derives/templates.h"
#include "derives/tokens.h"
#include "derives/unknown_keys.h"
#include "quote/quote.h"

namespace kelp {
namespace derive_row_detail {

// The row lifetime: the struct's first lifetime parameter, or a new `'a` to insert.
struct RowLifetime {
  TokenStream tokens;  // owned: a copy of the parameter's lifetime, or the new one
  bool is_new = false;
};

RowLifetime row_lifetime(const DeriveContext& cx) {
  for (const auto& item : cx.input->generics.params)
    if (item.value.kind == syntax::GenericParamKind::Lifetime) return {item.value.ident.to_stream(), false};
  static const Template fresh(derive_template("row.fresh"));
  return {fresh(cx.names), true};
}

// Steps shared by both struct forms: `R: ::kelp::Row` and the new lifetime inserted at the
// front, the where clause made and the column-index predicate for `index_type` pushed.
Status start_generics(const DeriveContext& cx, ImplGenerics& generics, const RowLifetime& lt, TokenSpan index_type) {
  static const Template row_param(derive_template("row.row_param"));
  static const Template column_index(derive_template("row.column_index"));
  KELP_CHECK(generics.insert_param_front(row_param(cx.names)));
  if (lt.is_new) KELP_CHECK(generics.insert_param_front(lt.tokens));
  generics.make_where_clause();
  generics.push_predicate(index_type, column_index(cx.names).tokens());
  return ok_status();
}

// The bounds every column read needs, built once per expansion.
struct ColumnBounds {
  TokenStream decode;  // `::kelp::decode::Decode<lt, R::Database>`
  TokenStream type;    // `::kelp::types::Type<R::Database>`

  ColumnBounds(const DeriveContext& cx, const TokenStream& lt) {
    static const Template decode_bound(derive_template("row.decode_bound"));
    static const Template type_bound(derive_template("row.type_bound"));
    decode = decode_bound(cx.names, {{"lt", lt}});
    type = type_bound(cx.names);
  }
};

// `ty: Decode<lt, R::Database>` and `ty: Type<R::Database>`.
void push_column_predicates(ImplGenerics& generics, TokenSpan ty, const ColumnBounds& bounds) {
  generics.push_predicate(ty, bounds.decode.tokens());
  generics.push_predicate(ty, bounds.type.tokens());
}

// What every field statement of one struct shares.
struct StructParts {
  const DeriveContext& cx;
  const TokenStream& lt;
  const ColumnBounds& bounds;
  const TokenStream& from_row_bound;  // `::kelp::FromRow<lt, R>`
  ImplGenerics& generics;
};

std::string column_name(const ChildRecord& field, const KelpContainerAttributes& container) {
  if (field.attrs->rename) return *field.attrs->rename;
  std::string name(field.ident()->text);  // a raw identifier's `r#` is not part of the column name
  if (container.rename_all) return rename_all(name, *container.rename_all);
  return name;
}

// The fields' attributes in order: each must read, and `try_from` does not go with
// `json(nullable)` unless the field is skipped.
Status check_fields(const DeriveContext& cx) {
  for (const ChildRecord& field : cx.children) {
    if (!field.attrs) return field.attrs.error();
    const KelpChildAttributes& a = *field.attrs;
    if (!a.skip && !a.flatten && a.try_from && a.json == JsonMode::Nullable)
      return Error::at(kCallSite, "Cannot use both try from and json nullable");
  }
  return ok_status();
}

// `let id: ty = <read expression>?;` (or with its default fallback) for one named field; the
// predicates its read needs are pushed.
void push_field_statement(const StructParts& parts, const ChildRecord& field, TokenStream& body) {
  static const Template skip_stmt(derive_template("row.skip_stmt"));
  static const Template json_of(derive_template("row.json_of"));
  static const Template nullable_json_of(derive_template("row.nullable_json_of"));
  static const Template plain_read(derive_template("row.plain_read"));
  static const Template json_read(derive_template("row.json_read"));
  static const Template json_value(derive_template("row.json_value"));
  static const Template nullable_read(derive_template("row.nullable_read"));
  static const Template flatten_read(derive_template("row.flatten_read"));
  static const Template convert(derive_template("row.convert"));
  static const Template convert_inner(derive_template("row.convert_inner"));
  static const Template field_default_stmt(derive_template("row.field_default_stmt"));
  static const Template container_default_stmt(derive_template("row.container_default_stmt"));
  static const Template plain_stmt(derive_template("row.plain_stmt"));
  static const Template plain_column_stmt(derive_template("row.plain_column_stmt"));

  const TemplateNames& names = parts.cx.names;
  const KelpChildAttributes& child = *field.attrs;
  const TokenSpan ty = span_of(field.field->ty.range);
  const Token& id = *field.ident();
  if (child.skip) {
    skip_stmt.emit(body, names, {{"id", id}, {"ty", ty}});
    return;
  }
  const QuoteArg col = QuoteArg::string("col", column_name(field, parts.cx.container));
  TokenStream expr;
  if (child.flatten) {
    const TokenSpan target = child.try_from ? child.try_from->tokens() : ty;
    parts.generics.push_predicate(target, parts.from_row_bound.tokens());
    flatten_read.emit(expr, names, {{"ty", target}, {"lt", parts.lt}});
    if (child.try_from) convert.emit(expr, names, {{"ty", ty}, {"target", target}, col});
  } else if (child.try_from) {
    const TokenSpan target = child.try_from->tokens();
    if (!child.json) {
      push_column_predicates(parts.generics, target, parts.bounds);
      plain_read.emit(expr, names, {col});
      convert.emit(expr, names, {{"ty", ty}, {"target", target}, col});
    } else {  // `json`; `json(nullable)` was refused by check_fields
      push_column_predicates(parts.generics, json_of(names, {{"ty", target}}).tokens(), parts.bounds);
      json_read.emit(expr, names, {col});
      convert_inner.emit(expr, names, {{"ty", ty}, {"target", target}, col});
    }
  } else if (!child.json) {
    push_column_predicates(parts.generics, ty, parts.bounds);
    if (!child.default_ && !parts.cx.container.default_) {
      // The common statement, written at once.
      plain_column_stmt.emit(body, names, {{"id", id}, {"ty", ty}, col});
      return;
    }
    plain_read.emit(expr, names, {col});
  } else if (*child.json == JsonMode::Plain) {
    push_column_predicates(parts.generics, json_of(names, {{"ty", ty}}).tokens(), parts.bounds);
    json_read.emit(expr, names, {col});
    json_value.emit(expr, names, {});
  } else {
    push_column_predicates(parts.generics, nullable_json_of(names, {{"ty", ty}}).tokens(), parts.bounds);
    nullable_read.emit(expr, names, {col});
  }
  const Template& stmt = child.default_            ? field_default_stmt
                         : parts.cx.container.default_ ? container_default_stmt
                                                       : plain_stmt;
  stmt.emit(body, names, {{"id", id}, {"ty", ty}, {"expr", expr}});
}

// The struct's field identifiers, one list item each.
QuoteList field_idents(const DeriveContext& cx) {
  QuoteList idents;
  idents.reserve(cx.children.size(), cx.children.size());
  for (const ChildRecord& field : cx.children) idents.push(*field.ident());
  return idents;
}

// `#[automatically_derived] impl<...> ::kelp::FromRow<lt, R> for Ident<...> where ...`, the
// where clause printed in place (it can be long: two predicates per field).
void emit_impl_header(const DeriveContext& cx, const ImplGenerics& generics, const RowLifetime& lt,
                      const TokenStream& ty_generics, TokenStream& out) {
  static const Template header(derive_template("row.header"));
  header.emit(out, cx.names,
              {{"lints", impl_lint_attributes(cx)},
               {"impl_generics", generics.impl_generics()},
               {"lt", lt.tokens},
               {"ident", *cx.input->ident},
               {"ty_generics", ty_generics}});
  generics.print_where_clause(out);
}

Result<TokenStream> from_row_struct(const DeriveContext& cx) {
  static const Template str_ref(derive_template("row.str_ref"));
  static const Template default_bound(derive_template("row.default_bound"));
  static const Template default_stmt(derive_template("row.default_stmt"));
  static const Template from_row_bound(derive_template("row.from_row_bound"));
  static const Template impl_body(derive_template("row.struct_impl_body"));
  KELP_CHECK(check_fields(cx));
  const syntax::DeriveInput& input = *cx.input;
  RowLifetime lt = row_lifetime(cx);
  TokenStream ty_generics = input.generics.type_generics();
  ImplGenerics generics(input.generics);
  KELP_CHECK(start_generics(cx, generics, lt, str_ref(cx.names, {{"lt", lt.tokens}}).tokens()));
  TokenStream body;
  if (cx.container.default_) {
    // The struct's own type: a generic struct is named with its parameters (`Page<'r, T>`),
    // since its bare name is not a type; for other structs this is the bare identifier.
    TokenStream self_ty;
    self_ty.append(input.ident, input.ident + 1);
    self_ty.append(ty_generics);
    generics.push_predicate(self_ty.tokens(), default_bound(cx.names).tokens());
    default_stmt.emit(body, cx.names, {{"ident", *input.ident}});
  }
  ColumnBounds bounds(cx, lt.tokens);
  TokenStream flatten_bound = from_row_bound(cx.names, {{"lt", lt.tokens}});
  StructParts parts{cx, lt.tokens, bounds, flatten_bound, generics};
  for (const ChildRecord& field : cx.children) push_field_statement(parts, field, body);
  TokenStream out;
  out.reserve(generics.printed_size() + body.size());  // one buffer for the impl
  emit_impl_header(cx, generics, lt, ty_generics, out);
  impl_body.emit(out, cx.names,
                 {{"fn_lints", from_row_lint_attributes(cx)},
                  {"lt", lt.tokens},
                  {"ident", *input.ident},
                  {"body", body},
                  {"name", field_idents(cx)}});
  emit_unknown_key_warnings(cx, out);
  return out;
}

Result<TokenStream> from_row_tuple_struct(const DeriveContext& cx) {
  static const Template usize_index(derive_template("row.usize_index"));
  static const Template impl_body(derive_template("row.tuple_impl_body"));
  const syntax::DeriveInput& input = *cx.input;
  RowLifetime lt = row_lifetime(cx);
  TokenStream ty_generics = input.generics.type_generics();
  ImplGenerics generics(input.generics);
  KELP_CHECK(start_generics(cx, generics, lt, usize_index(cx.names).tokens()));
  ColumnBounds bounds(cx, lt.tokens);
  QuoteList indices;
  indices.reserve(cx.children.size(), cx.children.size());
  for (std::size_t i = 0; i < cx.children.size(); ++i) {
    push_column_predicates(generics, span_of(cx.children[i].field->ty.range), bounds);
    indices.push_integer_literal(i, "usize");
  }
  TokenStream out;
  out.reserve(generics.printed_size());  // the where clause, often the largest part
  emit_impl_header(cx, generics, lt, ty_generics, out);
  impl_body.emit(out, cx.names, {{"lt", lt.tokens}, {"ident", *input.ident}, {"index", indices}});
  return out;
}

}  // namespace derive_row_detail

Result<TokenStream> expand_derive_from_row(const syntax::DeriveInput& input) {
  KELP_TRY(cx, from_row_context(input));
  if (cx.shape == DeriveShape::TupleStruct) return derive_row_detail::from_row_tuple_struct(cx);
  return derive_row_detail::from_row_struct(cx);
}

}  // namespace kelp
