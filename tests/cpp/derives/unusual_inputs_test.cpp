// Valid but unusual items through the four derive entry operations: each expands to well-formed
// tokens or fails with one of the derives' own messages, never anything else.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "base/arena.h"
#include "tokens/lexer.h"
#include "support/token_structure.h"

namespace kelp {
namespace {

const std::set<std::string>& derive_messages() {
  static const std::set<std::string> m = {
      "structs with zero or more than one unnamed field are not supported",
      "unit structs are not supported",
      "unions are not supported",
      "enums are not supported",
      "unexpected #[kelp(transparent)]",
      "unexpected #[kelp(rename_all = ..)]",
      "unexpected #[kelp(rename = ..)]",
      "unexpected #[repr(..)]",
      "expected #[repr(..)]",
      "duplicate attribute",
      "unexpected attribute",
  };
  return m;
}

using testing::well_formed;

std::string repeated(const std::string& prefix, int n, const std::string& each) {
  std::string out = prefix;
  for (int i = 0; i < n; ++i) {
    std::string one = each;
    for (std::size_t p; (p = one.find('@')) != std::string::npos;) one.replace(p, 1, std::to_string(i));
    out += one;
  }
  return out;
}

std::vector<std::string> unusual_items() {
  return {
      "struct Empty {}",
      "struct Empty();",
      "enum Never {}",
      "#[repr(u8)] enum Never {}",
      repeated("struct Wide {", 400, " f@: Option<Vec<(i32, &'static str)>>,") + " }",
      repeated("struct WideTuple(", 400, " i64,") + ");",
      repeated("#[repr(i64)] enum Many {", 500, " V@ = @ * 2 + 1,") + " }",
      repeated("#[kelp(rename_all = \"kebab-case\")] enum ManyStrings {", 500, " VariantNumber@,") + " }",
      "struct r#struct { r#type: i32, r#fn: r#loop }",
      "#[kelp(transparent)] struct r#Raw(r#u8);",
      "#[repr(i32)] enum r#enum { r#match = 1, r#in = -1 }",
      "struct Größe { länge: f64, 名前: String, ñ: i32 }",
      "#[kelp(rename_all = \"SCREAMING_SNAKE_CASE\")] enum Ünïcödé { Ärger, Σίσυφος }",
      "#[doc = \"outer\"] #[cfg_attr(all(), derive(Debug))] #[serde(rename(serialize = \"a\", deserialize = \"b\"))]"
      " #[kelp(rename_all = \"camelCase\")] struct Nested { #[other(a(b(c(d))), e = [1, 2])] #[kelp()] x: i32 }",
      "#[repr(C, align(8))] #[repr(packed(2))] enum Reprs { A = { const X: i32 = 3; X * 2 }, B = (1 << 3) | 4, "
      "C = if true { 7 } else { 8 }, D = [1, 2, 3][1], E = i32::MAX - \"abc\".len() as i32 }",
      "enum WithFields { Unit, Tuple(i32, String), Struct { a: i32 } = 5 }",
      "pub(crate) struct Generic<'a, 'b: 'a, T: ?Sized + 'a, const N: usize = 4> where T: Clone, [u8; N]: Default,"
      " for<'x> &'x T: Copy { a: &'a T, b: &'b [u8; N] }",
      "struct Fns { f: fn(i32) -> i32, g: Box<dyn Fn(&str) -> bool + Send>, h: impl Copy, i: [u8; 3 + 1] }",
      "union U { a: u32, b: f32 }",
      "struct Unit;",
      "#[kelp(transparent)] enum E { A }",
      "#[kelp(default, default)] struct S { a: i32 }",
  };
}

TEST(DeriveUnusualInputs, ExpandOrFailWithADeriveMessage) {
  for (const std::string& text : unusual_items()) {
    SCOPED_TRACE(text.substr(0, 120));
    Result<TokenStream> lexed = lex(text);
    ASSERT_TRUE(lexed.ok()) << lexed.error().message;
    for (MacroId id : {MacroId::Encode, MacroId::Decode, MacroId::Type, MacroId::FromRow}) {
      Result<TokenStream> out = expand_macro(id, *lexed, nullptr);
      if (out.ok()) {
        EXPECT_TRUE(well_formed(out->tokens().data(), out->tokens().data() + out->size()));
      } else {
        EXPECT_TRUE(derive_messages().count(out.error().message)) << out.error().message;
        EXPECT_FALSE(out.error().plain);
      }
    }
    clear_text_arena();
  }
}

TEST(DeriveUnusualInputs, LargeItemsExpandInFull) {
  // Token texts view the source: keep it alive.
  const std::string wide_text = repeated("struct Wide {", 400, " f@: i64,") + " }";
  const std::string many_text = repeated("#[repr(i64)] enum Many {", 500, " V@ = @,") + " }";
  Result<TokenStream> wide = lex(wide_text);
  ASSERT_TRUE(wide.ok());
  Result<TokenStream> out = expand_macro(MacroId::FromRow, *wide, nullptr);
  ASSERT_TRUE(out.ok()) << out.error().message;
  std::size_t reads = 0;
  for (const Token& t : out->tokens()) reads += t.is_ident("try_get");
  EXPECT_EQ(reads, 400u);

  Result<TokenStream> many = lex(many_text);
  ASSERT_TRUE(many.ok());
  out = expand_macro(MacroId::Type, *many, nullptr);
  ASSERT_TRUE(out.ok()) << out.error().message;
  std::size_t oks = 0;
  for (const Token& t : out->tokens()) oks += t.is_ident("Ok");
  EXPECT_EQ(oks, 500u);  // one arm per variant in Decode
  clear_text_arena();
}

}  // namespace
}  // namespace kelp
