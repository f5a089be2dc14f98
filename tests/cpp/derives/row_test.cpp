// `#[derive(FromRow)]` at the token level: named structs (column names, every field option,
// predicates in order, defaults), tuple structs by position, lifetimes, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "support/derive_test_util.h"
#include "derives/derives.h"
#include "derives/row.h"

namespace kelp {
namespace {

using testing::Item;
using testing::same_tokens;

Result<TokenStream> from_row(const Item& item) { return expand_derive_from_row(item.input()); }

TEST(DeriveFromRow, NamedStructExample) {
  Item item("struct User { id: i64, #[kelp(rename = \"user_name\")] name: String }");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = from_row(item);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(same_tokens(*out, R"(
    #[automatically_derived]
    impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $User
    where &'a ::std::primitive::str: ::kelp::ColumnIndex<R>,
      $i64: ::kelp::decode::Decode<'a, R::Database>, $i64: ::kelp::types::Type<R::Database>,
      $String: ::kelp::decode::Decode<'a, R::Database>, $String: ::kelp::types::Type<R::Database> {
      fn from_row(__row: &'a R) -> ::kelp::Result<Self> {
        let $id: $i64 = __row.try_get("id")?;
        let $name: $String = __row.try_get("user_name")?;
        ::std::result::Result::Ok($User { $id, $name })
      }
    })"));
}

// The parts of one expansion that the field options change.
struct Parts {
  std::string impl_header;  // `impl ... where ...` up to the body
  std::string body;         // the statements of `from_row`, the final `Ok(...)` included
};

Parts parts_of(const TokenStream& out) {
  Parts p;
  const auto& t = out.tokens();
  std::size_t i = 1 + t[1].skip;  // after `#[automatically_derived]`
  TokenStream header, body;
  while (i < t.size() && !t[i].is_group(Delimiter::Brace)) {
    header.append(&t[i], &t[i] + t[i].skip);
    i += t[i].skip;
  }
  // impl body: `fn from_row ( ... ) -> ::kelp::Result<Self> { statements }`
  const Token* impl_body = &t[i];
  const Token* end = impl_body + impl_body->skip - 1;
  for (const Token* q = impl_body + 1; q < end; q += q->skip) {
    if (q->is_group(Delimiter::Brace)) body.append(q + 1, q + q->skip - 1);
  }
  p.impl_header = testing::render(header);
  p.body = testing::render(body);
  return p;
}

struct FieldCase {
  const char* item;
  const char* header;
  const char* body;
};

TEST(DeriveFromRow, FieldOptions) {
  const FieldCase cases[] = {
      // Column names: rename_all on the identifier, never on an explicit rename; raw identifiers.
      {"#[kelp(rename_all = \"camelCase\")] struct S { user_id: i64, #[kelp(rename = \"USER\")] r#type: i64 }",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $S where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, $i64: ::kelp::decode::Decode<'a, R::Database>, $i64: "
       "::kelp::types::Type<R::Database>, $i64: ::kelp::decode::Decode<'a, R::Database>, $i64: "
       "::kelp::types::Type<R::Database>",
       R"(let $user_id: $i64 = __row.try_get("userId")?; let $r#type: $i64 = __row.try_get("USER")?;
          ::std::result::Result::Ok($S { $user_id, $r#type }))"},
      {"struct S { r#type: i64 }", nullptr,
       R"(let $r#type: $i64 = __row.try_get("type")?; ::std::result::Result::Ok($S { $r#type }))"},
      {"#[kelp(rename_all = \"snake_case\")] struct S { #[kelp(rename = \"a\\\"b\")] x: i64 }", nullptr,
       R"(let $x: $i64 = __row.try_get("a\"b")?; ::std::result::Result::Ok($S { $x }))"},
      // json, json(nullable), try_from, try_from with json, flatten, flatten with try_from.
      {"struct S { #[kelp(json)] j: Vec<i64> }",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $S where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, ::kelp::types::Json<$Vec $< $i64 $> >: ::kelp::decode::Decode<'a, R::Database>, "
       "::kelp::types::Json<$Vec $< $i64 $> >: ::kelp::types::Type<R::Database>",
       R"(let $j: $Vec $< $i64 $> = __row.try_get::<::kelp::types::Json<_>, _>("j").map(|x| x.0)?;
          ::std::result::Result::Ok($S { $j }))"},
      {"struct S { #[kelp(json(nullable))] j: Option<i64> }",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $S where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, ::core::option::Option<::kelp::types::Json<$Option $< $i64 $> >>: "
       "::kelp::decode::Decode<'a, R::Database>, ::core::option::Option<::kelp::types::Json<$Option $< $i64 $> >>: "
       "::kelp::types::Type<R::Database>",
       R"(let $j: $Option $< $i64 $> =
              __row.try_get::<::core::option::Option<::kelp::types::Json<_>>, _>("j").map(|x| x.and_then(|y| y.0))?;
          ::std::result::Result::Ok($S { $j }))"},
      {"struct S { #[kelp(try_from = \"i64\")] n: u8 }",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $S where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, $i64: ::kelp::decode::Decode<'a, R::Database>, $i64: ::kelp::types::Type<R::Database>",
       R"(let $n: $u8 = __row.try_get("n").and_then(|v| {
              <$u8 as ::std::convert::TryFrom::<$i64>>::try_from(v).map_err(|e| {
                  #[allow(unreachable_code)]
                  ::kelp::Error::ColumnDecode { index: "n".to_string(), source: kelp::__spec_error!(e), }
              })
          })?;
          ::std::result::Result::Ok($S { $n }))"},
      {"struct S { #[kelp(try_from = \"Wide\")] #[kelp(json)] n: Narrow }",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $S where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, ::kelp::types::Json<$Wide>: ::kelp::decode::Decode<'a, R::Database>, "
       "::kelp::types::Json<$Wide>: ::kelp::types::Type<R::Database>",
       R"(let $n: $Narrow = __row.try_get::<::kelp::types::Json<_>, _>("n").and_then(|v| {
              <$Narrow as ::std::convert::TryFrom::<$Wide>>::try_from(v.0).map_err(|e| {
                  #[allow(unreachable_code)]
                  ::kelp::Error::ColumnDecode { index: "n".to_string(), source: kelp::__spec_error!(e), }
              })
          })?;
          ::std::result::Result::Ok($S { $n }))"},
      {"struct S { #[kelp(flatten)] inner: Inner }",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $S where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, $Inner: ::kelp::FromRow<'a, R>",
       R"(let $inner: $Inner = <$Inner as ::kelp::FromRow<'a, R>>::from_row(__row)?;
          ::std::result::Result::Ok($S { $inner }))"},
      {"struct S { #[kelp(flatten, try_from = \"Raw\", rename = \"col\")] inner: Inner }",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $S where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, $Raw: ::kelp::FromRow<'a, R>",
       R"(let $inner: $Inner = <$Raw as ::kelp::FromRow<'a, R>>::from_row(__row).and_then(|v| {
              <$Inner as ::std::convert::TryFrom::<$Raw>>::try_from(v).map_err(|e| {
                  #[allow(unreachable_code)]
                  ::kelp::Error::ColumnDecode { index: "col".to_string(), source: kelp::__spec_error!(e), }
              })
          })?;
          ::std::result::Result::Ok($S { $inner }))"},
      // skip: Default::default(), no predicate, still in the struct literal; container default
      // is not consulted for it.
      {"#[kelp(default)] struct S { #[kelp(default)] d: i64, c: i64, #[kelp(skip, json(nullable), try_from = \"u8\")] s: Vec<u8> }",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $S where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, $S: ::std::default::Default, $i64: ::kelp::decode::Decode<'a, R::Database>, "
       "$i64: ::kelp::types::Type<R::Database>, $i64: ::kelp::decode::Decode<'a, R::Database>, "
       "$i64: ::kelp::types::Type<R::Database>",
       R"(let __default = $S::default();
          let $d: $i64 = __row.try_get("d").or_else(|e| match e {
              ::kelp::Error::ColumnNotFound(_) => { ::std::result::Result::Ok(Default::default()) },
              e => ::std::result::Result::Err(e)
          })?;
          let $c: $i64 = __row.try_get("c").or_else(|e| match e {
              ::kelp::Error::ColumnNotFound(_) => { ::std::result::Result::Ok(__default.$c) },
              e => ::std::result::Result::Err(e)
          })?;
          let $s: $Vec $< $u8 $> = Default::default();
          ::std::result::Result::Ok($S { $d, $c, $s }))"},
      // No fields at all.
      {"struct E {}",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $E where &'a ::std::primitive::str: ::kelp::ColumnIndex<R>",
       "::std::result::Result::Ok($E { })"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = from_row(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    Parts p = parts_of(*out);
    if (c.header) {
      EXPECT_EQ(p.impl_header, testing::render_expected(c.header));
    }
    EXPECT_EQ(p.body, testing::render_expected(c.body));
  }
}

