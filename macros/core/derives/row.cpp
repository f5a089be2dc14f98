// derives/row.cpp - `#[derive(FromRow)]`: dispatch, named structs by column name, tuple
// structs by column position.
#include "derives/row.h"

#include <string>

#include "derives/attributes.h"
#include "derives/derives.h"
#include "derives/impl_generics.h"
#include "derives/rename.h"
#include "derives/tokens.h"
#include "quote/quote.h"

namespace kelp {
namespace {

// Token counts for reserving output: one read expression, one statement, one predicate, and
// an impl without its statements and predicates.
constexpr std::size_t kReadTokens = 64;
constexpr std::size_t kStatementTokens = 40;
constexpr std::size_t kPredicateTokens = 16;
constexpr std::size_t kRowImplTokens = 64;

// `#[automatically_derived] impl<...> ::kelp::FromRow<lt, R> for Ident<...>`; the where clause
// is printed straight after it.
const Template& impl_header() {
  static const Template t(
      "#[automatically_derived] impl #impl_generics ::kelp::FromRow<#lt, R> for #ident #ty_generics");
  return t;
}

// The row lifetime: the struct's first lifetime parameter, or a new `'a` to insert.
struct RowLifetime {
  TokenStream tokens;
  bool is_new = false;
};

RowLifetime row_lifetime(const syntax::Generics& generics) {
  for (const auto& item : generics.params)
    if (item.value.kind == syntax::GenericParamKind::Lifetime) return {item.value.ident.to_stream(), false};
  static const Template fresh("'a");
  return {fresh(), true};
}

// Steps shared by both struct forms: `R: ::kelp::Row` and the new lifetime inserted at the
// front, the where clause made and the column-index predicate for `index_type` pushed.
Status start_generics(ImplGenerics& generics, const RowLifetime& lt, const TokenStream& index_type) {
  static const Template row_param("R: ::kelp::Row");
  static const Template column_index("::kelp::ColumnIndex<R>");
  KELP_CHECK(generics.insert_param_front(row_param()));
  if (lt.is_new) KELP_CHECK(generics.insert_param_front(lt.tokens));
  generics.make_where_clause();
  generics.push_predicate(index_type, column_index());
  return ok_status();
}

// The bounds every column read needs, built once per expansion.
struct ColumnBounds {
  TokenStream decode;  // `::kelp::decode::Decode<lt, R::Database>`
  const TokenStream& type;  // `::kelp::types::Type<R::Database>`

  explicit ColumnBounds(const TokenStream& lt) : decode(decode_bound()({{"lt", lt}})), type(type_bound()) {}

