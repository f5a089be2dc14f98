// Messages and anchors of the parser's errors, end-of-input and leftover rules, nesting bounds.
#include <gtest/gtest.h>

#include <functional>

#include "syntax/derive_input.h"
#include "syntax/item_fn.h"
#include "syntax/literals.h"
#include "support/syntax_test_support.h"

namespace kelp::syntax {
namespace {

using testing::lexed;

enum class Node { Derive, Fn, Type, Expr, MetaList, LitStr, LitBool };

Status parse_as(Node node, const TokenStream& ts) {
  ParseStream s(ts);
  auto all = [&](auto&& parse) -> Status {
    auto r = parse(s);
    if (!r.ok()) return std::move(r).error();
    return s.finish();
  };
  switch (node) {
    case Node::Derive: return all([](ParseStream& p) { return parse_derive_input(p); });
    case Node::Fn: return all([](ParseStream& p) { return parse_item_fn(p); });
    case Node::Type: return all([](ParseStream& p) { return parse_type(p); });
    case Node::Expr: return all([](ParseStream& p) { return parse_expr(p); });
    case Node::MetaList: return all([](ParseStream& p) { return parse_meta_list(p); });
    case Node::LitStr: return all([](ParseStream& p) { return parse_lit_str(p); });
    case Node::LitBool: return all([](ParseStream& p) { return parse_lit_bool(p); });
  }
  return ok_status();
}

struct Case {
  Node node;
  const char* input;
  const char* message;
  const char* anchor;  // source text at the error's start and end; "<call site>" for span 0
};

TEST(SyntaxErrors, MessagesAndAnchors) {
  const Case cases[] = {
      {Node::Derive, "struct", "unexpected end of input, expected identifier", "<call site>"},
      {Node::Derive, "fn f() {}", "expected one of: `struct`, `enum`, `union`", "fn"},
      {Node::Derive, "struct A { a: u8 } x", "unexpected token", "x"},
      {Node::Derive, "struct A { a u8 }", "expected `:`", "u8"},
      {Node::Derive, "struct A { a: u8 b: u8 }", "expected `,`", "b"},
      {Node::Derive, "struct A { a }", "expected `:`", "}"},
      {Node::Derive, "enum E { A B }", "expected `,`", "B"},
      {Node::Derive, "struct fn {}", "expected identifier, found keyword `fn`", "fn"},
      {Node::Derive, "enum E { A = }", "unexpected end of input, expected an expression", "}"},
      {Node::Derive, "struct A<T {}", "expected `>`", "{"},
      {Node::Derive, "struct A(u8)", "expected `;`", "<call site>"},
      {Node::Derive, "struct A(u8) x", "expected `;`", "x"},
      {Node::Derive, "union U;", "expected curly braces", ";"},
      {Node::Derive, "pub(crate) struct A { pub(in) a: u8 }", "unexpected end of input, expected identifier", ")"},
      {Node::Fn, "fn f(x) {}", "expected `:`", ")"},
      {Node::Fn, "fn f() {} fn", "unexpected token", "fn"},
      {Node::Fn, "fn f()", "unexpected end of input, expected curly braces", "<call site>"},
      {Node::Fn, "fn f() { let x = 1 }", "expected `;`", "}"},
      {Node::Fn, "fn f() { a b }", "expected `;`", "b"},
      {Node::Fn, "struct A;", "expected `fn`", "struct"},
      {Node::Fn, "fn f() { if x {} else y }", "expected curly braces", "y"},
      {Node::Fn, "fn f() { match x { A => 1 B => 2 } }", "expected `,`", "B"},
      {Node::Fn, "fn f(a: u8 b: u8) {}", "expected `,`", "b"},
      {Node::Fn, "fn f((a b): T) {}", "expected `,`", "b"},
      {Node::Fn, "fn f() { let S { a b } = x; }", "expected `,`", "b"},
      {Node::Fn, "fn f() { let S { .., a } = x; }", "unexpected token, expected `}`", ","},
      {Node::Type, "*u8", "expected `mut` or `const` keyword in raw pointer type", "u8"},
      {Node::Type, "Vec<u8", "expected `>`", "<call site>"},
      {Node::Type, "u8 u16", "unexpected token", "u16"},
      {Node::Type, "(u8 u16)", "expected `,`", "u16"},
      {Node::Type, "fn(u8 u16)", "expected `,`", "u16"},
      {Node::Type, "Fn(u8 u16)", "expected `,`", "u16"},
      {Node::Expr, "a < b < c", "comparison operators cannot be chained", "<"},
      {Node::Expr, "f(a b)", "expected `,`", "b"},
      {Node::Expr, "S { a: 1 b: 2 }", "expected `,`", "b"},
      {Node::Expr, "S { ..b, a: 1 }", "unexpected token, expected `}`", ","},
      {Node::Expr, "[1; ]", "unexpected end of input, expected an expression", "]"},
      {Node::Expr, "x.", "unexpected end of input, expected identifier", "<call site>"},
      {Node::MetaList, ",", "expected identifier", ","},
      {Node::MetaList, "a b", "expected `,`", "b"},
      {Node::MetaList, "a::", "unexpected end of input, expected path segment after `::`", "<call site>"},
      {Node::MetaList, "a = ", "unexpected end of input, expected an expression", "<call site>"},
      {Node::LitStr, "", "unexpected end of input, expected string literal", "<call site>"},
      {Node::LitStr, "b\"x\"", "expected string literal", "b\"x\""},
      {Node::LitStr, "7", "expected string literal", "7"},
      {Node::LitStr, "\"a\" \"b\"", "unexpected token", "\"b\""},
      {Node::LitBool, "0", "expected boolean literal", "0"},
  };
  for (const Case& c : cases) {
    auto src = lexed(c.input);
    Status st = parse_as(c.node, src->ts);
    ASSERT_FALSE(st.ok()) << c.input;
    EXPECT_EQ(st.error().message, c.message) << c.input;
    EXPECT_EQ(src->at(st.error().start), c.anchor) << c.input;
    EXPECT_EQ(src->at(st.error().end), c.anchor) << c.input;
  }
}

TEST(SyntaxErrors, RawStringsAndRawIdentifiersAreAccepted) {
  EXPECT_TRUE(parse_as(Node::LitStr, lexed("r#\"a\"b\"#")->ts).ok());
  EXPECT_TRUE(parse_as(Node::Derive, lexed("struct r#type { r#fn: r#u8 }")->ts).ok());
}

TEST(SyntaxErrors, LiteralContentIsAnchoredAtTheLiteral) {
  const char* bad[] = {"a b", "Vec<", "", "fn(", "\"unterminated"};
  for (const char* content : bad) {
    TokenStream ts = testing::call_site_tokens("\"\"");
    LitStr lit{nullptr, content, 42};
    Result<TokenStream> ty = parse_lit_str_as_type(lit);
    ASSERT_FALSE(ty.ok()) << content;
    EXPECT_EQ(ty.error().start, 42u) << content;
    EXPECT_EQ(ty.error().end, 42u) << content;
  }
  LitStr path{nullptr, "crate::", 7};
  Result<TokenStream> p = parse_lit_str_as_path(path);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().message, "unexpected end of input, expected identifier");
  EXPECT_EQ(p.error().start, 7u);