TEST(DeriveFromRow, GenericsAndLifetimes) {
  struct Case {
    const char* item;
    const char* header;
    const char* param;  // the parameter of `from_row`
  };
  const Case cases[] = {
      // A reused lifetime: `R` keeps the comma stored when it was inserted in front of `'r`.
      {"struct Row2<'r> { s: &'r str }",
       "impl<$'r, R: ::kelp::Row,> ::kelp::FromRow<$'r, R> for $Row2 <$'r> where &$'r ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, $& $'r $str: ::kelp::decode::Decode<$'r, R::Database>, $& $'r $str: "
       "::kelp::types::Type<R::Database>",
       "__row: &$'r R"},
      {"struct Page<'r, T> where T: Clone { items: T }",
       "impl<$'r $, R: ::kelp::Row, $T> ::kelp::FromRow<$'r, R> for $Page <$'r $, $T> where $T $: $Clone, "
       "&$'r ::std::primitive::str: ::kelp::ColumnIndex<R>, $T: ::kelp::decode::Decode<$'r, R::Database>, "
       "$T: ::kelp::types::Type<R::Database>",
       "__row: &$'r R"},
      // The first lifetime in list order; defaults left out.
      {"struct P<T: Default = u8, 'x, 'y> { t: T }",
       "impl<$'x $, $'y, R: ::kelp::Row, $T $: $Default $,> ::kelp::FromRow<$'x, R> for $P <$'x $, $'y, $T $,> "
       "where &$'x ::std::primitive::str: ::kelp::ColumnIndex<R>, $T: ::kelp::decode::Decode<$'x, R::Database>, "
       "$T: ::kelp::types::Type<R::Database>",
       "__row: &$'x R"},
      // A generic struct's `Default` bound names the struct with its parameters: `D` alone is
      // not a type.
      {"#[kelp(default)] struct D<T> { t: T }",
       "impl<'a, R: ::kelp::Row, $T> ::kelp::FromRow<'a, R> for $D <$T> where &'a ::std::primitive::str: "
       "::kelp::ColumnIndex<R>, $D <$T>: ::std::default::Default, $T: ::kelp::decode::Decode<'a, R::Database>, "
       "$T: ::kelp::types::Type<R::Database>",
       "__row: &'a R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = from_row(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_EQ(parts_of(*out).impl_header, testing::render_expected(c.header));
    EXPECT_NE(testing::render(*out).find(testing::render_expected(c.param)), std::string::npos);
  }
}

TEST(DeriveFromRow, TupleStructExample) {
  Item item("struct Pair(i64, String);");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = from_row(item);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(same_tokens(*out, R"(
    #[automatically_derived]
    impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $Pair
    where ::std::primitive::usize: ::kelp::ColumnIndex<R>,
      $i64: ::kelp::decode::Decode<'a, R::Database>, $i64: ::kelp::types::Type<R::Database>,
      $String: ::kelp::decode::Decode<'a, R::Database>, $String: ::kelp::types::Type<R::Database> {
      fn from_row(row: &'a R) -> ::kelp::Result<Self> {
        ::std::result::Result::Ok($Pair(row.try_get(0usize)?, row.try_get(1usize)?))
      }
    })"));
}

TEST(DeriveFromRow, TupleStructs) {
  const FieldCase cases[] = {
      {"struct Empty();",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $Empty where ::std::primitive::usize: ::kelp::ColumnIndex<R>",
       "::std::result::Result::Ok($Empty())"},
      // One field is no transparent wrapper here; attributes are not read at all.
      {"#[kelp(rename = \"x\", bogus)] #[kelp] struct Id(#[kelp(default)] #[kelp(json(what), =)] i64);",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $Id where ::std::primitive::usize: "
       "::kelp::ColumnIndex<R>, $i64: ::kelp::decode::Decode<'a, R::Database>, $i64: ::kelp::types::Type<R::Database>",
       "::std::result::Result::Ok($Id(row.try_get(0usize)?))"},
      {"struct Borrowed<'r>(&'r str);",
       "impl<$'r, R: ::kelp::Row,> ::kelp::FromRow<$'r, R> for $Borrowed <$'r> where ::std::primitive::usize: "
       "::kelp::ColumnIndex<R>, $& $'r $str: ::kelp::decode::Decode<$'r, R::Database>, $& $'r $str: "
       "::kelp::types::Type<R::Database>",
       "::std::result::Result::Ok($Borrowed(row.try_get(0usize)?))"},
      {"struct Two(i32, i32, );",
       "impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for $Two where ::std::primitive::usize: "
       "::kelp::ColumnIndex<R>, $i32: ::kelp::decode::Decode<'a, R::Database>, $i32: ::kelp::types::Type<R::Database>, "
       "$i32: ::kelp::decode::Decode<'a, R::Database>, $i32: ::kelp::types::Type<R::Database>",
       "::std::result::Result::Ok($Two(row.try_get(0usize)?, row.try_get(1usize)?))"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = from_row(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    Parts p = parts_of(*out);
    EXPECT_EQ(p.impl_header, testing::render_expected(c.header));
    EXPECT_EQ(p.body, testing::render_expected(c.body));
  }
}

TEST(DeriveFromRow, ManyFieldsReadInOrder) {
  std::string text = "struct Wide(";
  for (int i = 0; i < 300; ++i) text += "i64, ";
  text += ");";
  Item item(text);
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = from_row(item);
  ASSERT_TRUE(out.ok());
  std::string rendered = testing::render(*out);
  EXPECT_NE(rendered.find("row . try_get ( 299usize ) ? )"), std::string::npos);
}

TEST(DeriveFromRow, Errors) {
  struct Case {
    const char* item;
    const char* message;
    const char* covered;
  };
  const Case cases[] = {
      {"struct Unit;", "unit structs are not supported", "struct Unit;"},
      // The shape is judged before any attribute is read.
      {"#[kelp(bogus)]\nenum Shape { Circle }", "enums are not supported", "#[kelp(bogus)]\nenum Shape { Circle }"},
      {"#[kelp(bogus)] union U { a: i32 }", "unions are not supported", "#[kelp(bogus)] union U { a: i32 }"},
      // Container attributes, then the fields in order.
      {"#[kelp(bogus)] struct S { #[kelp(rename)] a: i32 }", "unexpected attribute", "bogus"},
      {"#[repr(u8, u16)] #[repr(C)] struct S { a: i32 }", "duplicate attribute", "C"},
      {"struct S { #[kelp(rename)] a: i32, #[kelp(json(x))] b: i32 }", "expected `=`", ")"},
      {"struct S { #[kelp(try_from = \"i64\", json(nullable))] a: i32 }", "Cannot use both try from and json nullable",
       "<call site>"},
      {"struct S { #[kelp(json(nullable))] #[kelp(try_from = \"i64\")] a: i32 }",
       "Cannot use both try from and json nullable", "<call site>"},
      {"struct S { #[kelp(json(nullable))] #[kelp(try_from = \"i64\")] a: i32, #[kelp(rename)] b: i32 }",
       "Cannot use both try from and json nullable", "<call site>"},
      {"struct S { #[kelp(flatten)] #[kelp(json)] a: i32 }", "Cannot use `json` and `flatten` together on the same field",
       "#[kelp(json)]"},
      {"struct S { #[kelp(skip, try_from = \"x y\")] a: i32 }", "unexpected token", "\"x y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = from_row(item);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message, c.message);
    EXPECT_EQ(item.covered(out.error()), c.covered);
  }
  // Skipped, the field escapes the try_from with json(nullable) check.
  Item skipped("struct S { #[kelp(skip, try_from = \"i64\", json(nullable))] a: i32 }");
  ASSERT_TRUE(skipped.ok());
  EXPECT_TRUE(from_row(skipped).ok());
}

}  // namespace
}  // namespace kelp
