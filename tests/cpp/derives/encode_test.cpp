// `#[derive(Encode)]` at the token level: the three impl templates with their spacing and
// which tokens are copied, generics, variant strings, and the dispatch and check errors.
#include <gtest/gtest.h>

#include "support/derive_test_util.h"
#include "derives/derives.h"
#include "derives/encode.h"

namespace kelp {
namespace {

using testing::Item;
using testing::same_tokens;

Result<TokenStream> encode(const Item& item) { return expand_derive_encode(item.input()); }

constexpr const char* kMetersImpl = R"(
  #[automatically_derived]
  impl<'q, DB: ::kelp::Database,> ::kelp::encode::Encode<'q, DB> for $Meters
  where $f64: ::kelp::encode::Encode<'q, DB> {
    fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,)
        -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
      <$f64 as ::kelp::encode::Encode<'q, DB>>::encode_by_ref(&self.0, buf)
    }
    fn produces(&self) -> Option<DB::TypeInfo> {
      <$f64 as ::kelp::encode::Encode<'q, DB>>::produces(&self.0)
    }
    fn size_hint(&self) -> usize {
      <$f64 as ::kelp::encode::Encode<'q, DB>>::size_hint(&self.0)
    }
  })";

TEST(DeriveEncode, TransparentWrapper) {
  for (const char* text : {"struct Meters(f64);", "#[kelp(transparent)] pub struct Meters(pub f64);"}) {
    SCOPED_TRACE(text);
    Item item(text);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = encode(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_TRUE(same_tokens(*out, kMetersImpl));
  }
}

// Spacing spelled out once by hand, independent of the template lexer.
TEST(DeriveEncode, SpacingOfGeneratedPunctuation) {
  Item item("struct Meters(f64);");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = encode(item);
  ASSERT_TRUE(out.ok());
  const auto& t = out->tokens();
  // `# [automatically_derived] impl < ' q , DB : : : kelp ...`
  ASSERT_GT(t.size(), 20u);
  EXPECT_TRUE(t[0].is_punct('#') && t[0].spacing == Spacing::Alone);
  EXPECT_TRUE(t[1].is_group(Delimiter::Bracket) && t[2].is_ident("automatically_derived"));
  EXPECT_TRUE(t[4].is_ident("impl"));
  EXPECT_TRUE(t[5].is_punct('<') && t[5].spacing == Spacing::Alone);
  EXPECT_TRUE(t[6].is_punct('\'') && t[6].spacing == Spacing::Joint && t[7].is_ident("q"));
  EXPECT_TRUE(t[8].is_punct(',') && t[8].spacing == Spacing::Alone);
  EXPECT_TRUE(t[9].is_ident("DB"));
  EXPECT_TRUE(t[10].is_punct(':') && t[10].spacing == Spacing::Alone);
  EXPECT_TRUE(t[11].is_punct(':') && t[11].spacing == Spacing::Joint);
  EXPECT_TRUE(t[12].is_punct(':') && t[12].spacing == Spacing::Alone);
  EXPECT_TRUE(t[13].is_ident("kelp"));
  // `>>::encode_by_ref`: joint `>`, alone `>`, joint `:`, alone `:`.
  bool found = false;
  for (std::size_t i = 0; i + 4 < t.size(); ++i) {
    if (t[i].is_punct('>') && t[i + 1].is_punct('>') && t[i + 4].is_ident("encode_by_ref")) {
      EXPECT_EQ(t[i].spacing, Spacing::Joint);
      EXPECT_EQ(t[i + 1].spacing, Spacing::Alone);
      EXPECT_EQ(t[i + 2].spacing, Spacing::Joint);
      EXPECT_EQ(t[i + 3].spacing, Spacing::Alone);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // `self.0`: an unsuffixed integer literal.
  for (std::size_t i = 0; i + 2 < t.size(); ++i)
    if (t[i].is_ident("self") && t[i + 1].is_punct('.')) {
      EXPECT_EQ(t[i + 2].text, "0");
    }
}

TEST(DeriveEncode, TransparentGenerics) {
  struct Case {
    const char* item;
    const char* header;  // up to the opening brace of the impl body
  };
  const Case cases[] = {
      {"struct Id<T>(T);",
       "impl<'q, DB: ::kelp::Database, $T> ::kelp::encode::Encode<'q, DB> for $Id <$T> "
       "where $T: ::kelp::encode::Encode<'q, DB>"},
      {"struct Id<T>(T) where T: Clone;",
       "impl<'q, DB: ::kelp::Database, $T> ::kelp::encode::Encode<'q, DB> for $Id <$T> "
       "where $T $: $Clone, $T: ::kelp::encode::Encode<'q, DB>"},
      {"struct Id<T>(T) where T: Clone, ;",
       "impl<'q, DB: ::kelp::Database, $T> ::kelp::encode::Encode<'q, DB> for $Id <$T> "
       "where $T $: $Clone $, $T: ::kelp::encode::Encode<'q, DB>"},
      {"struct W<'a, T: Clone = u8>(&'a T);",
       "impl<'q, $'a $, DB: ::kelp::Database, $T $: $Clone> ::kelp::encode::Encode<'q, DB> for $W <$'a $, $T> "
       "where $& $'a $T: ::kelp::encode::Encode<'q, DB>"},
      {"struct N<const N: usize = 3>([u8; N]);",
       "impl<'q, DB: ::kelp::Database, $const $N $: $usize> ::kelp::encode::Encode<'q, DB> for $N <$N> "
       "where $[ $u8 $; $N ]: ::kelp::encode::Encode<'q, DB>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = encode(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    // Compare the header only: everything between `]` of the attribute and the body.
    TokenStream header;
    const auto& t = out->tokens();
    std::size_t i = 1 + t[1].skip;
    while (i < t.size() && !t[i].is_group(Delimiter::Brace)) {
      header.append(&t[i], &t[i] + t[i].skip);
      i += t[i].skip;
    }
    EXPECT_TRUE(same_tokens(header, c.header));
  }
}

TEST(DeriveEncode, WeakEnum) {
  Item item("#[repr(i32)] enum Status { Active = 1, Inactive = 2 }");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = encode(item);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(same_tokens(*out, R"(
    #[automatically_derived]
    impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for $Status
    where $i32: ::kelp::encode::Encode<'q, DB>, {
      fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,)
          -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
        let value = match self {
          $Status::$Active => ($Status::$Active as $i32),
          $Status::$Inactive => ($Status::$Inactive as $i32),
        };
        <$i32 as ::kelp::encode::Encode<DB>>::encode_by_ref(&value, buf)
      }
      fn size_hint(&self) -> usize {
        <$i32 as ::kelp::encode::Encode<DB>>::size_hint(&Default::default())
      }
    })"));
}

// The arms of the `match self` (the first brace group after `match self`); an enum without
// variants matches on `*self`, since `match self { }` on a reference is refused by rustc.
TokenStream first_match_arms(const TokenStream& out) {
  const auto& t = out.tokens();
  for (std::size_t i = 0; i + 3 < t.size(); ++i) {
    if (!t[i].is_ident("match")) continue;
    std::size_t deref = t[i + 1].is_punct('*') ? 1 : 0;
    if (t[i + 1 + deref].is_ident("self") && t[i + 2 + deref].is_group(Delimiter::Brace)) {
      const Token& group = t[i + 2 + deref];
      TokenStream arms;
      arms.append(&group + 1, &group + group.skip - 1);
      EXPECT_EQ(deref == 1, arms.empty()) << "`*self` exactly when there are no arms";
      return arms;
    }
  }
  ADD_FAILURE() << "no match";
  return {};
}

TEST(DeriveEncode, WeakEnumShapes) {
  struct Case {
    const char* item;
    const char* arms;
    const char* predicate_repr;
  };
  const Case cases[] = {
      // Generic parameters are not carried into the impl; fields and discriminants not read.
      {"#[repr(u8)] enum E<T> where T: Copy { A(T), B { x: u8 } = 7 }",
       "$E::$A => ($E::$A as $u8), $E::$B => ($E::$B as $u8),", "u8"},
      {"#[repr(C)] enum Status { Active }", "$Status::$Active => ($Status::$Active as $C),", "C"},
      {"#[repr(i64)] enum Nothing {}", "", "i64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = encode(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_TRUE(same_tokens(first_match_arms(*out), c.arms));
    // `for E where <repr>: ...,` right after the trait path.
    const auto& t = out->tokens();
    std::size_t i = 0;
    while (i < t.size() && !t[i].is_ident("for")) ++i;
    ASSERT_LT(i + 3, t.size());
    EXPECT_TRUE(t[i + 2].is_ident("where"));
    EXPECT_EQ(t[i + 3].text, c.predicate_repr);
  }
}

constexpr const char* kMoodImpl = R"(
  #[automatically_derived]
  impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for $Mood
  where &'q ::std::primitive::str: ::kelp::encode::Encode<'q, DB>, {
    fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,)
        -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
      let val = match self { $Mood::$HappyDay => "happy_day", $Mood::$SoSo => "meh", };
      <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::encode(val, buf)
    }
    fn size_hint(&self) -> ::std::primitive::usize {
      let val = match self { $Mood::$HappyDay => "happy_day", $Mood::$SoSo => "meh", };
      <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::size_hint(&val)
    }
  })";

