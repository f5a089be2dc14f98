// Generics editing and the three printed forms, checked token by token (spacing and spans).
#include <gtest/gtest.h>

#include "syntax/derive_input.h"
#include "support/syntax_test_support.h"

namespace kelp::syntax {
namespace {

using testing::call_site_tokens;
using testing::lexed;
using testing::render;

// The generics of `struct S<...> ... {}` lexed with spans.
struct Parsed {
  std::unique_ptr<testing::Lexed> src;
  Generics generics;
};

Parsed parse_struct(std::string text) {
  Parsed p{lexed(std::move(text)), {}};
  Result<DeriveInput> d = parse_derive_input(p.src->ts);
  EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
  if (d.ok()) p.generics = d->generics;
  return p;
}

TEST(Generics, WorkedExamplesOfInsertion) {
  struct Case {
    const char* input;
    std::vector<const char*> inserts;  // inserted at the front, in this order
    const char* impl_generics;
    const char* type_generics;
  };
  const Case cases[] = {
      // 'q then DB: the lifetime prints first, a comma is inserted after it, DB keeps its own.
      {"struct S;", {"'q", "DB: ::kelp::Database"}, "<@ '~@ q@ ,@ DB@ :@ :~@ :@ kelp@ :~@ :@ Database@ ,@ >@", ""},
      {"struct S;", {"DB: ::kelp::Database", "'r"}, "<@ '~@ r@ ,@ DB@ :@ :~@ :@ kelp@ :~@ :@ Database@ >@", ""},
      {"struct S<T>;", {"'q", "DB: ::kelp::Database"},
       "<@ '~@ q@ ,@ DB@ :@ :~@ :@ kelp@ :~@ :@ Database@ ,@ T >@", "<@ T >@"},
      {"struct Id<'a, T>(&'a T);", {"DB: ::kelp::Database"},
       "<@ '~ a , DB@ :@ :~@ :@ kelp@ :~@ :@ Database@ ,@ T >@", "<@ '~ a , T >@"},
      {"struct Page<'r, T>;", {"R: ::kelp::Row"}, "<@ '~ r , R@ :@ :~@ :@ kelp@ :~@ :@ Row@ ,@ T >@",
       "<@ '~ r , T >@"},
  };
  for (const Case& c : cases) {
    Parsed p = parse_struct(c.input);
    Generics g = p.generics;
    for (const char* ins : c.inserts) ASSERT_TRUE(g.insert_param_front(call_site_tokens(ins)).ok()) << ins;
    EXPECT_EQ(render(g.impl_generics()), c.impl_generics) << c.input;
    EXPECT_EQ(render(p.generics.type_generics()), c.type_generics) << c.input;
  }
}

TEST(Generics, PrintedFormsOfWrittenParameters) {
  struct Case {
    const char* input;
    const char* impl_generics;
    const char* type_generics;
  };
  const Case cases[] = {
      {"struct S<'a, T: Clone = u8>;", "<@ '~ a , T : Clone >@", "<@ '~ a , T >@"},
      // The lifetime moves first and gets an inserted comma; T keeps the comma written after it.
      {"struct S<T, 'a>;", "<@ '~ a ,@ T , >@", "<@ '~ a ,@ T , >@"},
      {"struct S<T = i32>;", "<@ T >@", "<@ T >@"},
      {"struct S<const N: usize = 3>;", "<@ const N : usize >@", "<@ N >@"},
      {"struct S<'a: 'b, 'b, #[x] T: ?Sized + 'a,>;", "<@ '~ a : '~ b , '~ b , # [ x ] T : ? Sized + '~ a ,~ >@",
       "<@ '~ a , '~ b , T ,~ >@"},
      {"struct S<T:>;", "<@ T >@", "<@ T >@"},
      {"struct S;", "", ""},
  };
  for (const Case& c : cases) {
    Parsed p = parse_struct(c.input);
    EXPECT_EQ(render(p.generics.impl_generics()), c.impl_generics) << c.input;
    EXPECT_EQ(render(p.generics.type_generics()), c.type_generics) << c.input;
  }
}

TEST(Generics, WhereClauseEditing) {
  struct Case {
    const char* input;
    bool make;
    const char* push;  // nullptr: nothing pushed
    const char* where;
  };
  const Case cases[] = {
      {"struct S<T> where T: Clone {}", false, "T: Foo", "where@ T : Clone ,@ T@ :@ Foo@"},
      {"struct S<T> {}", true, "T: Foo", "where@ T@ :@ Foo@"},
      {"struct S<T> {}", true, nullptr, ""},
      {"struct S<T> {}", false, nullptr, ""},
      // The comma written after the last predicate is reused, not doubled.
      {"struct S<T> where T: Clone, {}", false, "T: Foo", "where@ T : Clone , T@ :@ Foo@"},
      {"struct S<T>(T) where T: Clone;", false, nullptr, "where@ T : Clone"},
      {"struct S<'a, T> where 'a: 'static, for<'b> &'b T: Tr<'b> {}", false, nullptr,
       "where@ '~ a : '~ static , for < '~ b > & '~ b T : Tr < '~ b >"},
  };
  for (const Case& c : cases) {
    Parsed p = parse_struct(c.input);
    Generics g = p.generics;
    if (c.make) g.make_where_clause();
    if (c.push) {
      ASSERT_TRUE(g.push_predicate(call_site_tokens(c.push)).ok());
    }
    EXPECT_EQ(render(g.where_clause()), c.where) << c.input;
  }
}

TEST(Generics, PrintedParametersKeepTheirSpans) {
  Parsed p = parse_struct("struct S<'a, T: Clone> {}");
  TokenStream out = p.generics.impl_generics();
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(p.src->at(out.tokens()[1].span), "'");
  EXPECT_EQ(p.src->at(out.tokens()[2].span), "a");
  EXPECT_EQ(p.src->offset(out.tokens()[3].span), p.src->text.find(','));
  EXPECT_EQ(p.src->at(out.tokens()[6].span), "Clone");
}

TEST(Generics, CopiesAreIndependentAndKeepInsertedTokensAlive) {
  Parsed p = parse_struct("struct S<T> {}");
  Generics copy;
  {
    Generics g = p.generics;
    ASSERT_TRUE(g.insert_param_front(call_site_tokens("'q")).ok());
    ASSERT_TRUE(g.push_predicate(call_site_tokens("T: X")).ok());
    copy = g;
  }  // `g` and its handle on the inserted tokens are gone; `copy` keeps them
  EXPECT_EQ(render(copy.impl_generics()), "<@ '~@ q@ ,@ T >@");
  EXPECT_EQ(render(copy.where_clause()), "where@ T@ :@ X@");
  EXPECT_EQ(render(p.generics.impl_generics()), "<@ T >@");
  EXPECT_EQ(render(p.generics.where_clause()), "");
}

TEST(Generics, InsertedTokensMustFormOneNode) {
  Generics g;
  EXPECT_FALSE(g.insert_param_front(call_site_tokens("T U")).ok());
  EXPECT_FALSE(g.push_predicate(call_site_tokens("T")).ok());
  EXPECT_TRUE(g.params.empty());
  EXPECT_TRUE(g.predicates.empty());
}

}  // namespace
}  // namespace kelp::syntax