  LitStr ok{nullptr, "::std::vec::Vec<(i64, &'static str)>", 9};
  Result<TokenStream> ty = parse_lit_str_as_type(ok);
  ASSERT_TRUE(ty.ok());
  for (const Token& t : ty->tokens()) EXPECT_EQ(t.span, 9u);
}

TEST(SyntaxErrors, LookaheadWordsTwoAndOneAlternatives) {
  auto src = lexed("x");
  ParseStream s(src->ts);
  Lookahead one(s);
  one.punct(",", "`,`");
  EXPECT_EQ(one.error().message, "expected `,`");
  Lookahead two(s);
  two.punct(",", "`,`");
  two.lifetime();
  EXPECT_EQ(two.error().message, "expected `,` or lifetime");
  Lookahead none(s);
  EXPECT_EQ(none.error().message, "unexpected token");
}

// Nesting is bounded with a clear error in every recursive position, and long flat sequences
// (operator chains, method chains, else-if chains) are not mistaken for nesting.
TEST(SyntaxErrors, DeepNestingFailsCleanly) {
  auto repeat = [](std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  const int n = 10000;
  struct Deep {
    Node node;
    std::string text;
  };
  const Deep deep[] = {
      {Node::Expr, repeat("(", n) + "x" + repeat(")", n)},
      {Node::Expr, repeat("[", n) + repeat("]", n)},
      {Node::Expr, repeat("{", n) + repeat("}", n)},
      {Node::Expr, repeat("-", n) + "x"},
      {Node::Expr, repeat("&", n) + "x"},
      {Node::Expr, repeat("|x| ", n) + "x"},
      {Node::Expr, repeat("f(", n) + repeat(")", n)},
      {Node::Expr, repeat("x = ", n) + "x"},
      {Node::Type, repeat("Vec<", n) + "u8" + repeat(">", n)},
      {Node::Type, repeat("&", n) + "u8"},
      {Node::Type, repeat("(", n) + "u8" + repeat(")", n)},
      {Node::Type, repeat("[", n) + "u8" + repeat("]", n)},
      {Node::Derive, "struct A { a: " + repeat("(", n) + repeat(")", n) + " }"},
      {Node::Derive, "enum E { A = " + repeat("(", n) + "1" + repeat(")", n) + " }"},
      {Node::Derive, "#[doc = " + repeat("[", n) + repeat("]", n) + "] struct A;"},
      {Node::Fn, "fn f(" + repeat("(", n) + "x" + repeat(")", n) + ": u8) {}"},
      {Node::Fn, "fn f() { let " + repeat("&", n) + "x = 1; }"},
      {Node::Fn, "fn f() { match x { " + repeat("Some(", n) + "y" + repeat(")", n) + " => 1 } }"},
      {Node::Fn, "fn f() { " + repeat("fn g() { ", n) + repeat("}", n) + " }"},
  };
  for (const Deep& d : deep) {
    auto src = lexed(d.text);
    ASSERT_FALSE(src->ts.empty()) << d.text.substr(0, 40);
    Status st = parse_as(d.node, src->ts);
    ASSERT_FALSE(st.ok()) << d.text.substr(0, 40);
    EXPECT_EQ(st.error().message, "nesting too deep") << d.text.substr(0, 40);
  }
  const Deep flat[] = {
      {Node::Expr, "x" + repeat(" + x", n)},
      {Node::Expr, "x" + repeat(".f()", n)},
      {Node::Expr, "x" + repeat("?", n)},
      {Node::Expr, "if a {}" + repeat(" else if a {}", n) + " else {}"},
      {Node::Type, "a" + repeat("::a", n)},
      {Node::Derive, "struct A { " + repeat("a: u8, ", n) + "}"},
      // Real nesting well inside the bound.
      {Node::Expr, repeat("(", 100) + "x" + repeat(")", 100)},
      {Node::Type, repeat("Vec<", 100) + "u8" + repeat(">", 100)},
      {Node::Fn, "fn f() " + repeat("{ ", 100) + repeat("}", 100)},
      {Node::Fn, "fn f() { match x { " + repeat("Some(", 100) + "y" + repeat(")", 100) + " => 1 } }"},
  };
  for (const Deep& d : flat) {
    auto src = lexed(d.text);
    Status st = parse_as(d.node, src->ts);
    EXPECT_TRUE(st.ok()) << d.text.substr(0, 40) << ": " << (st.ok() ? "" : st.error().message);
  }
}

}  // namespace
}  // namespace kelp::syntax
