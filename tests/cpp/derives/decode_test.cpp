// `#[derive(Decode)]` at the token level: the transparent and integer-backed impls, the
// shapes that emit nothing, and the dispatch and check errors.
#include <gtest/gtest.h>

#include "support/derive_test_util.h"
#include "derives/decode.h"
#include "derives/derives.h"

namespace kelp {
namespace {

using testing::Item;
using testing::same_tokens;

Result<TokenStream> decode(const Item& item) { return expand_derive_decode(item.input()); }

TEST(DeriveDecode, TransparentWrapper) {
  Item item("struct Meters(f64);");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = decode(item);
  ASSERT_TRUE(out.ok()) << out.error().message;
  // No comma after `DB: ::kelp::Database`: `'r` was inserted last, in front of it.
  EXPECT_TRUE(same_tokens(*out, R"(
    #[automatically_derived]
    impl<'r, DB: ::kelp::Database> ::kelp::decode::Decode<'r, DB> for $Meters
    where $f64: ::kelp::decode::Decode<'r, DB> {
      fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,)
          -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static
                 + ::std::marker::Send + ::std::marker::Sync,>,> {
        <$f64 as ::kelp::decode::Decode<'r, DB>>::decode(value).map(Self)
      }
    })"));
}

TEST(DeriveDecode, TransparentGenerics) {
  Item item("#[kelp(transparent)] struct Id<T>(T) where T: Copy;");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = decode(item);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(same_tokens(*out, R"(
    #[automatically_derived]
    impl<'r, DB: ::kelp::Database, $T> ::kelp::decode::Decode<'r, DB> for $Id <$T>
    where $T $: $Copy, $T: ::kelp::decode::Decode<'r, DB> {
      fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,)
          -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static
                 + ::std::marker::Send + ::std::marker::Sync,>,> {
        <$T as ::kelp::decode::Decode<'r, DB>>::decode(value).map(Self)
      }
    })"));
}

TEST(DeriveDecode, WeakEnum) {
  Item item("#[repr(i32)] enum Status { Active = 1, Inactive = 2 }");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = decode(item);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(same_tokens(*out, R"(
    #[automatically_derived]
    impl<'r, DB: ::kelp::Database> ::kelp::decode::Decode<'r, DB> for $Status
    where $i32: ::kelp::decode::Decode<'r, DB>, {
      fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,)
          -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static
                 + ::std::marker::Send + ::std::marker::Sync,>,> {
        let value = <$i32 as ::kelp::decode::Decode<'r, DB>>::decode(value)?;
        match value {
          _ if ($Status::$Active as $i32) == value => ::std::result::Result::Ok($Status::$Active),
          _ if ($Status::$Inactive as $i32) == value => ::std::result::Result::Ok($Status::$Inactive),
          _ => ::std::result::Result::Err(::std::boxed::Box::new(::kelp::Error::Decode(
              ::std::format!("invalid value {:?} for enum {}", value, "Status").into(),)))
        }
      }
    })"));
}

// The tokens inside `match value { ... }`.
TokenStream match_value_arms(const TokenStream& out) {
  const auto& t = out.tokens();
  for (std::size_t i = 0; i + 2 < t.size(); ++i) {
    if (t[i].is_ident("match") && t[i + 1].is_ident("value") && t[i + 2].is_group(Delimiter::Brace)) {
      TokenStream arms;
      arms.append(&t[i + 3], &t[i + 2] + t[i + 2].skip - 1);
      return arms;
    }
  }
  ADD_FAILURE() << "no match";
  return {};
}

TEST(DeriveDecode, WeakEnumShapes) {
  struct Case {
    const char* item;
    const char* arms;
  };
  constexpr const char* kFallback =
      "_ => ::std::result::Result::Err(::std::boxed::Box::new(::kelp::Error::Decode("
      "::std::format!(\"invalid value {:?} for enum {}\", value, #name).into(),)))";
  const Case cases[] = {
      {"#[repr(u8)] enum Empty {}", ""},
      {"#[repr(u8)] enum G<T> where T: Copy { A(T) = 1 }",
       "_ if ($G::$A as $u8) == value => ::std::result::Result::Ok($G::$A),"},
      {"#[repr(u8)] enum r#match { r#in }",
       "_ if ($r#match::$r#in as $u8) == value => ::std::result::Result::Ok($r#match::$r#in),"},
  };
  const char* names[] = {"\"Empty\"", "\"G\"", "\"r#match\""};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].item);
    Item item(cases[k].item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = decode(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    std::string expected = std::string(cases[k].arms) + " " + kFallback;
    expected.replace(expected.find("#name"), 5, names[k]);
    EXPECT_TRUE(same_tokens(match_value_arms(*out), expected));
    // The bare identifier follows `for`, then `where`.
    const auto& t = out->tokens();
    std::size_t i = 0;
    while (i < t.size() && !t[i].is_ident("for")) ++i;
    ASSERT_LT(i + 2, t.size());
    EXPECT_TRUE(t[i + 2].is_ident("where"));
  }
}

TEST(DeriveDecode, ShapesThatEmitNothing) {
  for (const char* text : {"enum Mood { HappyDay, SoSo }", "#[kelp(rename_all = \"snake_case\")] enum Mood { A }",
                           "enum E { #[kelp(rename = \"x\", json)] A }", "struct S { a: i32 }",
                           "#[kelp(default)] struct S<'a> { #[kelp(flatten)] a: &'a str }"}) {
    SCOPED_TRACE(text);
    Item item(text);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = decode(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_TRUE(out->empty());
  }
}

TEST(DeriveDecode, Errors) {
  struct Case {
    const char* item;
    const char* message;
    const char* covered;
  };
  const Case cases[] = {
      {"struct Pair(i32, i32);", "structs with zero or more than one unnamed field are not supported",
       "struct Pair(i32, i32);"},
      {"#[allow(dead_code)] struct Unit;", "unit structs are not supported", "#[allow(dead_code)] struct Unit;"},
      {"union U { a: i32 }", "unions are not supported", "union U { a: i32 }"},
      {"#[kelp(rename_all = \"x\")] union U { a: i32 }", "unexpected value for rename_all", "\"x\""},
      {"enum E { A, #[kelp(foo = \"x\")] B }", "expected `,`", "="},
      {"#[repr(align(2))] #[kelp(transparent)] enum E { A }", "unexpected #[kelp(transparent)]",
       "#[repr(align(2))] #[kelp(transparent)] enum E { A }"},
      {"#[repr(u8)] enum E { A, #[kelp(rename = \"b\")] B }", "unexpected #[kelp(rename = ..)]",
       "#[kelp(rename = \"b\")] B"},
      {"#[repr(u8)] struct S { a: u8 }", "unexpected #[repr(..)]", "#[repr(u8)] struct S { a: u8 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = decode(item);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message, c.message);
    EXPECT_EQ(item.covered(out.error()), c.covered);
  }
}

}  // namespace
}  // namespace kelp
