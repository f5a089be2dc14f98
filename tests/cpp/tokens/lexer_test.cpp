// Lexer: token shapes, spacing in both modes, doc comments, spans, errors, deep input.
#include "source_map.h"
#include "tokens/lexer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/arena.h"
#include "unicode/xid.h"

namespace kelp {
namespace {

// Compact rendering of a stream: idents by name (raw as r#name), literals by source text,
// puncts by char with `J` appended when joint, groups by their delimiters (none as « »).
std::string describe(const TokenStream& ts) {
  std::string out;
  for (const Token& t : ts.tokens()) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) out += "r#";
        out += t.text;
        break;
      case TokenKind::Literal: out += t.text; break;
      case TokenKind::Punct:
        out += t.text;
        if (t.spacing == Spacing::Joint) out += 'J';
        break;
      case TokenKind::Group:
      case TokenKind::GroupEnd: {
        static constexpr const char* kOpen[] = {"(", "{", "[", "\xC2\xAB"};
        static constexpr const char* kClose[] = {")", "}", "]", "\xC2\xBB"};
        out += (t.kind == TokenKind::Group ? kOpen : kClose)[static_cast<int>(t.delimiter)];
        break;
      }
    }
  }
  return out;
}

std::string lexed(std::string_view src, PunctSpacing spacing = PunctSpacing::Source) {
  LexOptions o;
  o.spacing = spacing;
  auto r = lex(src, o);
  if (!r.ok()) return "error: " + r.error().message;
  return describe(*r);
}

struct Case {
  const char* source;
  const char* expected;
};

TEST(Lexer, TokenShapes) {
  const Case cases[] = {
      {"", ""},
      {"  \t\n\r\v\f ", ""},
      {"foo _ _x x1 Self", "foo _ _x x1 Self"},
      {"r#type r#match r#foo", "r#type r#match r#foo"},
      {"café ñ 変数 x\xCC\x81", "café ñ 変数 x\xCC\x81"},  // XID start/continue, combining mark
      {"a\xC2\x85" "b\xE2\x80\xA8" "c", "a b c"},              // NEL and LINE SEPARATOR are whitespace
      {"'a 'static '_ 'r#fn", "'J a 'J static 'J _ 'J r#fn"},
      {"&'a T", "& 'J a T"},
      {"'a' '\\'' '\\n' '\\u{1F600}' '\xF0\x9F\x98\x80' 'a'x", "'a' '\\'' '\\n' '\\u{1F600}' '\xF0\x9F\x98\x80' 'a'x"},
      {"b'x' b'\\xFF' b\"ab\\x00\" br#\"a\"b\"# br\"\"", "b'x' b'\\xFF' b\"ab\\x00\" br#\"a\"b\"# br\"\""},
      {"c\"abc\" cr\"x\" cr##\"a\"#b\"##", "c\"abc\" cr\"x\" cr##\"a\"#b\"##"},
      {"\"\" \"a\\\"b\" \"\\\\\" \"x\"suffix", "\"\" \"a\\\"b\" \"\\\\\" \"x\"suffix"},
      {"r\"a\\b\" r#\"a\"b\"# r###\"x\"##\"###", "r\"a\\b\" r#\"a\"b\"# r###\"x\"##\"###"},
      {"r#\"x\"##", "r#\"x\"# #"},  // extra closing hashes are punctuation
      {"0 1 123_456 0x1F_u8 0o17 0b1010_1010 1u8 1i128 0xffu32", "0 1 123_456 0x1F_u8 0o17 0b1010_1010 1u8 1i128 0xffu32"},
      {"1.0 1.0f32 1e10 1E+5 2.5e-3 1_000.000_1 1f64 0.5", "1.0 1.0f32 1e10 1E+5 2.5e-3 1_000.000_1 1f64 0.5"},
      {"1.", "1."},
      {"1..2", "1 .J . 2"},
      {"1...2 1..=2", "1 .J .J . 2 1 .J .J = 2"},
      {"x.0.1", "x . 0.1"},  // rustc lexes `0.1` as one float; the parser splits it
      {"1.foo() 1.e5", "1 . foo ( ) 1 . e5"},
      {"0e5 0.e", "0e5 0 . e"},
      {"-1 - 2", "- 1 - 2"},
      {"a::b", "a :J : b"},
      {"x+=1; y->z", "x +J = 1 ; y -J > z"},
      {"a ,> b", "a ,J > b"},
      {"#[x]", "# [ x ]"},
      {"$x ?", "$ x ?"},
      {"+/* c */+ +// c\n+", "+ + + +"},
      {"(a) [b] {c} ([{}])", "( a ) [ b ] { c } ( [ { } ] )"},
      {"/* a /* nested */ b */ x", "x"},
      {"/**/ /***/ //// not doc\n/*** not doc */ x", "x"},
      {"//", ""},
      {"/*! */", "# ! [ doc = r\" \" ]"},
      // A first line starting with `#!` is a shebang unless an inner attribute follows.
      {"#!/bin/sh\nx", "x"},
      {"#!", ""},
      {"#![allow(x)]", "#J ! [ allow ( x ) ]"},
      {"#! /* c */ [x]", "#J ! [ x ]"},
      {"#!///d\n[x]", "[ x ]"},
  };
  for (const Case& c : cases) EXPECT_EQ(lexed(c.source), c.expected) << "source: " << c.source;
}