  static const Template& decode_bound() {
    static const Template t("::kelp::decode::Decode<#lt, R::Database>");
    return t;
  }
  // Call-site tokens viewing the template's static text: safe to keep across calls.
  static const TokenStream& type_bound() {
    static const TokenStream ts = Template("::kelp::types::Type<R::Database>")();
    return ts;
  }
};

// `ty: Decode<lt, R::Database>` and `ty: Type<R::Database>`.
void push_column_predicates(ImplGenerics& generics, const TokenStream& ty, const ColumnBounds& bounds) {
  generics.push_predicate(ty, bounds.decode);
  generics.push_predicate(ty, bounds.type);
}

struct FieldContext {
  const KelpContainerAttributes& container;
  const TokenStream& lt;
  const ColumnBounds& bounds;
  const TokenStream& from_row_bound;  // `::kelp::FromRow<lt, R>`
  ImplGenerics& generics;
};

std::string column_name(const syntax::Field& field, const KelpChildAttributes& child,
                        const KelpContainerAttributes& container) {
  if (child.rename) return *child.rename;
  std::string name(field.ident->text);  // a raw identifier's `r#` is not part of the column name
  if (container.rename_all) return rename_all(name, *container.rename_all);
  return name;
}

// `let id: ty = <read expression>?;` (or with its default fallback) for one named field.
Status push_field_statement(const FieldContext& cx, const syntax::Field& field, TokenStream& body) {
  static const Template skip_stmt("let #id: #ty = Default::default();");
  static const Template json_of("::kelp::types::Json<#ty>");
  static const Template nullable_json_of("::core::option::Option<::kelp::types::Json<#ty>>");
  static const Template plain_read("__row.try_get(#col)");
  static const Template json_read("__row.try_get::<::kelp::types::Json<_>, _>(#col)");
  static const Template json_value(".map(|x| x.0)");
  static const Template nullable_read(
      "__row.try_get::<::core::option::Option<::kelp::types::Json<_>>, _>(#col).map(|x| x.and_then(|y| y.0))");
  static const Template flatten_read("<#ty as ::kelp::FromRow<#lt, R>>::from_row(__row)");
  static const Template convert(R"(
    .and_then(|v| {
        <#ty as ::std::convert::TryFrom::<#target>>::try_from(#value).map_err(|e| {
            #[allow(unreachable_code)]
            ::kelp::Error::ColumnDecode { index: #col.to_string(), source: kelp::__spec_error!(e), }
        })
    }))");
  static const Template whole_value("v");
  static const Template inner_value("v.0");
  static const Template field_default_stmt(R"(
    let #id: #ty = #expr.or_else(|e| match e {
        ::kelp::Error::ColumnNotFound(_) => { ::std::result::Result::Ok(Default::default()) },
        e => ::std::result::Result::Err(e)
    })?;)");
  static const Template container_default_stmt(R"(
    let #id: #ty = #expr.or_else(|e| match e {
        ::kelp::Error::ColumnNotFound(_) => { ::std::result::Result::Ok(__default.#id) },
        e => ::std::result::Result::Err(e)
    })?;)");
  static const Template plain_stmt("let #id: #ty = #expr?;");
  static const Template plain_column_stmt("let #id: #ty = __row.try_get(#col)?;");

  KELP_TRY(child, parse_child_attributes(field.attrs));
  TokenStream ty = field.ty.range.to_stream();
  const QuoteArg id = token_arg("id", field.ident);
  if (child.skip) {
    skip_stmt.emit(body, {id, {"ty", ty}});
    return ok_status();
  }
  TokenStream col = string_literal_tokens(column_name(field, child, cx.container));
  const QuoteArg col_arg("col", col);
  const QuoteArg lt_arg("lt", cx.lt);
  TokenStream expr;
  expr.reserve(kReadTokens);
  if (child.flatten) {
    const TokenStream& target = child.try_from ? *child.try_from : ty;
    cx.generics.push_predicate(target, cx.from_row_bound);
    flatten_read.emit(expr, {{"ty", target}, lt_arg});
    if (child.try_from) convert.emit(expr, {{"ty", ty}, {"target", target}, {"value", whole_value()}, col_arg});
  } else if (child.try_from) {
    const TokenStream& target = *child.try_from;
    if (!child.json) {
      push_column_predicates(cx.generics, target, cx.bounds);
      plain_read.emit(expr, {col_arg});
      convert.emit(expr, {{"ty", ty}, {"target", target}, {"value", whole_value()}, col_arg});
    } else if (*child.json == JsonMode::Plain) {
      push_column_predicates(cx.generics, json_of({{"ty", target}}), cx.bounds);
      json_read.emit(expr, {col_arg});
      convert.emit(expr, {{"ty", ty}, {"target", target}, {"value", inner_value()}, col_arg});
    } else {
      return Error::at(kCallSite, "Cannot use both try from and json nullable");
    }
  } else if (!child.json) {
    push_column_predicates(cx.generics, ty, cx.bounds);
    if (!child.default_ && !cx.container.default_) {
      // The common statement, written at once.
      plain_column_stmt.emit(body, {id, {"ty", ty}, col_arg});
      return ok_status();
    }
    plain_read.emit(expr, {col_arg});
  } else if (*child.json == JsonMode::Plain) {
    push_column_predicates(cx.generics, json_of({{"ty", ty}}), cx.bounds);
    json_read.emit(expr, {col_arg});
    json_value.emit(expr);
  } else {
    push_column_predicates(cx.generics, nullable_json_of({{"ty", ty}}), cx.bounds);
    nullable_read.emit(expr, {col_arg});
  }
  const Template& stmt = child.default_ ? field_default_stmt : cx.container.default_ ? container_default_stmt : plain_stmt;
  stmt.emit(body, {id, {"ty", ty}, {"expr", expr}});
  return ok_status();
}

}  // namespace

Result<TokenStream> expand_derive_from_row(const syntax::DeriveInput& input) {
  switch (input.kind) {
    case syntax::DataKind::Struct:
      switch (input.fields.kind) {
        case syntax::FieldsKind::Named: return expand_derive_from_row_struct(input, input.fields.fields);
        case syntax::FieldsKind::Unnamed: return expand_derive_from_row_struct_unnamed(input, input.fields.fields);
        case syntax::FieldsKind::Unit: return syntax::error_spanning(input.range, "unit structs are not supported");
      }
      break;
    case syntax::DataKind::Enum:
      return syntax::error_spanning(input.range, "enums are not supported");
    case syntax::DataKind::Union:
      break;
  }
  return syntax::error_spanning(input.range, "unions are not supported");
}

