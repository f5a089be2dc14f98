// The token builder: placeholders of every argument kind, repetitions with and without a
// separator, stamped spans, renamed template names, and the argument checks.
#include <gtest/gtest.h>

#include <string>

#include "base/arena.h"
#include "base/result.h"
#include "quote/quote.h"
#include "support/token_structure.h"

namespace kelp {
namespace {

using testing::well_formed;

// Every token followed by a space unless it is joint punctuation; `@n` after every token whose
// span is not the call site; a group shows its opening delimiter only.
std::string render(const TokenStream& ts) {
  EXPECT_TRUE(well_formed(ts.tokens().begin(), ts.tokens().end()));
  std::string out;
  for (const Token& t : ts.tokens()) {
    if (t.kind == TokenKind::GroupEnd) continue;
    if (t.kind == TokenKind::Group) out += "({[ "[static_cast<int>(t.delimiter)];
    else out += std::string(t.raw ? "r#" : "") + std::string(t.text);
    if (t.span != kCallSite) out += "@" + std::to_string(t.span);
    if (t.kind != TokenKind::Punct || t.spacing == Spacing::Alone) out += ' ';
  }
  return out;
}

// A template of the test's own, outside the core's tables.
Template make_template(std::string_view text) { return Template(TemplateSource{"test", text, ""}); }

Token ident(std::string_view text, SpanId span) {
  Token t;
  t.kind = TokenKind::Ident;
  t.text = text;
  t.span = span;
  return t;
}

TEST(QuoteTemplate, PlaceholdersOfEveryKind) {
  static const Template t = make_template("fn #name(x: #ty) -> [u8; #n] { #body #text }");
  TokenStream body;
  body.push_ident("todo", 7);
  body.push_punct('!', Spacing::Alone, 7);
  std::size_t g = body.open_group(Delimiter::Parenthesis, 7);
  body.close_group(g);
  Token name = ident("f", 3);
  Token ty[] = {ident("Vec", 4), ident("T", 5)};
  TokenStream out;
  t.emit(out, {{"name", name},
               {"ty", TokenSpan{ty, 2}},
               QuoteArg::integer("n", 4, "usize"),
               {"body", body},
               QuoteArg::string("text", "a \"b\"")});
  EXPECT_EQ(render(out), "fn f@3 ( x : Vec@4 T@5 -> [ u8 ; 4usize { todo@7 !@7 (@7 \"a \\\"b\\\"\" ");
  clear_text_arena();
}

// Groups whose size depends on what fills them, nested in and around groups of fixed size:
// every group's extent must come out right (well_formed checks each one).
TEST(QuoteTemplate, GroupsAroundPlaceholdersAmongFixedGroups) {
  static const Template t = make_template("a { (b c) [#x (d [])] { (e) } } (#y) [f (g)] { #( (#z) )* }");
  TokenStream y;
  std::size_t g = y.open_group(Delimiter::Bracket, 6);
  y.push_ident("h", 6);
  y.close_group(g);
  Token x[] = {ident("p", 4), ident("q", 5)};
  QuoteList z;
  z.push(ident("r", 7));
  z.push(ident("s", 8));
  TokenStream out;
  t.emit(out, {{"x", TokenSpan{x, 2}}, {"y", y}, {"z", z}});
  EXPECT_EQ(render(out), "a { ( b c [ p@4 q@5 ( d [ { ( e ( [@6 h@6 [ f ( g { ( r@7 ( s@8 ");
}

TEST(QuoteTemplate, RepetitionsWithAndWithoutSeparator) {
  static const Template arms = make_template("match x { #(#ty::#v => #s,)* }");
  static const Template list = make_template("f(#(#s),*)");
  QuoteList variants, strings;
  for (const char* v : {"A", "B", "C"}) {
    variants.push(ident(v, 2));
    strings.push_string_literal(v);
  }
  Token ty = ident("E", 1);
  TokenStream out;
  arms.emit(out, {{"ty", ty}, {"v", variants}, {"s", strings}});
  EXPECT_EQ(render(out), "match x { E@1 :: A@2 => \"A\" , E@1 :: B@2 => \"B\" , E@1 :: C@2 => \"C\" , ");
  TokenStream call;
  list.emit(call, {{"s", strings}});
  EXPECT_EQ(render(call), "f ( \"A\" , \"B\" , \"C\" ");
  // No items: nothing between the delimiters, and the groups stay well formed.
  QuoteList none;
  TokenStream empty;
  list.emit(empty, {{"s", none}});
  EXPECT_EQ(render(empty), "f ( ");
  clear_text_arena();
}

TEST(QuoteTemplate, StampedSpanCoversTemplateTokensOnly) {
  static const Template t = make_template("a::b(#x)");
  Token x = ident("x", 9);
  TokenStream out;
  t.emit_spanned(out, 5, {{"x", x}});
  EXPECT_EQ(render(out), "a@5 :@5:@5 b@5 (@5 x@9 ");
  EXPECT_EQ(out.tokens()[4].span_open, 5u);
  EXPECT_EQ(out.tokens().back().span, 5u);  // the closing delimiter
}

TEST(QuoteTemplate, RenamesTemplateNamesButNotArguments) {
  static const Template t = make_template("impl<'q, DB> Tr<'q, DB> for #ty where q: DB {}");
  TemplateNames names;
  names.rename_lifetime("q", "q1");
  names.rename_ident("DB", "DB1");
  Token user[] = {ident("DB", 3)};
  TokenStream out;
  t.emit(out, names, {{"ty", TokenSpan{user, 1}}});
  EXPECT_EQ(render(out), "impl < 'q1 , DB1 > Tr < 'q1 , DB1 > for DB@3 where q : DB1 { ");
}

TEST(QuoteTemplate, MisusedArgumentsPanic) {
  static const Template one = make_template("f(#a)");
  static const Template rep = make_template("#(#a #b)*");
  QuoteList two, three;
  two.push_string_literal("x");
  two.push_string_literal("y");
  three = two;
  three.push_string_literal("z");
  Token a = ident("a", 1);
  struct Case {
    const char* what;
    void (*run)(const Template&, const Template&, const QuoteList&, const QuoteList&, const Token&);
  };
  const Case cases[] = {
      {"no value", [](const Template& t, const Template&, const QuoteList&, const QuoteList&, const Token&) {
         TokenStream out;
         t.emit(out);
       }},
      {"given twice", [](const Template& t, const Template&, const QuoteList&, const QuoteList&, const Token& a) {
         TokenStream out;
         t.emit(out, {{"a", a}, {"a", a}});
       }},
      {"no placeholder", [](const Template& t, const Template&, const QuoteList&, const QuoteList&, const Token& a) {
         TokenStream out;
         t.emit(out, {{"a", a}, {"b", a}});
       }},
      {"differ in length", [](const Template&, const Template& r, const QuoteList& l2, const QuoteList& l3, const Token&) {
         TokenStream out;
         r.emit(out, {{"a", l2}, {"b", l3}});
       }},
      {"uses no list", [](const Template&, const Template& r, const QuoteList&, const QuoteList&, const Token& a) {
         TokenStream out;
         r.emit(out, {{"a", a}, {"b", a}});
       }},
      {"outside a repetition", [](const Template& t, const Template&, const QuoteList& l2, const QuoteList&, const Token&) {
         TokenStream out;
         t.emit(out, {{"a", l2}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run(one, rep, two, three, a);
      ADD_FAILURE() << "no panic";
    } catch (const Panic& p) {
      EXPECT_NE(p.message.find(c.what), std::string::npos) << p.message;
    }
  }
  EXPECT_THROW(make_template("#(a)"), Panic);  // a repetition needs its `*`
  clear_text_arena();
}

}  // namespace
}  // namespace kelp
