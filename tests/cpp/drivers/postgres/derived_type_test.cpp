// What `#[derive(Type)]` adds for PostgreSQL: the enum's Decode over its labels, the struct's
// record Encode and Decode over its fields in order, the Type impl naming the PostgreSQL type,
// and the array marker unless `no_pg_array`; nothing for the other shapes.
#include <gtest/gtest.h>

#include <string>

#include "base/arena.h"
#include "drivers/postgres/derived_type.h"
#include "support/derive_test_util.h"
#include "token_print.h"

namespace kelp::drivers::postgres {
namespace {

std::string expand(const char* source) {
  testing::Item item(source);
  EXPECT_TRUE(item.ok()) << source;
  TokenStream out;
  Status status = emit_postgres_type_impls(item.input(), out);
  EXPECT_TRUE(status.ok()) << source;
  return out.empty() ? std::string() : print_tokens(out);
}

void expect_parts(const std::string& code, std::initializer_list<const char*> parts) {
  for (const char* part : parts) EXPECT_NE(code.find(part), std::string::npos) << part << "\n" << code;
}

TEST(PostgresDerivedType, EnumDecodesItsLabels) {
  std::string code = expand(R"(#[kelp(rename_all = "snake_case")] enum MoodKind { Happy, #[kelp(rename = "meh")] SoSo })");
  expect_parts(code, {"impl<'r> ::kelp::decode::Decode<'r, ::kelp::postgres::Postgres> for MoodKind",
                      "\"happy\" => ::std::result::Result::Ok(MoodKind::Happy)",
                      "\"meh\" => ::std::result::Result::Ok(MoodKind::SoSo)",
                      "::kelp::postgres::PgTypeInfo::named(\"mood_kind\")",
                      "impl ::kelp::postgres::PgHasArrayType for MoodKind {}"});
}

TEST(PostgresDerivedType, StructIsARecordOfItsFieldsInOrder) {
  std::string code = expand("struct GeoPoint { x: f64, r#type: Option<Vec<String>> }");
  expect_parts(code, {"impl<'q> ::kelp::encode::Encode<'q, ::kelp::postgres::Postgres> for GeoPoint",
                      "val.encode(&self.x)? ;\n        val.encode(&self.r#type)? ;",
                      "x: val.try_decode:: <f64>()? , r#type: val.try_decode:: <Option<Vec<String>> >()? ,",
                      "::kelp::postgres::PgTypeInfo::named(\"geo_point\")",
                      "impl ::kelp::postgres::PgHasArrayType for GeoPoint {}"});
  // Names the template uses are renamed away from the item's own.
  code = expand("struct S { val: value, buf: i32 }");
  expect_parts(code, {"val1.encode(&self.val)? ;", "val: val1.try_decode:: <value>()? , buf: val1.try_decode"});
}

TEST(PostgresDerivedType, TypeNameAndNoArray) {
  for (const char* source : {R"(#[kelp(type_name = "Traffic Light", no_pg_array)] enum Light { Red })",
                             R"(#[kelp(type_name = "Traffic Light")] #[kelp(no_pg_array)] struct Light { on: bool })"}) {
    std::string code = expand(source);
    expect_parts(code, {"::kelp::postgres::PgTypeInfo::named(\"Traffic Light\")"});
    EXPECT_EQ(code.find("PgHasArrayType"), std::string::npos) << code;
  }
}

TEST(PostgresDerivedType, OtherShapesGetNothing) {
  for (const char* source : {"#[repr(i32)] enum Level { Low = 1 }", "#[kelp(transparent)] struct Id(i64);",
                             "struct Wrapper<T> { inner: T }",
                             "struct Borrowed<'a> { name: &'a str }"})
    EXPECT_EQ(expand(source), "") << source;
  clear_text_arena();
}

}  // namespace
}  // namespace kelp::drivers::postgres
