// Fixed names of the generated code that the item also uses are renamed with the first free
// number, only then, and only in the generated tokens; lint attributes appear only for the
// inputs that need them.
#include <gtest/gtest.h>

#include <string>

#include "support/derive_test_util.h"
#include "derives/derives.h"

namespace kelp {
namespace {

using testing::Item;

// The generated tokens (call-site span) without delimiters, a space after each but joint punctuation.
std::string generated_text(const TokenStream& out) {
  std::string text;
  for (const Token& t : out.tokens()) {
    if (t.span != kCallSite || t.kind == TokenKind::Group || t.kind == TokenKind::GroupEnd) continue;
    text += t.text;
    text += t.kind == TokenKind::Punct && t.spacing == Spacing::Joint ? "" : " ";
  }
  return text;
}

TEST(DeriveFixedNames, RenamedOnlyWhenTheItemUsesThem) {
  using Expander = Result<TokenStream> (*)(const syntax::DeriveInput&);
  struct Case {
    Expander expand;
    const char* item;
    const char* present;  // in the generated tokens
    const char* absent;
  };
  const Case cases[] = {
      {expand_derive_encode, "struct Arg<'q>(&'q str);", "'q1 ", "'q "},
      {expand_derive_encode, "struct Arg<'q, 'q1>(&'q &'q1 str);", "'q2 ", "'q1 "},
      {expand_derive_decode, "struct Name<'r>(&'r str);", "'r1 ", "'r "},
      {expand_derive_decode, "struct W<DB>(DB);", "DB1 ", "DB "},
      {expand_derive_decode, "struct value(i64);", "fn decode value1 :", " value "},
      {expand_derive_type_encode_decode, "#[kelp(transparent)] struct ty(i64);", "compatible ty1 :", " ty "},
      {expand_derive_encode, "#[repr(i32)] enum E { A = value }", "let value1 =", "value "},
      {expand_derive_from_row, "struct S { f: Box<dyn for<'a> Fn(&'a str)> }", "'a1 ", "'a "},
      {expand_derive_from_row, "struct S<'a> { f: &'a str, g: Vec<R> }", "R1 ", "'a1 "},
      {expand_derive_from_row, "struct S { __row: i64 }", "__row1 . try_get", "__row "},
      {expand_derive_from_row, "#[kelp(default)] struct S { __default: i64 }", "let __default1 =", "__default "},
      {expand_derive_from_row, "struct row(i64);", "from_row row1 :", " row "},
      // A `try_from` type names `R`; the predicates copy it with the literal's span.
      {expand_derive_from_row, "struct S { #[kelp(try_from = \"R\")] a: i64 }", "R1 : :: kelp :: Row", "R :"},
      // Near misses change nothing.
      {expand_derive_encode, "struct N<'q2, DBX>(&'q2 DBX);", "'q ", "'q1 "},
      {expand_derive_from_row, "struct S { rows: i64, r: i64, row_: i64 }", "__row . try_get", "__row1 "},
      // Attributes are not the item's names.
      {expand_derive_from_row, "#[doc = \"R\"] #[kelp(rename_all = \"snake_case\")] struct S { #[other(R, __row)] a: i64 }",
       "R :", "R1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = c.expand(item.input());
    ASSERT_TRUE(out.ok()) << out.error().message;
    std::string text = generated_text(*out);
    EXPECT_NE(text.find(c.present), std::string::npos) << text;
    EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
  }
}

TEST(DeriveFixedNames, LintAttributesOnlyWhereNeeded) {
  using Expander = Result<TokenStream> (*)(const syntax::DeriveInput&);
  struct Case {
    Expander expand;
    const char* item;
    int allow_deprecated;  // impls carrying `#[allow(deprecated)]`
    bool allow_non_snake_case;
  };
  const Case cases[] = {
      {expand_derive_type_encode_decode, "#[deprecated] #[repr(i32)] enum Old { A = 1 }", 3, false},
      {expand_derive_type_encode_decode, "enum Mood { #[deprecated(note = \"x\")] Sad }", 1, false},
      {expand_derive_from_row, "struct S { #[deprecated] a: i64 }", 1, false},
      {expand_derive_from_row, "struct S { userID: i64 }", 0, true},
      {expand_derive_from_row, "struct S { a__b: i64 }", 0, true},
      {expand_derive_from_row, "struct S { Ärger: i64 }", 0, true},
      {expand_derive_from_row, "struct S { _private: i64, trailing_: i64, r#type: i64, größe: i64 }", 0, false},
      {expand_derive_from_row, "#[allow(deprecated)] struct S(i64);", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = c.expand(item.input());
    ASSERT_TRUE(out.ok()) << out.error().message;
    std::string text = generated_text(*out);
    int deprecated = 0;
    for (std::size_t at = 0; (at = text.find("allow deprecated", at)) != std::string::npos; ++at) ++deprecated;
    EXPECT_EQ(deprecated, c.allow_deprecated) << text;
    EXPECT_EQ(text.find("allow non_snake_case") != std::string::npos, c.allow_non_snake_case) << text;
  }
}

}  // namespace
}  // namespace kelp