Result<TokenStream> expand_derive_from_row_struct(const syntax::DeriveInput& input,
                                                  const std::vector<syntax::Field>& fields) {
  static const Template str_ref("&#lt ::std::primitive::str");
  static const Template default_bound("::std::default::Default");
  static const Template default_stmt("let __default = #ident::default();");
  static const Template impl_body(R"({
        fn from_row(__row: &#lt R) -> ::kelp::Result<Self> {
            #body
            ::std::result::Result::Ok(#ident { #names })
        }
    })");
  RowLifetime lt = row_lifetime(input.generics);
  TokenStream ty_generics = input.generics.type_generics();
  ImplGenerics generics(input.generics);
  KELP_CHECK(start_generics(generics, lt, str_ref({{"lt", lt.tokens}})));
  KELP_TRY(container, parse_container_attributes(input.attrs));
  const QuoteArg ident = token_arg("ident", input.ident);
  TokenStream body;
  if (container.default_) {
    // The struct's own type: a generic struct is named with its parameters (`Page<'r, T>`),
    // since its bare name is not a type; for other structs this is the bare identifier.
    TokenStream self_ty = token_stream_of(input.ident);
    self_ty.append(ty_generics);
    generics.push_predicate(self_ty, default_bound());
    default_stmt.emit(body, {ident});
  }
  static const Template from_row_bound("::kelp::FromRow<#lt, R>");
  ColumnBounds bounds(lt.tokens);
  TokenStream flatten_bound = from_row_bound({{"lt", lt.tokens}});
  FieldContext cx{container, lt.tokens, bounds, flatten_bound, generics};
  body.reserve(body.size() + fields.size() * kStatementTokens);
  TokenStream names;
  names.reserve(2 * fields.size());
  for (const syntax::Field& field : fields) {
    KELP_CHECK(push_field_statement(cx, field, body));
    if (!names.empty()) names.push_punct(',', Spacing::Alone);
    names.append(field.ident, field.ident + 1);
  }
  TokenStream out;
  out.reserve(kRowImplTokens + (2 * fields.size() + 4) * kPredicateTokens + body.size() + names.size());
  impl_header().emit(out, {{"impl_generics", generics.impl_generics()}, {"lt", lt.tokens}, ident,
                           {"ty_generics", ty_generics}});
  generics.print_where_clause(out);
  impl_body.emit(out, {{"lt", lt.tokens}, ident, {"body", body}, {"names", names}});
  return out;
}

TokenStream expand_derive_from_row_struct_unnamed(const syntax::DeriveInput& input,
                                                  const std::vector<syntax::Field>& fields) {
  static const Template usize_index("::std::primitive::usize");
  static const Template read("row.try_get(#index)?");
  static const Template impl_body(R"({
        fn from_row(row: &#lt R) -> ::kelp::Result<Self> {
            ::std::result::Result::Ok(#ident(#reads))
        }
    })");
  RowLifetime lt = row_lifetime(input.generics);
  TokenStream ty_generics = input.generics.type_generics();
  ImplGenerics generics(input.generics);
  // Our own fixed parameter tokens always parse; a failure here would leave the list unchanged.
  (void)start_generics(generics, lt, usize_index());
  ColumnBounds bounds(lt.tokens);
  TokenStream reads;
  reads.reserve(fields.size() * 8);
  std::uint64_t index = 0;
  for (const syntax::Field& field : fields) {
    push_column_predicates(generics, field.ty.range.to_stream(), bounds);
    if (index > 0) reads.push_punct(',', Spacing::Alone);
    TokenStream literal;
    push_integer_literal(literal, index++, "usize");
    read.emit(reads, {{"index", literal}});
  }
  const QuoteArg ident = token_arg("ident", input.ident);
  TokenStream out;
  out.reserve(kRowImplTokens + (2 * fields.size() + 2) * kPredicateTokens + reads.size());
  impl_header().emit(out, {{"impl_generics", generics.impl_generics()}, {"lt", lt.tokens}, ident,
                           {"ty_generics", ty_generics}});
  generics.print_where_clause(out);
  impl_body.emit(out, {{"lt", lt.tokens}, ident, {"reads", reads}});
  return out;
}

}  // namespace kelp
