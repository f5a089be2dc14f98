// The warning for an ignored key of a field or variant: its note with the nearest known key,
// where each derive emits it (once, at the key), and the item's lint attributes on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/derive_test_util.h"
#include "derives/derives.h"
#include "derives/unknown_keys.h"

namespace kelp {
namespace {

using testing::Item;
using testing::render;

TEST(UnknownKeyNote, NamesTheKeyAndTheNearestKnownOne) {
  struct Case {
    const char* key;
    bool single;
    bool on_variant;
    const char* note;
  } cases[] = {
      {"defualt", true, false, "unknown field key `defualt` is ignored; did you mean `default`?"},
      {"Default", true, false, "unknown field key `Default` is ignored; did you mean `default`?"},
      {"skp", true, false, "unknown field key `skp` is ignored; did you mean `skip`?"},
      {"flaten", true, false, "unknown field key `flaten` is ignored; did you mean `flatten`?"},
      {"tryfrom", true, false, "unknown field key `tryfrom` is ignored; did you mean `try_from`?"},
      {"renmae", true, true, "unknown variant key `renmae` is ignored; did you mean `rename`?"},
      {"nullable", true, false, "unknown field key `nullable` is ignored"},
      {"x", true, false, "unknown field key `x` is ignored"},
      {"transparent", true, false,
       "unknown field key `transparent` is ignored; `transparent` is a key of the struct or enum, not of its fields"},
      {"rename_all", true, true,
       "unknown variant key `rename_all` is ignored; `rename_all` is a key of the struct or enum, not of its variants"},
      {"serde::default", false, false, "unknown field key `serde::default` is ignored"},
  };
  for (const Case& c : cases) {
    UnknownChildKey key{c.key, kCallSite, c.single};
    EXPECT_EQ(unknown_key_note(key, c.on_variant), c.note) << c.key;
  }
  EXPECT_EQ(nearest_field_key(std::string(200, 'a')), "");
  EXPECT_EQ(nearest_field_key(""), "");
}

// The warning items of `out`: the span text of each use of the deprecated constant.
std::vector<std::string> warned_keys(const Item& item, const TokenStream& out) {
  std::vector<std::string> keys;
  for (const Token& t : out.tokens())
    if (t.is_ident("unknown_kelp_key") && t.span != kCallSite) keys.push_back(item.text_of(t.span));
  return keys;
}

TEST(UnknownKeyWarning, EachDeriveWarnsOnceAtEveryUnknownKey) {
  using Expander = Result<TokenStream> (*)(const syntax::DeriveInput&);
  struct Case {
    const char* item;
    Expander expand;
    std::vector<std::string> keys;
  } cases[] = {
      {"struct S { #[kelp(defualt)] a: i32, #[kelp(rename = \"b\", skp, a::b)] b: i32 }", expand_derive_from_row,
       {"defualt", "skp", "a"}},
      // Type runs Encode: still one warning per key.
      {"enum E { #[kelp(renmae)] A, #[kelp(x)] B }", expand_derive_type_encode_decode, {"renmae", "x"}},
      {"enum E { #[kelp(renmae)] A, B }", expand_derive_encode, {"renmae"}},
      {"enum E { #[kelp(renmae = \"a\")] A }", expand_derive_encode, {}},  // an error, not a warning
      // Where no key of a field or variant steers the output, none is warned about, so that an
      // item with several derives warns once.
      {"enum E { #[kelp(renmae)] A, B }", expand_derive_decode, {}},
      {"struct S { #[kelp(defualt)] a: i32 }", expand_derive_encode, {}},
      {"struct S { #[kelp(defualt)] a: i32 }", expand_derive_type_encode_decode, {}},
      {"#[kelp(transparent)] struct S(#[kelp(defualt)] i32);", expand_derive_type_encode_decode, {}},
      {"#[repr(i32)] enum E { #[kelp(skp)] A = 1 }", expand_derive_type_encode_decode, {}},
      // A tuple struct's FromRow reads no attributes at all.
      {"struct S(#[kelp(defualt)] i32);", expand_derive_from_row, {}},
  };
  for (const Case& c : cases) {
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<TokenStream> out = c.expand(item.input());
    if (!out) {
      EXPECT_TRUE(c.keys.empty()) << c.item << ": " << out.error().message;
      continue;
    }
    EXPECT_EQ(warned_keys(item, *out), c.keys) << c.item;
  }
}

TEST(UnknownKeyWarning, IsAppendedAfterTheImplsWithTheItemsLintAttributes) {
  Item plain("#[doc = \"d\"] #[allow(deprecated)] #[expect(dead_code)] #[deny(warnings)] struct S { a: i32 }");
  Item warned(
      "#[doc = \"d\"] #[allow(deprecated)] #[expect(dead_code)] #[deny(warnings)] struct S { #[kelp(defualt)] a: i32 }");
  ASSERT_TRUE(plain.ok() && warned.ok());
  Result<TokenStream> without = expand_derive_from_row(plain.input());
  Result<TokenStream> with = expand_derive_from_row(warned.input());
  ASSERT_TRUE(without.ok() && with.ok());
  ASSERT_GT(with->size(), without->size());
  TokenStream impl, warning;
  impl.append(with->tokens().begin(), with->tokens().begin() + without->size());
  warning.append(with->tokens().begin() + without->size(), with->tokens().end());
  EXPECT_EQ(render(impl), render(*without));
  EXPECT_EQ(render(warning),
            "$# $[ $allow $( $deprecated ) ] $# $[ $deny $( $warnings ) ] const _ : ( ) = { # [ deprecated ( note = "
            "\"unknown field key `defualt` is ignored; did you mean `default`?\" ) ] # [ allow ( "
            "non_upper_case_globals ) ] const unknown_kelp_key : ( ) = ( ) ; let _ = $unknown_kelp_key ; } ;");
}

}  // namespace
}  // namespace kelp
