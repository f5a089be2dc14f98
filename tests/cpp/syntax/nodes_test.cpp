// The nodes the macros read: derive inputs, function items, types, expressions, blocks, and
// tokens forwarded inside invisible groups.
#include <gtest/gtest.h>

#include "syntax/derive_input.h"
#include "syntax/item_fn.h"
#include "syntax/literals.h"
#include "support/syntax_test_support.h"

namespace kelp::syntax {
namespace {

using testing::invisible;
using testing::lexed;
using testing::render;

std::string text_of(const TokenRange& r) { return render(r.to_stream(), false); }

TEST(SyntaxTypes, EveryFormParsesWhole) {
  struct Case {
    const char* input;
    TypeKind kind;
  };
  const Case cases[] = {
      {"u8", TypeKind::Path},
      {"::std::vec::Vec<T>", TypeKind::Path},
      {"Vec<'a, T, 3, {N + 1}, -1, true, Item = u8, Assoc: Clone + 'a, Gat<'a> = T>", TypeKind::Path},
      {"<T as Trait>::X", TypeKind::Path},
      {"<T>::X<u8>", TypeKind::Path},
      {"T::Assoc<'a>", TypeKind::Path},
      {"Self", TypeKind::Path},
      {"crate::a::B", TypeKind::Path},
      {"Fn(u8, &str) -> Vec<u8>", TypeKind::Path},
      {"Box<dyn Error + Send + Sync + 'static>", TypeKind::Path},
      {"&'a mut T", TypeKind::Reference},
      {"&&T", TypeKind::Reference},
      {"*const T", TypeKind::Ptr},
      {"*mut [u8]", TypeKind::Ptr},
      {"[T]", TypeKind::Slice},
      {"[T; N * 2]", TypeKind::Array},
      {"(A, B)", TypeKind::Tuple},
      {"()", TypeKind::Tuple},
      {"(T,)", TypeKind::Tuple},
      {"(T)", TypeKind::Paren},
      {"fn(u8) -> !", TypeKind::BareFn},
      {"unsafe extern \"C\" fn(x: u8, ...)", TypeKind::BareFn},
      {"for<'a> fn(&'a u8) -> &'a u8", TypeKind::BareFn},
      {"impl Iterator<Item = u8> + Send + 'a", TypeKind::ImplTrait},
      {"impl ?Sized + ~const Tr + (Send)", TypeKind::ImplTrait},
      {"dyn Fn(u8) -> u8 + Send", TypeKind::TraitObject},
      {"dyn for<'a> Tr<'a>", TypeKind::TraitObject},
      {"!", TypeKind::Never},
      {"_", TypeKind::Infer},
      {"m!(x)", TypeKind::Macro},
      {"a::m![x]", TypeKind::Macro},
  };
  for (const Case& c : cases) {
    auto src = lexed(c.input);
    ParseStream s(src->ts);
    Result<Type> ty = parse_type(s);
    ASSERT_TRUE(ty.ok()) << c.input << ": " << ty.error().message;
    EXPECT_TRUE(s.is_empty()) << c.input;
    EXPECT_EQ(ty->kind, c.kind) << c.input;
  }
}

TEST(SyntaxExprs, PrecedenceAndEveryForm) {
  struct Case {
    const char* input;
    ExprKind kind;  // of the whole expression, which shows how it associates
  };
  const Case cases[] = {
      {"1", ExprKind::Lit},
      {"true", ExprKind::Lit},
      {"a::b::<T>::c", ExprKind::Path},
      {"<T as Tr>::f(x)", ExprKind::Call},
      {"f::<u8>(1, 2,)", ExprKind::Call},
      {"a.b.c().d::<T>()?.await", ExprKind::Await},
      {"x.0.1", ExprKind::Field},
      {"x[i][j]", ExprKind::Index},
      {"-a.b()", ExprKind::Unary},
      {"&mut x[0]", ExprKind::Reference},
      {"&raw const x", ExprKind::Reference},
      {"a as u8 as i32", ExprKind::Cast},
      {"-x as u8", ExprKind::Cast},
      {"a as u8 + 1", ExprKind::Binary},
      {"a + b * c", ExprKind::Binary},
      {"a || b && c == d | e ^ f & g << h + i * j", ExprKind::Binary},
      {"a < b && c > d", ExprKind::Binary},
      {"a = b = c", ExprKind::Assign},
      {"a <<= 1", ExprKind::Assign},
      {"a = b..c", ExprKind::Assign},
      {"a..b", ExprKind::Range},
      {"a + 1..=b * 2", ExprKind::Range},
      {"..b", ExprKind::Range},
      {"a..", ExprKind::Range},
      {"..", ExprKind::Range},
      {"|a, b: u8| a + b", ExprKind::Closure},
      {"move || x", ExprKind::Closure},
      {"async move |x| x", ExprKind::Closure},
      {"|x| -> u8 { x }", ExprKind::Closure},
      {"async move { x }", ExprKind::Async},
      {"unsafe { x }", ExprKind::Unsafe},
      {"const { 1 }", ExprKind::Const},
      {"{ let x = 1; x }", ExprKind::Block},
      {"'a: loop { break 'a 1; }", ExprKind::Loop},
      {"'a: { 1 }", ExprKind::Block},
      {"if let Some(x) = y && z { 1 } else if a { 2 } else { 3 }", ExprKind::If},
      {"match x { A | B if c => 1, C => {} -1 => 2, _ => 3 }", ExprKind::Match},
      {"while let Some(x) = it.next() {}", ExprKind::While},
      {"for (i, x) in v.iter().enumerate() {}", ExprKind::ForLoop},
      {"return x", ExprKind::Return},
      {"break", ExprKind::Break},
      {"continue 'a", ExprKind::Continue},
      {"S { a, b: 1, ..base }", ExprKind::Struct},
      {"S { 0: x }", ExprKind::Struct},
      {"[1, 2, 3,]", ExprKind::Array},
      {"[0u8; 4]", ExprKind::Repeat},
      {"(1,)", ExprKind::Tuple},
      {"(1)", ExprKind::Paren},
      {"()", ExprKind::Tuple},
      {"vec![1, 2]", ExprKind::Macro},
      {"x?", ExprKind::Try},
      {"_", ExprKind::Infer},
      {"#[cfg(x)] f()", ExprKind::Call},
  };
  for (const Case& c : cases) {
    auto src = lexed(c.input);
    ParseStream s(src->ts);
    Result<Expr> e = parse_expr(s);
    ASSERT_TRUE(e.ok()) << c.input << ": " << e.error().message;
    EXPECT_TRUE(s.is_empty()) << c.input;
    EXPECT_EQ(e->kind, c.kind) << c.input;
  }
}

TEST(SyntaxExprs, NoStructLiteralWhereABlockMustFollow) {
  auto src = lexed("S { a: 1 }");
  ParseStream s(src->ts);
  Result<Expr> e = parse_expr_no_struct(s);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->kind, ExprKind::Path);
  EXPECT_TRUE(s.peek_group(Delimiter::Brace));
  ParseStream t(src->ts);
  EXPECT_EQ(parse_expr(t)->kind, ExprKind::Struct);
}

TEST(SyntaxExprs, ArrayExpressionKeepsItsElements) {
  auto src = lexed("[a, b + 1, f(c),]");
  ParseStream s(src->ts);
  Result<ExprArray> a = parse_expr_array(s);
  ASSERT_TRUE(a.ok());
  ASSERT_EQ(a->elems.size(), 3u);
  EXPECT_EQ(text_of(a->elems[1].range), "b + 1");
  EXPECT_EQ(a->elems[2].kind, ExprKind::Call);
}

TEST(SyntaxBlocks, StatementsOfFunctionBodies) {
  const char* bodies[] = {
      "fn f() { let x: u8 = 1; let Some(y) = z else { return; }; x }",
      "fn f() { if a {} -1; }",
      "fn f() { match x {} (a, b) = (1, 2); }",
      "fn f() { unsafe { g() }.h(); loop {} }",
      ("fn f() { struct S; impl S { fn g(&self) {} } use a::{b, c::*, d as _}; const X: u8 = 1; "
       "static mut Y: u8 = 2; macro_rules! m { () => {} } m!(); m! {} }"),
      "fn f() { #![allow(x)] #[cfg(x)] let a = 1; }",
      "fn f() { x.await?; let _ = || {}; A { x: 1 }; }",
      "fn f() { if x == (S { a: 1 }) {} for x in S {} }",
      "fn f() { trait T { fn g(&self) -> u8; fn h() {} } impl<T: X> T for U where U: V { type A = u8; } }",
      "fn f() { enum E { A } mod m { pub fn g() {} } extern \"C\" { fn g(x: i32, ...); } }",
      "fn f() { 'outer: for i in 0.. { continue 'outer; } }",
  };
  for (const char* body : bodies) {
    auto src = lexed(body);
    Result<ItemFn> f = parse_item_fn(src->ts);
    EXPECT_TRUE(f.ok()) << body << ": " << (f.ok() ? "" : f.error().message);
  }
}

TEST(SyntaxItemFn, SignatureParts) {
  auto src = lexed(
      "#[test] pub(crate) const async unsafe extern \"C\" fn f<'a, T: X>(&'a mut self, "
      "#[a] (x, y): (u8, u8), mut z: u8,) -> Result<(), E> where T: Y { z }");
  Result<ItemFn> f = parse_item_fn(src->ts);
  ASSERT_TRUE(f.ok()) << f.error().message;
  const Signature& sig = f->sig;
  EXPECT_EQ(f->attrs.size(), 1u);
  EXPECT_EQ(f->vis.kind, VisKind::Restricted);
  EXPECT_TRUE(sig.constness && sig.asyncness && sig.unsafety && sig.abi);
  ASSERT_NE(sig.abi_name, nullptr);
  EXPECT_EQ(sig.abi_name->text, "\"C\"");
  EXPECT_EQ(sig.ident->text, "f");
  EXPECT_EQ(sig.generics.params.size(), 2u);
  EXPECT_EQ(sig.generics.predicates.size(), 1u);
  ASSERT_EQ(sig.inputs.size(), 3u);
  EXPECT_EQ(sig.inputs[0].kind, FnArgKind::Receiver);
  EXPECT_EQ(sig.inputs[1].kind, FnArgKind::Typed);
  EXPECT_EQ(sig.inputs[1].pat->kind, PatKind::Tuple);
  EXPECT_EQ(sig.inputs[2].pat->ident->text, "z");
  EXPECT_EQ(text_of(sig.params()), "& '~ a mut self , # [ a ] ( x , y ) : ( u8 , u8 ) , mut z : u8 ,");
  EXPECT_EQ(text_of(sig.output), "-~ > Result < ( ) , E >");
  ASSERT_TRUE(f->block.has_value());
  EXPECT_EQ(text_of(f->block->range), "{ z }");
  EXPECT_EQ(src->at(f->range.first_span()), "#");
  EXPECT_EQ(src->at(f->range.last_span()), "}");
}

TEST(SyntaxItemFn, ReceiverForms) {
  const char* forms[] = {"self", "mut self", "&self", "&mut self", "&'a self", "&'a mut self", "self: Box<Self>",
                         "mut self: Pin<&mut Self>"};
  for (const char* form : forms) {
    auto src = lexed(std::string("fn f(") + form + ") {}");
    Result<ItemFn> f = parse_item_fn(src->ts);
    ASSERT_TRUE(f.ok()) << form;
    ASSERT_EQ(f->sig.inputs.size(), 1u) << form;
    EXPECT_EQ(f->sig.inputs[0].kind, FnArgKind::Receiver) << form;
  }
}

TEST(SyntaxDeriveInput, StructShapes) {
  auto src = lexed(
      "/// A thing.\n#[derive(X)] pub struct A<T> where T: C {\n  /// The field.\n  #[kelp(rename = \"x\")] "
      "pub a: T,\n  b: Vec<u8>,\n}");
  Result<DeriveInput> d = parse_derive_input(src->ts);
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_EQ(d->kind, DataKind::Struct);
  EXPECT_EQ(d->attrs.size(), 2u);
  EXPECT_TRUE(d->attrs[0].path_is("doc"));
  EXPECT_EQ(d->vis.kind, VisKind::Public);
  EXPECT_EQ(d->ident->text, "A");
  EXPECT_EQ(d->generics.params.size(), 1u);
  EXPECT_TRUE(d->generics.has_where_clause);
  ASSERT_EQ(d->fields.kind, FieldsKind::Named);
  ASSERT_EQ(d->fields.fields.size(), 2u);
  const Field& a = d->fields.fields[0];
  EXPECT_EQ(a.attrs.size(), 2u);
  EXPECT_EQ(a.vis.kind, VisKind::Public);
  EXPECT_EQ(a.ident->text, "a");
  EXPECT_EQ(text_of(d->fields.fields[1].ty.range), "Vec < u8 >~");
  // A field spans its doc comment through its type; the input spans the item as received.
  EXPECT_EQ(src->at(a.range.first_span()), "/// The field.");
  EXPECT_EQ(src->at(a.range.last_span()), "T");
  EXPECT_EQ(src->at(d->range.first_span()), "/// A thing.");
  EXPECT_EQ(src->at(d->range.last_span()), "}");

  struct Shape {
    const char* input;
    FieldsKind kind;
    std::size_t fields;
  };
  const Shape shapes[] = {
      {"struct A(pub u8, Vec<T>);", FieldsKind::Unnamed, 2},
      {"struct A(pub (A, B));", FieldsKind::Unnamed, 1},
      {"struct A(pub(crate) u8, pub(in crate::m) u8, pub(self) u8, pub(super) u8);", FieldsKind::Unnamed, 4},
      {"struct A;", FieldsKind::Unit, 0},
      {"struct A<T>(T) where T: X;", FieldsKind::Unnamed, 1},
      {"struct A<T> where T: X;", FieldsKind::Unit, 0},
      {"struct A {}", FieldsKind::Named, 0},
      {"union U { a: u8, b: f32 }", FieldsKind::Named, 2},
  };
  for (const Shape& sh : shapes) {
    auto s = lexed(sh.input);
    Result<DeriveInput> r = parse_derive_input(s->ts);
    ASSERT_TRUE(r.ok()) << sh.input << ": " << r.error().message;
    EXPECT_EQ(r->fields.kind, sh.kind) << sh.input;
    EXPECT_EQ(r->fields.fields.size(), sh.fields) << sh.input;
  }
  auto tuple = lexed("struct A(pub (A, B));");
  Result<DeriveInput> t = parse_derive_input(tuple->ts);
  EXPECT_EQ(t->fields.fields[0].vis.kind, VisKind::Public);
  EXPECT_EQ(t->fields.fields[0].ty.kind, TypeKind::Tuple);
}

// A negative literal opens a generic argument list, as rustc reads `<-`, wherever a derive meets
// a type: field types, parameter defaults, where predicates, qualified paths, fn types.
TEST(SyntaxDeriveInput, NegativeConstArgumentsInTypes) {
  const char* const inputs[] = {
      "struct Reading { #[kelp(skip)] floor: Option<Level<-1>> }",
      "struct A<T = Foo<-1>>(T);",
      "struct A<T>(T) where Foo<-1>: Copy;",
      "struct A<const N: i32 = -1>(Foo<-1, -2>, Foo<{ -1 }>, Foo<'static, -1.5>);",
      "struct A(<Q<-1> as W<-2>>::X, fn(P<-1>) -> R<-1>, Bar<-1>::Baz<-2>, [Foo<-1>; 2]);",
      "enum E { A(Level<-1>), B { x: &'static Level<-1> } }",
  };
  for (const char* input : inputs) {
    auto src = lexed(input);
    Result<DeriveInput> d = parse_derive_input(src->ts);
    EXPECT_TRUE(d.ok()) << input << ": " << (d.ok() ? "" : d.error().message);
  }
  // In an expression `<-` stays a comparison with a negated operand, and `<=` never opens arguments.
  auto expr = lexed("a <- 1");
  ParseStream e(expr->ts);
  Result<Expr> cmp = parse_expr(e);
  ASSERT_TRUE(cmp.ok()) << cmp.error().message;
  EXPECT_EQ(cmp->kind, ExprKind::Binary);
  auto le = lexed("struct A(Foo<=u8>);");
  Result<DeriveInput> refused = parse_derive_input(le->ts);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(le->at(refused.error().start), "<");
}

// Each field, variant and parameter keeps the comma written after it; a trailing one is allowed.
TEST(SyntaxDeriveInput, ListElementsKeepTheirCommas) {
  auto fields = lexed("struct A { a: u8, b: u8, }");
  Result<DeriveInput> d = parse_derive_input(fields->ts);
  ASSERT_TRUE(d.ok()) << d.error().message;
  ASSERT_EQ(d->fields.fields.size(), 2u);
  EXPECT_NE(d->fields.fields[0].comma, nullptr);
  EXPECT_NE(d->fields.fields[1].comma, nullptr);
  auto variants = lexed("enum E { A, B }");
  Result<DeriveInput> e = parse_derive_input(variants->ts);
  ASSERT_TRUE(e.ok()) << e.error().message;
  EXPECT_NE(e->variants[0].comma, nullptr);
  EXPECT_EQ(e->variants[1].comma, nullptr);
  auto params = lexed("fn f(a: u8, b: u8) {}");
  Result<ItemFn> f = parse_item_fn(params->ts);
  ASSERT_TRUE(f.ok()) << f.error().message;
  EXPECT_NE(f->sig.inputs[0].comma, nullptr);
  EXPECT_EQ(f->sig.inputs[1].comma, nullptr);
}

TEST(SyntaxDeriveInput, EnumVariants) {
  auto src = lexed("#[repr(u8)] enum E<'a> { #[kelp(rename = \"a\")] A, B(u8, &'a str), C { x: u8 } = 3, D = 1 << 2, }");
  Result<DeriveInput> d = parse_derive_input(src->ts);
  ASSERT_TRUE(d.ok()) << d.error().message;
  ASSERT_EQ(d->variants.size(), 4u);
  EXPECT_EQ(d->variants[0].attrs.size(), 1u);
  EXPECT_EQ(d->variants[0].fields.kind, FieldsKind::Unit);
  EXPECT_EQ(d->variants[1].fields.kind, FieldsKind::Unnamed);
  EXPECT_EQ(d->variants[2].fields.kind, FieldsKind::Named);
  ASSERT_TRUE(d->variants[3].discriminant.has_value());
  EXPECT_EQ(d->variants[3].discriminant->kind, ExprKind::Binary);
  EXPECT_EQ(src->at(d->variants[2].range.first_span()), "C");
  EXPECT_EQ(src->at(d->variants[2].range.last_span()), "3");
  EXPECT_NE(d->variants[3].comma, nullptr);
}

// Fragments forwarded by `macro_rules!` arrive in invisible groups and parse as if written.
TEST(SyntaxInvisibleGroups, ForwardedFragmentsParse) {
  {
    auto src = lexed("$(a + b) * 2");
    TokenStream ts = invisible(src->ts);
    ParseStream s(ts);
    Result<Expr> e = parse_expr(s);
    ASSERT_TRUE(e.ok());
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(e->kind, ExprKind::Binary);
    EXPECT_EQ(render(e->range.to_stream(), false), "« a + b » * 2");
  }
  {
    auto src = lexed("$(pub) struct A { a: $(Vec<u8>), b: $($(u8)) } ");
    TokenStream ts = invisible(src->ts);
    Result<DeriveInput> d = parse_derive_input(ts);
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_EQ(d->vis.kind, VisKind::Public);
    EXPECT_EQ(d->fields.fields[0].ty.kind, TypeKind::Group);
    EXPECT_EQ(render(d->fields.fields[0].ty.range.to_stream(), false), "« Vec < u8 > »");
    EXPECT_EQ(render(d->fields.fields[1].ty.range.to_stream(), false), "« « u8 » »");
  }
  {
    auto src = lexed("$() struct A($(u8));");
    TokenStream ts = invisible(src->ts);
    Result<DeriveInput> d = parse_derive_input(ts);
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_EQ(d->vis.kind, VisKind::Inherited);
  }
  {
    auto src = lexed("fn f($(x): $(u8)) -> $(u8) { $(x) + 1 }");
    TokenStream ts = invisible(src->ts);
    EXPECT_TRUE(parse_item_fn(ts).ok());
  }
  {
    auto src = lexed("$(\"select 1\")");
    TokenStream ts = invisible(src->ts);
    ParseStream s(ts);
    Result<LitStr> lit = parse_lit_str(s);
    ASSERT_TRUE(lit.ok());
    EXPECT_EQ(lit->value, "select 1");
    EXPECT_TRUE(s.is_empty());
  }
}

TEST(SyntaxInvisibleGroups, LiteralLookupLooksThroughInvisibleGroupsOnly) {
  struct Case {
    const char* input;
    const char* literal;  // nullptr: no literal
  };
  const Case cases[] = {{"$($(false))", "false"}, {"$(\"x\")", "\"x\""}, {"7", "7"}, {"(false)", nullptr},
                        {"$(a)", nullptr},        {"-1", nullptr}};
  for (const Case& c : cases) {
    auto src = lexed(c.input);
    TokenStream ts = invisible(src->ts);
    ParseStream s(ts);
    Result<Expr> e = parse_expr(s);
    ASSERT_TRUE(e.ok()) << c.input;
    const Token* lit = literal_through_groups(*e);
    if (!c.literal) {
      EXPECT_EQ(lit, nullptr) << c.input;
    } else {
      ASSERT_NE(lit, nullptr) << c.input;
      EXPECT_EQ(lit->text, c.literal) << c.input;
    }
  }
}

TEST(SyntaxInvisibleGroups, RangesCuttingThroughAGroupCopyAsValidTrees) {
  auto src = lexed("$(a b) c");
  TokenStream ts = invisible(src->ts);
  ParseStream s(ts);
  ASSERT_TRUE(s.parse_ident().ok());  // `a`, inside the group
  const Token* begin = s.pos();
  while (s.bump()) {
  }
  TokenRange r = s.since(begin);
  EXPECT_EQ(render(r.to_stream(), false), "b c");
  EXPECT_EQ(r.to_stream().size(), 2u);
}

}  // namespace
}  // namespace kelp::syntax
