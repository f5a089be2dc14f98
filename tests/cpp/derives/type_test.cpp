// `#[derive(Type)]`: the Encode, Decode and Type impls joined in that order, the Type impl of
// each shape, and the errors (always those of the Encode step first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/derive_test_util.h"
#include "derives/derives.h"

namespace kelp {
namespace {

using testing::Item;
using testing::render;
using testing::same_tokens;

// The traits of the impls in `out`, in order: the path after `impl<...>` up to its `<`.
std::vector<std::string> impl_traits(const TokenStream& out) {
  std::vector<std::string> traits;
  const auto& t = out.tokens();
  for (std::size_t i = 0; i < t.size(); i += t[i].skip) {
    if (!t[i].is_ident("impl")) continue;
    std::size_t j = i + 1;
    int depth = 0;
    // Skip the impl generics.
    for (; j < t.size(); ++j) {
      if (t[j].is_punct('<')) ++depth;
      if (t[j].is_punct('>') && --depth == 0) break;
    }
    std::string path;
    for (++j; j < t.size() && !t[j].is_punct('<'); ++j)
      if (t[j].kind == TokenKind::Ident) path += (path.empty() ? "" : "::") + std::string(t[j].text);
    traits.push_back(path);
  }
  return traits;
}

// The Type impl of `#[derive(Type)]`: what follows the Encode and Decode impls, which are
// exactly those of the two derives alone.
Result<TokenStream> expand_derive_type(const syntax::DeriveInput& input) {
  KELP_TRY(all, expand_derive_type_encode_decode(input));
  KELP_TRY(encode, expand_derive_encode(input));
  KELP_TRY(decode, expand_derive_decode(input));
  std::size_t skip = encode.size() + decode.size();
  EXPECT_GE(all.size(), skip);
  TokenStream prefix;
  prefix.append(all.tokens().begin(), all.tokens().begin() + skip);
  encode.append(decode);
  EXPECT_EQ(render(prefix), render(encode));
  TokenStream type;
  type.append(all.tokens().begin() + skip, all.tokens().end());
  return type;
}

constexpr const char* kMetersType = R"(
  #[automatically_derived]
  impl<DB: ::kelp::Database> ::kelp::Type<DB> for $Meters where $f64: ::kelp::Type<DB> {
    fn type_info() -> DB::TypeInfo {
      <$f64 as ::kelp::Type<DB>>::type_info()
    }
    fn compatible(ty: &DB::TypeInfo) -> ::std::primitive::bool {
      <$f64 as ::kelp::Type<DB>>::compatible(ty)
    }
  })";

TEST(DeriveType, TransparentWrapperWithFlag) {
  Item item("#[kelp(transparent)] struct Meters(f64);");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> all = expand_derive_type_encode_decode(item.input());
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_EQ(impl_traits(*all),
            (std::vector<std::string>{"kelp::encode::Encode", "kelp::decode::Decode", "kelp::Type"}));
  // Exactly the three expanders' outputs, joined.
  TokenStream joined = *expand_derive_encode(item.input());
  joined.append(*expand_derive_decode(item.input()));
  TokenStream type = *expand_derive_type(item.input());
  EXPECT_TRUE(same_tokens(type, kMetersType));
  joined.append(type);
  EXPECT_EQ(render(*all), render(joined));
}

TEST(DeriveType, TransparentWrapperWithoutFlag) {
  Item item("struct Meters(f64);");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> all = expand_derive_type_encode_decode(item.input());
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_EQ(impl_traits(*all), (std::vector<std::string>{"kelp::encode::Encode", "kelp::decode::Decode"}));
  EXPECT_TRUE(expand_derive_type(item.input())->empty());
}

TEST(DeriveType, TransparentGenerics) {
  Item item("#[kelp(transparent)] struct Id<'a, T>(&'a T);");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> type = expand_derive_type(item.input());
  ASSERT_TRUE(type.ok()) << type.error().message;
  EXPECT_TRUE(same_tokens(*type, R"(
    #[automatically_derived]
    impl<$'a $, DB: ::kelp::Database, $T> ::kelp::Type<DB> for $Id <$'a $, $T>
    where $& $'a $T: ::kelp::Type<DB> {
      fn type_info() -> DB::TypeInfo {
        <$& $'a $T as ::kelp::Type<DB>>::type_info()
      }
      fn compatible(ty: &DB::TypeInfo) -> ::std::primitive::bool {
        <$& $'a $T as ::kelp::Type<DB>>::compatible(ty)
      }
    })"));
}

TEST(DeriveType, WeakEnum) {
  Item item("#[repr(i32)] enum Status { Active = 1, Inactive = 2 }");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> all = expand_derive_type_encode_decode(item.input());
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_EQ(impl_traits(*all),
            (std::vector<std::string>{"kelp::encode::Encode", "kelp::decode::Decode", "kelp::Type"}));
  EXPECT_TRUE(same_tokens(*expand_derive_type(item.input()), R"(
    #[automatically_derived]
    impl<DB: ::kelp::Database> ::kelp::Type<DB> for $Status where $i32: ::kelp::Type<DB>, {
      fn type_info() -> DB::TypeInfo {
        <$i32 as ::kelp::Type<DB>>::type_info()
      }
      fn compatible(ty: &DB::TypeInfo) -> bool {
        <$i32 as ::kelp::Type<DB>>::compatible(ty)
      }
    })"));
}

TEST(DeriveType, StrongEnumIsEncodeOnly) {
  std::string plain;
  for (const char* text : {"enum Mood { HappyDay, SoSo }", "#[kelp(type_name = \"mood\")] enum Mood { HappyDay, SoSo }",
                           "#[kelp(no_pg_array)] enum Mood { HappyDay, SoSo }"}) {
    SCOPED_TRACE(text);
    Item item(text);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> all = expand_derive_type_encode_decode(item.input());
    ASSERT_TRUE(all.ok()) << all.error().message;
    EXPECT_EQ(impl_traits(*all), std::vector<std::string>{"kelp::encode::Encode"});
    // The settings change nothing in the output.
    if (plain.empty()) plain = render(*all);
    EXPECT_EQ(render(*all), plain);
  }
}

TEST(DeriveType, NamedStructEmitsNothing) {
  Item item("#[kelp(type_name = \"s\")] struct S { a: i32 }");
  ASSERT_TRUE(item.ok());
  Result<TokenStream> all = expand_derive_type_encode_decode(item.input());
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_TRUE(all->empty());
}

TEST(DeriveType, Errors) {
  struct Case {
    const char* item;
    const char* message;
    const char* covered;
  };
  const Case cases[] = {
      {"union U { a: i32 }", "unions are not supported", "union U { a: i32 }"},
      {"struct Pair(i32, i32);", "structs with zero or more than one unnamed field are not supported",
       "struct Pair(i32, i32);"},
      {"struct Unit;", "unit structs are not supported", "struct Unit;"},
      {"#[kelp(transparent)] enum E { A }", "unexpected #[kelp(transparent)]", "#[kelp(transparent)] enum E { A }"},
      {"#[kelp(rename_all = \"camelCase\")] #[kelp(transparent)] struct S(i32);",
       "unexpected #[kelp(rename_all = ..)]", "i32"},
      {"enum E { #[kelp(rename = 1)] A }", "expected string literal", "1"},
      {"#[repr(u8)] enum E { #[kelp(rename = \"a\")] A }", "unexpected #[kelp(rename = ..)]",
       "#[kelp(rename = \"a\")] A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = expand_derive_type_encode_decode(item.input());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message, c.message);
    EXPECT_EQ(item.covered(out.error()), c.covered);
  }
}

}  // namespace
}  // namespace kelp