TEST(Lexer, DocCommentsBecomeAttributes) {
  const Case cases[] = {
      {"/// x", "# [ doc = r\" x\" ]"},
      {"///", "# [ doc = r\"\" ]"},
      {"//! inner", "# ! [ doc = r\" inner\" ]"},
      {"/** block */", "# [ doc = r\" block \" ]"},
      {"/*! inner block */", "# ! [ doc = r\" inner block \" ]"},
      {"/** a /* nested */ b */", "# [ doc = r\" a /* nested */ b \" ]"},
      {"/// say \"hi\"", "# [ doc = r#\" say \"hi\"\"# ]"},
      {"/// \"## x", "# [ doc = r###\" \"## x\"### ]"},
      {"/// crlf\r\nx", "# [ doc = r\" crlf\" ] x"},
      {"/** a\r\n b */", "# [ doc = r\" a\n b \" ]"},
      {"///x\n///y", "# [ doc = r\"x\" ] # [ doc = r\"y\" ]"},
      {"+/// x", "+ # [ doc = r\" x\" ]"},
  };
  for (const Case& c : cases) EXPECT_EQ(lexed(c.source), c.expected) << "source: " << c.source;
}

TEST(Lexer, DocCommentTokensShareTheCommentSpan) {
  SourceMap map;
  LexOptions o;
  o.map = &map;
  std::string src = "  //! hi\n";
  auto r = lex(src, o);
  ASSERT_TRUE(r.ok());
  const auto& t = r->tokens();
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[2].skip, 5u);
  for (const Token& tok : t) {
    SourceRange range = map.range(tok.span, static_cast<std::uint32_t>(src.size()));
    EXPECT_EQ(range.begin, 2u);
    EXPECT_EQ(range.end, 8u);
    EXPECT_EQ(tok.spacing, Spacing::Alone);
  }
  EXPECT_EQ(map.range(t[2].span_open, 9).begin, 2u);
}

TEST(Lexer, SourceSpacingFollowsAdjacentPunctuation) {
  const Case cases[] = {
      {"::<>", ":J :J <J >"},
      {"a&&b", "a &J & b"},
      {"..=", ".J .J ="},
      {"=>", "=J >"},
      {"+ +", "+ +"},
      {"(+)", "( + )"},
      {"+'a", "+ 'J a"},
      {"x #!", "x #J !"},
      {",;", ",J ;"},
      {"->>", "-J >J >"},
      {"x/ /y", "x / / y"},
  };
  for (const Case& c : cases) EXPECT_EQ(lexed(c.source), c.expected) << "source: " << c.source;
}