TEST(DeriveEncode, StrongEnum) {
  Item item("#[kelp(rename_all = \"snake_case\")] enum Mood { HappyDay, #[kelp(rename = \"meh\")] SoSo }");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> out = encode(item);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(same_tokens(*out, kMoodImpl));
}

TEST(DeriveEncode, StrongEnumVariantStrings) {
  struct Case {
    const char* item;
    const char* arms;
  };
  const Case cases[] = {
      {"enum Mood { HappyDay, SoSo }", R"($Mood::$HappyDay => "HappyDay", $Mood::$SoSo => "SoSo",)"},
      {"enum K { r#type }", R"($K::$r#type => "r#type",)"},
      {"#[kelp(rename_all = \"snake_case\")] enum K { r#type }", R"($K::$r#type => "r_type",)"},
      {"#[kelp(rename_all = \"SCREAMING_SNAKE_CASE\")] enum K { JSONValue, #[kelp(rename = \"\")] E }",
       R"($K::$JSONValue => "JSON_VALUE", $K::$E => "",)"},
      {"#[kelp(rename_all = \"kebab-case\")] enum K { Straße, Ünïcödé }",
       "$K::$Straße => \"straße\", $K::$Ünïcödé => \"ünïcödé\","},
      {"enum K { #[kelp(rename = \"a\\\"b\\\\\")] Quote }", R"($K::$Quote => "a\"b\\",)"},
      // Fields on variants are not rejected here; the compiler rejects the match.
      {"#[kelp(type_name = \"k\", no_pg_array, default)] enum K<T> { A(T), B { x: i32 } }",
       R"($K::$A => "A", $K::$B => "B",)"},
      {"enum Empty {}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = encode(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_TRUE(same_tokens(first_match_arms(*out), c.arms));
  }
}

TEST(DeriveEncode, NamedStructEmitsNothing) {
  for (const char* text : {"struct S { a: i32, b: Vec<Option<String>> }", "struct S {}",
                           "#[kelp(type_name = \"s\", default)] struct S<T> { #[kelp(json, default)] a: T }"}) {
    SCOPED_TRACE(text);
    Item item(text);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = encode(item);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_TRUE(out->empty());
  }
}

struct ErrorCase {
  const char* item;
  const char* message;
  const char* covered;
};

TEST(DeriveEncode, Errors) {
  const ErrorCase cases[] = {
      {"#[derive(Debug)]\nstruct Pair(i32, i32);", "structs with zero or more than one unnamed field are not supported",
       "#[derive(Debug)]\nstruct Pair(i32, i32);"},
      {"struct Nothing();", "structs with zero or more than one unnamed field are not supported",
       "struct Nothing();"},
      {"/// A unit.\nstruct Unit;", "unit structs are not supported", "/// A unit.\nstruct Unit;"},
      {"#[repr(C)] union U { a: i32, b: f32 }", "unions are not supported", "#[repr(C)] union U { a: i32, b: f32 }"},
      // Container attributes come before the shape.
      {"#[kelp(bogus)] union U { a: i32 }", "unexpected attribute", "bogus"},
      {"#[kelp(transparent, transparent)] struct Unit;", "duplicate attribute", "#[kelp(transparent, transparent)]"},
      // The shape's check.
      {"#[kelp(transparent)] enum E { A }", "unexpected #[kelp(transparent)]", "#[kelp(transparent)] enum E { A }"},
      {"#[kelp(rename_all = \"lowercase\")] struct S(i32);", "unexpected #[kelp(rename_all = ..)]", "i32"},
      {"struct S(#[kelp(rename = \"x\")] i32);", "unexpected #[kelp(rename = ..)]", "#[kelp(rename = \"x\")] i32"},
      {"#[repr(i32)] #[kelp(rename_all = \"lowercase\")] enum E { A }", "unexpected #[kelp(rename_all = ..)]",
       "#[repr(i32)] #[kelp(rename_all = \"lowercase\")] enum E { A }"},
      {"#[repr(i32)] enum E { #[kelp(rename = \"a\")] A }", "unexpected #[kelp(rename = ..)]",
       "#[kelp(rename = \"a\")] A"},
      {"#[kelp(rename_all = \"lowercase\")] struct S { a: i32 }", "unexpected #[kelp(rename_all = ..)]",
       "#[kelp(rename_all = \"lowercase\")] struct S { a: i32 }"},
      {"struct S { #[kelp(rename = \"b\")] a: i32 }", "unexpected #[kelp(rename = ..)]", "#[kelp(rename = \"b\")] a: i32"},
      // A variant of a string-backed enum.
      {"enum E { A, #[kelp(foo = \"x\")] B }", "expected `,`", "="},
      {"enum E { A, #[kelp(rename = \"b\", rename = \"c\")] B }", "duplicate attribute", "\"c\""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = encode(item);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message, c.message);
    EXPECT_EQ(item.covered(out.error()), c.covered);
  }
}

}  // namespace
}  // namespace kelp
