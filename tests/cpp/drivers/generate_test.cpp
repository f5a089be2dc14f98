// The code generator of described queries: the three record kinds, overrides, arguments, and
// its errors at the query's source.
#include <gtest/gtest.h>

#include <string>

#include "base/arena.h"
#include "drivers/common/generate.h"
#include "token_print.h"
#include "tokens/lexer.h"

namespace kelp::drivers {
namespace {

constexpr SpanId kSql = 7;
const DatabaseTarget kTarget{"::kelp::sqlite", "::kelp::sqlite::SqliteRow"};

DescribedColumn column(const char* name, Optional<RustType> type, bool nullable) {
  DescribedColumn c;
  c.name = name;
  c.type = type;
  c.nullable = nullable;
  return c;
}

query::QueryMacroInput input(query::RecordType::Kind kind, int args = 0) {
  query::QueryMacroInput in;
  in.sql = "SELECT ...";
  in.source_span = kSql;
  in.record_type.kind = kind;
  if (kind == query::RecordType::Kind::Explicit) in.record_type.type = *lex("User");
  // Token texts view their source, which must outlive them.
  for (int i = 0; i < args; ++i) in.args.push_back(*lex(keep_text("&x" + std::to_string(i))));
  return in;
}

// Without white space, so that expectations need not follow the printer's spacing.
std::string compact(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

// The printed code, compacted; or "error: " and the message.
std::string generated(const query::QueryMacroInput& in, const Describe& d) {
  Result<TokenStream> out = generate_query(in, d, kTarget);
  if (!out) return "error: " + out.error().message;
  return compact(print_tokens(*out));
}

bool has(const std::string& code, const std::string& part) { return code.find(compact(part)) != std::string::npos; }

Describe two_columns() {
  Describe d;
  d.columns.push_back(column("id", RustType::I64, false));
  d.columns.push_back(column("type", RustType::String, true));
  return d;
}

TEST(Generate, InferredRecord) {
  std::string code = generated(input(query::RecordType::Kind::Inferred), two_columns());
  EXPECT_TRUE(has(code, "struct Record { id: ::std::primitive::i64, r#type: ::std::option::Option<::std::string::String>, }"))
      << code;
  EXPECT_TRUE(has(code, "::kelp::sqlite::query_with(\"SELECT...\"")) << code;
  EXPECT_TRUE(has(code, "::kelp::Row::try_get::<::std::primitive::i64, _>(__kelp_row, 0usize)?")) << code;
  EXPECT_FALSE(has(code, "include_str!")) << code;
}

TEST(Generate, ExplicitRecordIsAStructLiteralOfTheUsersType) {
  std::string code = generated(input(query::RecordType::Kind::Explicit), two_columns());
  EXPECT_TRUE(has(code, "-> ::kelp::Result<User>")) << code;
  EXPECT_TRUE(has(code, "Ok(User { id: ::kelp::Row::try_get")) << code;
  EXPECT_FALSE(has(code, "struct Record")) << code;
}

TEST(Generate, ScalarNeedsExactlyOneColumn) {
  Describe one;
  one.columns.push_back(column("n", RustType::I64, false));
  std::string code = generated(input(query::RecordType::Kind::Scalar), one);
  EXPECT_TRUE(has(code, "-> ::kelp::Result<::std::primitive::i64>")) << code;
  EXPECT_EQ(generated(input(query::RecordType::Kind::Scalar), two_columns()),
            "error: a scalar query must return exactly one column; this one returns 2 columns");
  EXPECT_EQ(generated(input(query::RecordType::Kind::Scalar), Describe{}),
            "error: a scalar query must return exactly one column; this one returns 0 columns");
}

TEST(Generate, ArgumentsAreBoundInOrderAndCounted) {
  Describe d = two_columns();
  d.parameter_count = 2;
  d.parameter_names.push_back(std::nullopt);
  d.parameter_names.push_back(std::nullopt);
  std::string code = generated(input(query::RecordType::Kind::Inferred, 2), d);
  EXPECT_TRUE(has(code, ".bind_checked(&x0).bind_checked(&x1)")) << code;
  query::QueryMacroInput unchecked = input(query::RecordType::Kind::Inferred, 2);
  unchecked.checked = false;
  EXPECT_TRUE(has(generated(unchecked, d), ".bind(&x0).bind(&x1)"));
  EXPECT_EQ(generated(input(query::RecordType::Kind::Inferred, 1), d),
            "error: the query takes 2 arguments but 1 argument was given");
  EXPECT_EQ(generated(input(query::RecordType::Kind::Inferred, 3), d),
            "error: the query takes 2 arguments but 3 arguments were given");
  Result<TokenStream> out = generate_query(input(query::RecordType::Kind::Inferred, 0), d, kTarget);
  ASSERT_FALSE(out.ok());
  EXPECT_FALSE(out.error().plain);
  EXPECT_EQ(out.error().start, kSql);
}

TEST(Generate, ArgumentsOfKnownParameterTypesAreCheckedAgainstThem) {
  Describe d = two_columns();
  d.parameter_count = 3;
  for (int i = 0; i < 3; ++i) d.parameter_names.push_back(std::nullopt);
  d.parameter_types.push_back(RustType::I32);
  d.parameter_types.push_back(std::nullopt);  // a type the runtime does not map
  d.parameter_types.push_back(RustType::JsonArray);
  std::string code = generated(input(query::RecordType::Kind::Inferred, 3), d);
  EXPECT_TRUE(has(code, ".bind_as::<::std::primitive::i32>(&x0).bind_checked(&x1)"
                        ".bind_as::<::std::vec::Vec<::kelp::types::Json<::kelp::json::JsonValue>>>(&x2)"))
      << code;
  query::QueryMacroInput unchecked = input(query::RecordType::Kind::Inferred, 3);
  unchecked.checked = false;
  EXPECT_TRUE(has(generated(unchecked, d), ".bind(&x0).bind(&x1).bind(&x2)"));
}

TEST(Generate, ColumnsOfEveryType) {
  Describe d;
  d.columns.push_back(column("a", RustType::I16, false));
  d.columns.push_back(column("b", RustType::F32, true));
  d.columns.push_back(column("c", RustType::Json, false));
  d.columns.push_back(column("d", RustType::BytesArray, false));
  std::string code = generated(input(query::RecordType::Kind::Inferred), d);
  EXPECT_TRUE(has(code, "struct Record { a: ::std::primitive::i16, b: ::std::option::Option<::std::primitive::f32>, "
                        "c: ::kelp::types::Json<::kelp::json::JsonValue>, "
                        "d: ::std::vec::Vec<::std::vec::Vec<::std::primitive::u8>>, }"))
      << code;
}

TEST(Generate, Overrides) {
  struct Case {
    const char* name;
    Optional<RustType> type;
    bool nullable;
    const char* field;  // as generated in the record
  } cases[] = {
      {"n!", RustType::I64, true, "n: ::std::primitive::i64,"},
      {"n?", RustType::I64, false, "n: ::std::option::Option<::std::primitive::i64>,"},
      {"n: i32", std::nullopt, false, "n: i32,"},
      {"n: i32", std::nullopt, true, "n: ::std::option::Option<i32>,"},
      {"n!: my::Id", std::nullopt, true, "n: my::Id,"},
      {"n?: Vec<u8>", RustType::Bool, false, "n: ::std::option::Option<Vec<u8>>,"},
  };
  for (const Case& c : cases) {
    Describe d;
    d.columns.push_back(column(c.name, c.type, c.nullable));
    std::string code = generated(input(query::RecordType::Kind::Inferred), d);
    EXPECT_TRUE(has(code, c.field)) << c.name << "\n" << code;
  }
}

TEST(Generate, Errors) {
  struct Case {
    DescribedColumn column;
    const char* message;
  } cases[] = {
      {column("total", std::nullopt, true),
       "column `total` has a type that cannot be inferred (no declared type); give it in the column's alias, as in "
       "`AS \"total: i64\"`"},
      {column("count(*)", RustType::I64, false),
       "column `count(*)` cannot be a field name; give it one with an alias, as in `AS \"name\"`"},
      {column("self", RustType::I64, false), "column `self` cannot be a field name"},
      {column("n: not a type", RustType::I64, false), "the alias of column `n: not a type` names no type: "},
  };
  for (const Case& c : cases) {
    Describe d;
    d.columns.push_back(c.column);
    std::string out = generated(input(query::RecordType::Kind::Inferred), d);
    EXPECT_EQ(out.rfind(std::string("error: ") + c.message, 0), 0u) << out;
  }
  DescribedColumn declared = column("when", std::nullopt, true);
  declared.declared_type = std::string("ANY");
  Describe d;
  d.columns.push_back(declared);
  EXPECT_NE(generated(input(query::RecordType::Kind::Inferred), d).find("(declared type `ANY`)"), std::string::npos);
  Describe scalar;
  scalar.columns.push_back(column("max(id)", std::nullopt, true));
  EXPECT_EQ(generated(input(query::RecordType::Kind::Scalar), scalar),
            "error: column `max(id)` has a type that cannot be inferred (no declared type); give it in the column's "
            "alias, as in `AS \"name: i64\"`");
  Describe twice;
  twice.columns.push_back(column("a", RustType::I64, false));
  twice.columns.push_back(column("a!", RustType::I64, false));
  EXPECT_EQ(generated(input(query::RecordType::Kind::Inferred), twice),
            "error: two columns are named `a`; give one of them an alias");
}

TEST(Generate, FileSourcesAreTracked) {
  query::QueryMacroInput in = input(query::RecordType::Kind::Inferred);
  in.file_path = std::string("/pkg/queries/q.sql");
  std::string code = generated(in, two_columns());
  EXPECT_TRUE(has(code, "const _: &::std::primitive::str = include_str!(\"/pkg/queries/q.sql\");"))
      << code;
}

}  // namespace
}  // namespace kelp::drivers