TEST(Lexer, TemplateSpacingGluesOnlyOperators) {
  const Case cases[] = {
      {"::kelp::Type<DB>", ":J : kelp :J : Type < DB >"},
      {"Vec<Vec<u8>>", "Vec < Vec < u8 >J >"},
      {"a,>b", "a , > b"},
      {"&'q str", "& 'J q str"},
      {"-> => .. ... ..= == != <= >=", "-J > =J > .J . .J .J . .J .J = =J = !J = <J = >J ="},
      {"<<= >>= && || += -= *= /= %= ^= &= |= <-", "<J <J = >J >J = &J & |J | +J = -J = *J = /J = %J = ^J = &J = |J = <J -"},
      {"::<", ":J : <"},
      {"===", "=J = ="},
      {"&&=", "&J & ="},
      {":::", ":J : :"},
      {"....", ".J .J . ."},
      {": :", ": :"},
      {"#[automatically_derived]", "# [ automatically_derived ]"},
      {"x #![a]", "x # ! [ a ]"},
      {"x: &'a mut T,", "x : & 'J a mut T ,"},
  };
  for (const Case& c : cases) EXPECT_EQ(lexed(c.source, PunctSpacing::Template), c.expected) << "source: " << c.source;
}

struct ErrorCase {
  const char* source;
  const char* message;
  std::uint32_t begin;
  std::uint32_t end;
};

TEST(Lexer, MalformedTextGivesPositionedErrors) {
  const ErrorCase cases[] = {
      {"a /* b", "unterminated block comment", 2, 6},
      {"/** b /* c */", "unterminated block doc-comment", 0, 13},
      {"x \"abc", "unterminated double quote string", 2, 6},
      {"b\"abc", "unterminated double quote byte string", 0, 5},
      {"c\"abc", "unterminated C string", 0, 5},
      {"r#\"abc\"", "unterminated raw string", 0, 7},
      {"r#", "unterminated raw string", 0, 2},
      {"r#1", "found invalid character; only `#` is allowed in raw string delimitation: 1", 2, 3},
      {"'", "unterminated character literal", 0, 1},
      {"'\\'", "unterminated character literal", 0, 3},
      {"b'", "unterminated byte constant", 0, 2},
      {"(a]", "mismatched closing delimiter: `]`", 2, 3},
      {"a)", "unexpected closing delimiter: `)`", 1, 2},
      {"{ (a)", "unclosed delimiter: `{`", 0, 1},
      {"x \\ y", "unknown start of token: \\", 2, 3},
      {"`", "unknown start of token: `", 0, 1},
      {"\xE2\x82\xAC", "unknown start of token: \\u{20ac}", 0, 3},
      {"\xF0\x9F\x98\x80", "unknown start of token: \\u{1f600}", 0, 4},
      {"x\xFFy", "invalid UTF-8 in source text", 1, 2},
      {"r#_", "`_` cannot be a raw identifier", 0, 3},
      {"r#self", "`self` cannot be a raw identifier", 0, 6},
      {"r#crate r#super", "`crate` cannot be a raw identifier", 0, 7},
      {"r#Self", "`Self` cannot be a raw identifier", 0, 6},
      {"'r#self", "`self` cannot be a raw lifetime", 0, 7},
      {"'1a", "lifetimes cannot start with a number", 0, 3},
      {"foo\"x\"", "prefix `foo` is unknown", 0, 3},
      {"k#x", "prefix `k` is unknown", 0, 1},
      {"rb\"x\"", "prefix `rb` is unknown", 0, 2},
      {"0x", "no valid digits found for number", 0, 2},
      {"0b_u8", "no valid digits found for number", 0, 5},
      {"1e", "expected at least one digit in exponent", 0, 2},
      {"1.5e+", "expected at least one digit in exponent", 0, 5},
      {"0x1.5", "hexadecimal float literal is not supported", 0, 5},
      {"0b1e5", "binary float literal is not supported", 0, 5},
      {"''", "empty character literal", 0, 2},
      {"'ab'", "character literal may only contain one codepoint", 1, 3},
      {"'''", "character constant must be escaped: `'`", 1, 2},
      {"b'\xC3\xA9'", "non-ASCII character in byte literal", 2, 4},
      {"b\"\xC3\xA9\"", "non-ASCII character in byte string literal", 2, 4},
      {"br\"\xC3\xA9\"", "non-ASCII character in raw byte string literal", 3, 5},
      {"\"\\q\"", "unknown character escape: `q`", 1, 3},
      {"\"\\x80\"", "out of range hex escape: must be a character in the range [\\x00-\\x7f]", 1, 5},
      {"\"\\u{D800}\"", "invalid unicode character escape: unicode escape must not be a surrogate", 1, 9},
      {"\"a\rb\"", "bare CR not allowed in string, use `\\r` instead", 2, 3},
      {"r\"a\rb\"", "bare CR not allowed in raw string", 3, 4},
      {"c\"a\\0\"", "null characters in C string literals are not supported", 3, 5},
      {"b\"\\u{41}\"", "unicode escape in byte string", 2, 8},
      {"/// a\rb", "bare CR not allowed in doc-comment", 5, 6},
      {"0b102", "invalid digit for a base 2 literal", 4, 5},
      {"0o78", "invalid digit for a base 8 literal", 3, 4},
      {"\"a\"_", "underscore literal suffix is not allowed", 3, 4},
  };
  for (const ErrorCase& c : cases) {
    SourceMap map;
    LexOptions o;
    o.map = &map;
    std::string_view src = c.source;
    auto r = lex(src, o);
    ASSERT_FALSE(r.ok()) << "source: " << c.source;
    EXPECT_EQ(r.error().message, c.message) << "source: " << c.source;
    SourceRange range = map.range(r.error().start, static_cast<std::uint32_t>(src.size()));
    EXPECT_EQ(range.begin, c.begin) << "source: " << c.source;
    EXPECT_EQ(range.end, c.end) << "source: " << c.source;
  }
  // NUL and other control characters are unknown tokens, not the end of the text.
  auto nul = lex(std::string_view("a\0b", 3));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().message, "unknown start of token: \\u{0}");
}

