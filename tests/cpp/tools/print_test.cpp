// The printer's output lexes back to the same tokens, spacing included.
#include <gtest/gtest.h>

#include <string>

#include "token_print.h"
#include "tokens/lexer.h"

namespace kelp {
namespace {

void expect_round_trip(std::string_view source, PunctSpacing spacing) {
  LexOptions options;
  options.spacing = spacing;
  Result<TokenStream> first = lex(source, options);
  ASSERT_TRUE(first.ok()) << source;
  std::string printed = print_tokens(*first);
  Result<TokenStream> again = lex(printed);  // printed text is read as rustc reads source
  ASSERT_TRUE(again.ok()) << printed;
  const TokenSpan a = first->tokens();
  const TokenSpan b = again->tokens();
  ASSERT_EQ(a.size(), b.size()) << printed;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].kind, b[i].kind) << i << " in " << printed;
    EXPECT_EQ(a[i].text, b[i].text) << i << " in " << printed;
    EXPECT_EQ(a[i].raw, b[i].raw) << i << " in " << printed;
    EXPECT_EQ(a[i].skip, b[i].skip) << i << " in " << printed;
    if (a[i].kind == TokenKind::Punct) {
      EXPECT_EQ(a[i].spacing, b[i].spacing) << i << " in " << printed;
    }
  }
}

TEST(Printer, GeneratedCodeRelexesToTheSameTokens) {
  const char* templates[] = {
      "#[automatically_derived] impl<'q, DB: ::kelp::Database,> ::kelp::encode::Encode<'q, DB> for Meters "
      "where f64: ::kelp::encode::Encode<'q, DB> { fn size_hint(&self) -> usize { <f64 as "
      "::kelp::encode::Encode<'q, DB>>::size_hint(&self.0) } }",
      "let id: i64 = __row.try_get::<::kelp::types::Json<_>, _>(\"id\").map(|x| x.0)?;",
      "::kelp::migrate::Migrator { migrations: ::std::borrow::Cow::Borrowed(&[]), ..::kelp::migrate::Migrator::DEFAULT }",
      "match e { ::kelp::Error::ColumnNotFound(_) => { Ok(Default::default()) }, e => Err(e) }",
      "x = -5i64; y = a >> b; z = &'a ::std::primitive::str; r#type; f(a)(b)[c]; 'outer: loop {}",
  };
  for (const char* t : templates) expect_round_trip(t, PunctSpacing::Template);
}

TEST(Printer, SourceSpacingIsKept) {
  expect_round_trip("a::b<'c>::d; x->y; p=>q; a , > b; #![inner] &&x || !y; m!{..=}", PunctSpacing::Source);
}

}  // namespace
}  // namespace kelp
