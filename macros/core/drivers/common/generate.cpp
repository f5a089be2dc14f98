// drivers/common/generate.cpp - from a describe record to the query's code.
#include "drivers/common/generate.h"

#include "base/arena.h"
#include "drivers/common/overrides.h"
#include "drivers/common/templates.h"
#include "quote/quote.h"
#include "syntax/cursor.h"
#include "syntax/literals.h"
#include "tokens/lexer.h"
#include "unicode/utf8.h"
#include "unicode/xid.h"

namespace kelp::drivers {
namespace generate_detail {

// One result column as the generated code reads it.
struct OutputColumn {
  std::string field;  // the Rust field name, `r#` included for a keyword
  TokenStream type;   // the field's type, Option included
};

TokenStream plain_type_tokens(RustType type) {
  static const Template bool_ty(driver_template("generate.bool"));
  static const Template i64_ty(driver_template("generate.i64"));
  static const Template f64_ty(driver_template("generate.f64"));
  static const Template string_ty(driver_template("generate.string"));
  static const Template bytes_ty(driver_template("generate.bytes"));
  static const Template i16_ty(driver_template("generate.i16"));
  static const Template i32_ty(driver_template("generate.i32"));
  static const Template f32_ty(driver_template("generate.f32"));
  static const Template json_ty(driver_template("generate.json"));
  static const Template vec_ty(driver_template("generate.vec"));
  if (Optional<RustType> element = element_of(type)) return vec_ty({{"ty", plain_type_tokens(*element)}});
  switch (type) {
    case RustType::Bool: return bool_ty();
    case RustType::I64: return i64_ty();
    case RustType::F64: return f64_ty();
    case RustType::String: return string_ty();
    case RustType::Bytes: return bytes_ty();
    case RustType::I16: return i16_ty();
    case RustType::I32: return i32_ty();
    case RustType::F32: return f32_ty();
    case RustType::Json: return json_ty();
    default: break;
  }
  throw Panic{"internal error: no tokens for the Rust type `" + std::string(rust_type_name(type)) + "`"};
}

TokenStream path_tokens(std::string_view path) {
  LexOptions options;
  options.spacing = PunctSpacing::Template;
  Result<TokenStream> tokens = lex(path, options);
  if (!tokens) throw Panic{"internal error: the runtime path `" + std::string(path) + "` does not lex"};
  return std::move(tokens).value();
}

// Whether `name` can name a field: identifier text, not one of the keywords that cannot be raw.
bool is_field_name(std::string_view name) {
  bool valid = !name.empty();
  std::size_t i = 0;
  bool first = true;
  while (valid && i < name.size()) {
    char32_t c = decode_utf8(name, i);
    valid = first ? is_ident_start(c) : is_xid_continue(c);
    first = false;
  }
  return valid && name != "_" && name != "self" && name != "Self" && name != "super" && name != "crate";
}

// `name` as a field identifier: a keyword written raw.
Result<std::string> field_name(std::string_view name, std::string_view column, SpanId span) {
  if (!is_field_name(name))
    return Error::at(span, "column `" + std::string(column) +
                               "` cannot be a field name; give it one with an alias, as in `AS \"name\"`");
  if (syntax::is_keyword(name)) return "r#" + std::string(name);
  return std::string(name);
}

Result<TokenStream> override_type_tokens(const std::string& text, std::string_view column, SpanId span) {
  syntax::LitStr lit;
  lit.value = text;
  lit.span = kCallSite;
  Result<TokenStream> tokens = syntax::parse_lit_str_as_type(lit);
  if (!tokens)
    return Error::at(span, "the alias of column `" + std::string(column) + "` names no type: " + tokens.error().message);
  return std::move(tokens).value();
}

// The column's field and type; a scalar query's single column needs no field name.
Result<OutputColumn> output_column(const DescribedColumn& column, bool named, SpanId span) {
  static const Template option(driver_template("generate.option"));
  ColumnOverride o = parse_column_override(column.name);
  OutputColumn out;
  if (named) {
    KELP_TRY(field, field_name(o.field, column.name, span));
    out.field = std::move(field);
  }
  TokenStream type;
  if (o.type) {
    KELP_TRY(written, override_type_tokens(*o.type, column.name, span));
    type = std::move(written);
  } else if (column.type) {
    type = plain_type_tokens(*column.type);
  } else {
    std::string declared = column.declared_type ? "declared type `" + *column.declared_type + "`" : "no declared type";
    std::string example = is_field_name(o.field) ? o.field : "name";
    return Error::at(span, "column `" + o.field + "` has a type that cannot be inferred (" + declared +
                               "); give it in the column's alias, as in `AS \"" + example + ": i64\"`");
  }
  bool nullable = o.nullability == ColumnOverride::Nullability::Inferred
                      ? column.nullable
                      : o.nullability == ColumnOverride::Nullability::Nullable;
  out.type = nullable ? option({{"ty", type}}) : std::move(type);
  return out;
}

// How each argument is bound: checked against its parameter's type where the driver knows it
// (a wrong type is rustc's error at the argument), else asked only for a database type;
// `checked = false` asks for an encoding alone.
Vec<TokenStream> bind_methods(const query::QueryMacroInput& input, const Describe& describe) {
  static const Template bind_as(driver_template("generate.bind_as"));
  static const Template bind_checked(driver_template("generate.bind_checked"));
  static const Template bind_plain(driver_template("generate.bind"));
  Vec<TokenStream> out;
  for (std::size_t i = 0; i < input.args.size(); ++i) {
    const bool typed = input.checked && i < describe.parameter_types.size() && describe.parameter_types[i];
    if (typed) out.push_back(bind_as({{"ty", plain_type_tokens(*describe.parameter_types[i])}}));
    else out.push_back(input.checked ? bind_checked() : bind_plain());
  }
  return out;
}

std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace generate_detail

Result<TokenStream> generate_query(const query::QueryMacroInput& input, const Describe& describe,
                                   const DatabaseTarget& target) {
  using namespace generate_detail;
  static const Template track(driver_template("generate.track"));
  static const Template inferred(driver_template("generate.inferred"));
  static const Template explicit_record(driver_template("generate.explicit"));
  static const Template scalar(driver_template("generate.scalar"));
  SpanId span = input.source_span;

  if (input.args.size() != describe.parameter_count)
    return Error::at(span, "the query takes " + plural(describe.parameter_count, "argument") + " but " +
                               plural(input.args.size(), "argument") + (input.args.size() == 1 ? " was" : " were") +
                               " given");
  using Kind = query::RecordType::Kind;
  if (input.record_type.kind == Kind::Scalar && describe.columns.size() != 1)
    return Error::at(span, "a scalar query must return exactly one column; this one returns " +
                               plural(describe.columns.size(), "column"));

  Vec<OutputColumn> columns;
  columns.reserve(describe.columns.size());
  for (const DescribedColumn& column : describe.columns) {
    bool named = input.record_type.kind != Kind::Scalar;
    KELP_TRY(out, output_column(column, named, span));
    for (const OutputColumn& seen : columns)
      if (named && seen.field == out.field)
        return Error::at(span, "two columns are named `" + out.field + "`; give one of them an alias");
    columns.push_back(std::move(out));
  }

  TokenStream tracking;
  if (input.file_path) track.emit(tracking, {QuoteArg::string("path", *input.file_path)});
  TokenStream db = path_tokens(target.module_path);
  TokenStream row_ty = path_tokens(target.row_type);
  QuoteList bind, args;
  for (TokenStream& method : bind_methods(input, describe)) bind.push(std::move(method));
  for (const TokenStream& arg : input.args) args.push(arg);
  QuoteArg sql = QuoteArg::string("sql", input.sql);

  TokenStream out;
  if (input.record_type.kind == Kind::Scalar) {
    scalar.emit(out, {{"track", tracking}, {"db", db}, {"row_ty", row_ty}, sql, {"ty", columns[0].type},
                      {"bind", bind}, {"arg", args}});
    return out;
  }
  QuoteList fields, types, indexes;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    fields.push(ident_tokens(keep_text(columns[i].field)));
    types.push(columns[i].type);
    indexes.push_integer_literal(i, "usize");
  }
  if (input.record_type.kind == Kind::Inferred) {
    inferred.emit(out, {{"track", tracking}, {"db", db}, {"row_ty", row_ty}, sql, {"field", fields},
                        {"ty", types}, {"index", indexes}, {"bind", bind}, {"arg", args}});
  } else {
    explicit_record.emit(out, {{"track", tracking}, {"db", db}, {"row_ty", row_ty}, sql,
                               {"record", input.record_type.type}, {"field", fields}, {"ty", types},
                               {"index", indexes}, {"bind", bind}, {"arg", args}});
  }
  return out;
}

}  // namespace kelp::drivers