TEST(Lexer, ErrorsWithoutMapUseTheFixedSpan) {
  LexOptions o;
  o.fixed_span = 42;
  auto r = lex("(a", o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().start, 42u);
  EXPECT_EQ(r.error().end, 42u);
  auto ok = lex("(a) 'b", o);
  ASSERT_TRUE(ok.ok());
  for (const Token& t : ok->tokens()) {
    EXPECT_EQ(t.span, 42u);
    if (t.kind == TokenKind::Group) {
      EXPECT_EQ(t.span_open, 42u);
    }
  }
}

TEST(Lexer, SpansCoverTokensGroupsAndDelimiters) {
  SourceMap map;
  LexOptions o;
  o.map = &map;
  std::string src = "f(x, 'a) r#y";
  auto r = lex(src, o);
  ASSERT_TRUE(r.ok());
  const auto& t = r->tokens();
  ASSERT_EQ(t.size(), 8u);
  auto range = [&](SpanId id) {
    SourceRange s = map.range(id, static_cast<std::uint32_t>(src.size()));
    return src.substr(s.begin, s.end - s.begin);
  };
  EXPECT_EQ(range(t[0].span), "f");
  EXPECT_EQ(t[1].kind, TokenKind::Group);
  EXPECT_EQ(range(t[1].span), "(x, 'a)");
  EXPECT_EQ(range(t[1].span_open), "(");
  EXPECT_EQ(t[1].skip, 6u);
  EXPECT_EQ(range(t[2].span), "x");
  EXPECT_EQ(range(t[3].span), ",");
  EXPECT_EQ(range(t[4].span), "'");
  EXPECT_EQ(range(t[5].span), "a");
  EXPECT_EQ(t[6].kind, TokenKind::GroupEnd);
  EXPECT_EQ(t[6].delimiter, Delimiter::Parenthesis);
  EXPECT_EQ(range(t[6].span), ")");
  EXPECT_EQ(range(t[7].span), "r#y");
  EXPECT_EQ(t[7].text, "y");
  for (const Token& tok : t)
    if (tok.kind != TokenKind::Group) {
      EXPECT_EQ(tok.skip, 1u);
    }
}

