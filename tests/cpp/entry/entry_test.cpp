// The entry operations: the two compile-error forms and the input rules of `migrate!`.
#include <gtest/gtest.h>

#include <string>

#include "entry/entry.h"
#include "source_map.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"

namespace kelp {
namespace {

struct Expected {
  TokenKind kind;
  std::string_view text;
  Spacing spacing = Spacing::Alone;
};

TEST(CompileErrorForm, MacroErrorAtItsSpans) {
  TokenStream out = compile_error_tokens(Error::spanning(4, 9, "bad \"thing\""));
  const TokenSpan ts = out.tokens();
  const Expected prefix[] = {
      {TokenKind::Punct, ":", Spacing::Joint}, {TokenKind::Punct, ":"}, {TokenKind::Ident, "core"},
      {TokenKind::Punct, ":", Spacing::Joint}, {TokenKind::Punct, ":"}, {TokenKind::Ident, "compile_error"},
      {TokenKind::Punct, "!"},
  };
  ASSERT_EQ(ts.size(), 10u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(ts[i].kind, prefix[i].kind) << i;
    EXPECT_EQ(ts[i].text, prefix[i].text) << i;
    if (ts[i].kind == TokenKind::Punct) {
      EXPECT_EQ(ts[i].spacing, prefix[i].spacing) << i;
    }
    EXPECT_EQ(ts[i].span, 4u) << i;
  }
  EXPECT_TRUE(ts[7].is_group(Delimiter::Brace));
  EXPECT_EQ(ts[7].span, 9u);
  EXPECT_EQ(ts[8].kind, TokenKind::Literal);
  EXPECT_EQ(ts[8].span, 9u);
  EXPECT_EQ(string_literal_value(ts[8].text), "bad \"thing\"");
}

TEST(CompileErrorForm, PlainErrorAtTheCallSite) {
  TokenStream out = compile_error_tokens(Error::plain_error("no database"));
  const TokenSpan ts = out.tokens();
  ASSERT_EQ(ts.size(), 10u);
  EXPECT_EQ(ts[2].text, "std");
  EXPECT_TRUE(ts[7].is_group(Delimiter::Parenthesis));
  EXPECT_EQ(string_literal_value(ts[8].text), "no database");
  for (const Token& t : ts) EXPECT_EQ(t.span, kCallSite);
}

// Runs `migrate!` on `source`; returns the error, which every case here ends in.
Error migrate_error(std::string_view source, SourceMap& map) {
  LexOptions options;
  options.map = &map;
  Result<TokenStream> input = lex(source, options);
  EXPECT_TRUE(input.ok());
  Result<TokenStream> out = expand_macro(MacroId::Migrate, *input, nullptr);
  EXPECT_FALSE(out.ok());
  return out.ok() ? Error{} : out.error();
}

TEST(MigrateInput, MessagesAndAnchors) {
  struct Case {
    std::string_view source;
    std::string_view message;
    std::string_view points_at;  // empty: the call site
  };
  const Case cases[] = {
      {"", "unexpected end of input, expected string literal", ""},
      {"b\"dir\"", "expected string literal", "b\"dir\""},
      {"42", "expected string literal", "42"},
      {"migrations", "expected string literal", "migrations"},
      {"\"./a\" \"./b\"", "unexpected token", "\"./b\""},
      // A raw string is accepted: the error comes from resolving the path.
      {"r#\"dir\"#", "paths relative to the current file's directory are not currently supported", "r#\"dir\"#"},
      {"\"/abs/dir\"", "absolute paths will only work on the current machine", "\"/abs/dir\""},
  };
  for (const Case& c : cases) {
    SourceMap map;
    Error e = migrate_error(c.source, map);
    EXPECT_EQ(e.message, c.message) << c.source;
    EXPECT_FALSE(e.plain) << c.source;
    if (c.points_at.empty()) {
      EXPECT_EQ(e.start, kCallSite) << c.source;
    } else {
      SourceRange r = map.range(e.start, static_cast<std::uint32_t>(c.source.size()));
      EXPECT_EQ(c.source.substr(r.begin, r.end - r.begin), c.points_at) << c.source;
    }
  }
}

TEST(MigrateInput, InvisibleGroupIsSeenThrough) {
  TokenStream input;
  std::size_t g = input.open_group(Delimiter::None, 1);
  input.push_literal("\"x\"", 2);
  input.close_group(g);
  Result<TokenStream> out = expand_macro(MacroId::Migrate, input, nullptr);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().message, "paths relative to the current file's directory are not currently supported");
  EXPECT_EQ(out.error().start, 2u);
}

TEST(Entry, DeeplyNestedInputIsAnErrorNotACrash) {
  TokenStream input;
  std::vector<std::size_t> open;
  for (int i = 0; i < 10000; ++i) open.push_back(input.open_group(Delimiter::Parenthesis, 1));
  while (!open.empty()) {
    input.close_group(open.back());
    open.pop_back();
  }
  for (std::uint32_t id = 0; id < kMacroCount; ++id) {
    TokenStream out = run_macro(static_cast<MacroId>(id), input, id == 6 ? &input : nullptr);
    EXPECT_FALSE(out.empty());
  }
}

}  // namespace
}  // namespace kelp