TEST(Lexer, SkipLeadsToTheNextSibling) {
  auto r = lex("a (b [c {} d] e) f");
  ASSERT_TRUE(r.ok());
  const auto& t = r->tokens();
  std::vector<std::size_t> siblings;
  for (std::size_t i = 0; i < t.size(); i += t[i].skip) siblings.push_back(i);
  EXPECT_EQ(siblings, (std::vector<std::size_t>{0, 1, 11}));
  EXPECT_EQ(t[3].skip, 6u);  // [c {} d]
  EXPECT_EQ(t[5].skip, 2u);  // {}
}

TEST(Lexer, DeepNestingAndLongInputs) {
  constexpr int kDepth = 10000;
  std::string deep(kDepth, '(');
  deep += 'x';
  deep.append(kDepth, ')');
  auto r = lex(deep);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), 2u * kDepth + 1);
  EXPECT_EQ(r->tokens()[0].skip, 2u * kDepth + 1);

  std::string unclosed(kDepth, '[');
  auto u = lex(unclosed);
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error().message, "unclosed delimiter: `[`");

  std::string many;
  for (int i = 0; i < 25000; ++i) many += "a+1, ";
  auto m = lex(many);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->size(), 100000u);

  std::string comments(kDepth * 2, '/');  // one long line comment
  EXPECT_TRUE(lex(comments).ok());
  std::string nested;
  for (int i = 0; i < kDepth; ++i) nested += "/*";
  for (int i = 0; i < kDepth; ++i) nested += "*/";
  EXPECT_TRUE(lex(nested).ok());
}

TEST(Lexer, RawStringHashLimit) {
  std::string ok = "r" + std::string(255, '#') + "\"x\"" + std::string(255, '#');
  EXPECT_TRUE(lex(ok).ok());
  std::string too_many = "r" + std::string(256, '#') + "\"x\"" + std::string(256, '#');
  auto r = lex(too_many);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message,
            "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found 256");
}

TEST(Lexer, DocCommentBeyondRawStringLimitStaysReadable) {
  std::string src = "/// \"" + std::string(300, '#');
  auto r = lex(src);
  ASSERT_TRUE(r.ok());
  const Token& lit = r->tokens()[4];
  ASSERT_EQ(lit.kind, TokenKind::Literal);
  EXPECT_EQ(lit.text, "\" \\\"" + std::string(300, '#') + "\"");
}

TEST(Xid, IdentifierClasses) {
  struct XidCase {
    char32_t c;
    bool start;
    bool cont;
  };
  const XidCase cases[] = {
      {'a', true, true},     {'Z', true, true},      {'_', false, true},    {'0', false, true},
      {'$', false, false},   {0xE9, true, true},     {0x300, false, true},  {0xB7, false, true},
      {0x5909, true, true},  {0x1F600, false, false}, {0x2028, false, false}, {0x10FFFF, false, false},
      {0x0660, false, true}, {0x2118, true, true},   {0x309B, false, false}, {0xFF3F, false, true},
  };
  for (const XidCase& c : cases) {
    EXPECT_EQ(is_xid_start(c.c), c.start) << std::hex << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(is_xid_continue(c.c), c.cont) << std::hex << static_cast<std::uint32_t>(c.c);
  }
  EXPECT_TRUE(is_ident_start('_'));
}

}  // namespace
}  // namespace kelp
