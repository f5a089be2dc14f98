// `#[kelp(...)]` and `#[repr(...)]` read into the container and child records, and the five
// shape checks: values read, what is ignored, and every error with the source text it covers.
#include "derives/attributes.h"

#include <gtest/gtest.h>

#include "derives/context.h"

#include "support/derive_test_util.h"

namespace kelp {
namespace {

using testing::Item;

enum class Op { Container, Child, Transparent, Enum, WeakEnum, StrongEnum, Struct };

// The attributes of the first field (struct) or first variant (enum).
const Vec<syntax::Attribute>& first_child_attrs(const syntax::DeriveInput& d) {
  if (d.kind == syntax::DataKind::Enum) return d.variants.front().attrs;
  return d.fields.fields.front().attrs;
}

Result<Unit> run(Op op, const syntax::DeriveInput& d) {
  auto status = [](auto r) -> Result<Unit> {
    if (!r) return std::move(r).error();
    return Unit{};
  };
  switch (op) {
    case Op::Container: return status(parse_container_attributes(d.attrs));
    case Op::Child: return status(parse_child_attributes(first_child_attrs(d)));
    default: break;
  }
  // The checks run over the derive's context, which reads the container attributes first.
  KELP_TRY(cx, type_derive_context(d));
  switch (op) {
    case Op::Transparent: return check_transparent_attributes(cx);
    case Op::Enum: return check_enum_attributes(cx);
    case Op::WeakEnum: return check_weak_enum_attributes(cx);
    case Op::StrongEnum: return check_strong_enum_attributes(cx);
    case Op::Struct: return check_struct_attributes(cx);
    default: break;
  }
  return Unit{};
}

struct ErrorCase {
  Op op;
  const char* item;
  const char* message;
  const char* covered;  // the source text from the error's start to its end
};

const ErrorCase kErrors[] = {
    // The list form and the grammar of the items.
    {Op::Container, "#[kelp] struct S;", "expected attribute arguments in parentheses: #[kelp(...)]", "kelp"},
    {Op::Container, "#[kelp = \"x\"] struct S;", "expected parentheses: #[kelp(...)]", "="},
    {Op::Container, "#[kelp(,)] struct S;", "unexpected token in nested attribute, expected ident", ","},
    {Op::Container, "#[kelp(transparent,,)] struct S;", "unexpected token in nested attribute, expected ident", ","},
    {Op::Container, "#[kelp(\"x\")] struct S;", "unexpected literal in nested attribute, expected ident", "\"x\""},
    {Op::Container, "#[kelp(transparent = true)] struct S;", "expected `,`", "="},
    {Op::Container, "#[kelp(transparent no_pg_array)] struct S;", "expected `,`", "no_pg_array"},
    {Op::Container, "#[kelp(rename_all)] struct S;", "expected `=`", ")"},
    {Op::Container, "#[kelp(rename_all \"lowercase\")] struct S;", "expected `=`", "\"lowercase\""},
    {Op::Container, "#[kelp(rename_all = lower)] struct S;", "expected string literal", "lower"},
    {Op::Container, "#[kelp(rename_all = b\"lowercase\")] struct S;", "expected string literal", "b\"lowercase\""},
    {Op::Container, "#[kelp(rename_all = )] struct S;", "unexpected end of input, expected string literal", ")"},
    // Container keys.
    {Op::Container, "#[kelp(rename_all = \"Snake_Case\")] struct S;", "unexpected value for rename_all",
     "\"Snake_Case\""},
    {Op::Container, "#[kelp(rename_all = \"snake_case\", rename_all = \"lowercase\")] struct S;",
     "duplicate attribute", "\"lowercase\""},
    {Op::Container, "#[kelp(rename_all = \"snake_case\")] #[kelp(rename_all = \"Bad\")] struct S;",
     "unexpected value for rename_all", "\"Bad\""},
    {Op::Container, "#[kelp(type_name = \"a\")] #[kelp(type_name = \"\")] struct S;", "duplicate attribute", "\"\""},
    {Op::Container, "#[kelp(transparent, transparent)] struct S;", "duplicate attribute",
     "#[kelp(transparent, transparent)]"},
    {Op::Container, "#[kelp(transparent)] #[kelp(no_pg_array, transparent)] struct S;", "duplicate attribute",
     "#[kelp(no_pg_array, transparent)]"},
    {Op::Container, "#[kelp(no_pg_array)] #[kelp(no_pg_array)] struct S;", "duplicate attribute",
     "#[kelp(no_pg_array)]"},
    {Op::Container, "#[kelp(default)]\n#[kelp(default)] struct S;", "duplicate attribute", "#[kelp(default)]"},
    {Op::Container, "#[kelp(bogus)] struct S;", "unexpected attribute", "bogus"},
    {Op::Container, "#[kelp(rename = \"x\")] struct S;", "unexpected attribute", "rename"},
    {Op::Container, "#[kelp(a::b)] struct S;", "unexpected attribute", "a::b"},
    {Op::Container, "#[kelp(::transparent)] struct S;", "unexpected attribute", "::transparent"},
    {Op::Container, "#[kelp(r#transparent)] struct S;", "unexpected attribute", "r#transparent"},
    // `#[repr(...)]`.
    {Op::Container, "#[repr(u8)] #[repr(u16)] enum E { A }", "duplicate attribute", "u16"},
    {Op::Container, "#[repr(u8)] #[repr(C, packed,)] enum E { A }", "duplicate attribute", "C, packed,"},
    {Op::Container, "#[repr] enum E { A }", "expected attribute arguments in parentheses: #[repr(...)]", "repr"},
    {Op::Container, "#[repr = \"u8\"] enum E { A }", "expected parentheses: #[repr(...)]", "="},
    {Op::Container, "#[repr(u8 u16)] enum E { A }", "expected `,`", "u16"},
    {Op::Container, "#[repr(::u8)] enum E { A }", "expected a single identifier in #[repr(..)]", "::u8"},
    {Op::Container, "#[repr(align(2), core::primitive::u8)] enum E { A }",
     "expected a single identifier in #[repr(..)]", "core::primitive::u8"},
    // Child keys.
    {Op::Child, "struct S { #[kelp(rename = \"a\", rename = \"b\")] f: i32 }", "duplicate attribute", "\"b\""},
    {Op::Child, "struct S { #[kelp(rename = \"a\")] #[kelp(rename = \"a\")] f: i32 }", "duplicate attribute",
     "\"a\""},
    {Op::Child, "struct S { #[kelp(try_from = \"i64\")] #[kelp(try_from = \"not a type\")] f: i32 }",
     "duplicate attribute", "\"not a type\""},
    {Op::Child, "struct S { #[kelp(try_from = \"a sentence\")] f: i32 }", "unexpected token", "\"a sentence\""},
    {Op::Child, "struct S { #[kelp(try_from = \"i64, i32\")] f: i32 }", "unexpected token", "\"i64, i32\""},
    {Op::Child, "struct S { #[kelp(try_from = i64)] f: i32 }", "expected string literal", "i64"},
    {Op::Child, "struct S { #[kelp(rename)] f: i32 }", "expected `=`", ")"},
    {Op::Child, "struct S { #[kelp(foo = \"x\")] f: i32 }", "expected `,`", "="},
    {Op::Child, "struct S { #[kelp(foo(x))] f: i32 }", "expected `,`", "("},
    {Op::Child, "struct S { #[kelp(skip = true)] f: i32 }", "expected `,`", "="},
    {Op::Child, "struct S { #[kelp(flatten)] #[kelp(json)] f: i32 }",
     "Cannot use `json` and `flatten` together on the same field", "#[kelp(json)]"},
    {Op::Child, "struct S { #[kelp(json, flatten)] f: i32 }",
     "Cannot use `json` and `flatten` together on the same field", "#[kelp(json, flatten)]"},
    {Op::Child, "struct S { #[kelp(json(nullable))] #[kelp(rename = \"x\")] #[kelp(flatten)] f: i32 }",
     "Cannot use `json` and `flatten` together on the same field", "#[kelp(flatten)]"},
    {Op::Child, "struct S { #[kelp(json(other))] f: i32 }",
     "Unrecognized `json` attribute. Valid values are `json` or `json(nullable)`", "<call site>"},
    {Op::Child, "struct S { #[kelp(json(r#nullable))] f: i32 }",
     "Unrecognized `json` attribute. Valid values are `json` or `json(nullable)`", "<call site>"},
    {Op::Child, "struct S { #[kelp(json())] f: i32 }", "unexpected end of input, expected identifier", ")"},
    {Op::Child, "struct S { #[kelp(json(\"nullable\"))] f: i32 }", "expected identifier", "\"nullable\""},
    {Op::Child, "struct S { #[kelp(json(nullable, x))] f: i32 }", "unexpected token, expected `)`", ","},
    {Op::Child, "struct S { #[kelp(json = \"x\")] f: i32 }", "expected `,`", "="},
    {Op::Child, "enum E { #[kelp] A }", "expected attribute arguments in parentheses: #[kelp(...)]", "kelp"},
    // The checks.
    {Op::Transparent, "#[kelp(rename_all = \"lowercase\")] struct S(i32);", "unexpected #[kelp(rename_all = ..)]",
     "i32"},
    {Op::Transparent, "struct S(#[kelp(rename = \"x\")] pub Vec<u8>);", "unexpected #[kelp(rename = ..)]",
     "#[kelp(rename = \"x\")] pub Vec<u8>"},
    {Op::Transparent, "#[kelp(bogus)] struct S(#[kelp(rename = \"x\")] i32);", "unexpected attribute", "bogus"},
    {Op::Transparent, "#[kelp(rename_all = \"lowercase\")] struct S(#[kelp(foo = \"\")] i32);",
     "unexpected #[kelp(rename_all = ..)]", "#[kelp(foo = \"\")] i32"},
    {Op::Enum, "#[kelp(transparent)] #[repr(u8)] enum E { A }", "unexpected #[kelp(transparent)]",
     "#[kelp(transparent)] #[repr(u8)] enum E { A }"},
    {Op::WeakEnum, "#[kelp(transparent)]\nenum E { A }", "unexpected #[kelp(transparent)]",
     "#[kelp(transparent)]\nenum E { A }"},
    {Op::WeakEnum, "#[repr(align(8))] enum E { A }", "expected #[repr(..)]", "#[repr(align(8))] enum E { A }"},
    {Op::WeakEnum, "/// Doc.\npub enum E { A }", "expected #[repr(..)]", "/// Doc.\npub enum E { A }"},
    {Op::WeakEnum, "#[repr(i32)] #[kelp(rename_all = \"lowercase\")] enum E { A }",
     "unexpected #[kelp(rename_all = ..)]", "#[repr(i32)] #[kelp(rename_all = \"lowercase\")] enum E { A }"},
    {Op::WeakEnum, "#[repr(i32)] enum E { A, #[kelp(rename = \"b\")] B = 2, C }", "unexpected #[kelp(rename = ..)]",
     "#[kelp(rename = \"b\")] B = 2"},
    {Op::WeakEnum, "#[repr(i32)] enum E { A, #[kelp(json(x))] B, #[kelp(rename = \"c\")] C }",
     "Unrecognized `json` attribute. Valid values are `json` or `json(nullable)`", "<call site>"},
    {Op::StrongEnum, "#[repr(u8)] enum E { A }", "unexpected #[repr(..)]", "#[repr(u8)] enum E { A }"},
    {Op::StrongEnum, "#[repr(u8)] #[kelp(transparent)] enum E { A }", "unexpected #[kelp(transparent)]",
     "#[repr(u8)] #[kelp(transparent)] enum E { A }"},
    {Op::Struct, "#[kelp(transparent, rename_all = \"lowercase\")] #[repr(C)] struct S { a: i32 }",
     "unexpected #[kelp(transparent)]", "#[kelp(transparent, rename_all = \"lowercase\")] #[repr(C)] struct S { a: i32 }"},
    {Op::Struct, "#[repr(C)] #[kelp(rename_all = \"lowercase\")] struct S { a: i32 }",
     "unexpected #[kelp(rename_all = ..)]", "#[repr(C)] #[kelp(rename_all = \"lowercase\")] struct S { a: i32 }"},
    {Op::Struct, "#[repr(C)] struct S { a: i32 }", "unexpected #[repr(..)]", "#[repr(C)] struct S { a: i32 }"},
    {Op::Struct, "struct S { a: i32, #[kelp(rename = \"x\")] pub(crate) b: i32, #[kelp(rename = \"y\")] c: i32 }",
     "unexpected #[kelp(rename = ..)]", "#[kelp(rename = \"x\")] pub(crate) b: i32"},
};

TEST(Attributes, ErrorsAndTheirSpans) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<Unit> r = run(c.op, item.input());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_FALSE(r.error().plain);
    EXPECT_EQ(item.covered(r.error()), c.covered);
  }
}

TEST(Attributes, ContainerValues) {
  Item item(
      "/// Doc comment.\n#[allow(dead_code)] #[kelp()] #[kelp(transparent,)]\n"
      "#[kelp(no_pg_array, default, rename_all = \"camelCase\", type_name = r\"my\\type\")]\n"
      "#[kelp::x(whatever)] #[serde(rename = 1)] #[repr(C, i32)] struct S;");
  ASSERT_TRUE(item.ok());
  Result<KelpContainerAttributes> r = parse_container_attributes(item.input().attrs);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(r->transparent);
  EXPECT_TRUE(r->no_pg_array);
  EXPECT_TRUE(r->default_);
  EXPECT_EQ(r->rename_all, RenameConvention::CamelCase);
  ASSERT_TRUE(r->type_name.has_value());
  EXPECT_EQ(r->type_name->name, "my\\type");
  EXPECT_EQ(item.text_of(r->type_name->span), "r\"my\\type\"");
  ASSERT_TRUE(r->repr.has_value());
  EXPECT_EQ(r->repr->text, "C");
  EXPECT_EQ(item.text_of(r->repr->span), "C");
}

TEST(Attributes, ContainerDefaultsAndRepr) {
  struct Case {
    const char* item;
    const char* repr;  // nullptr: unset
  };
  const Case cases[] = {
      {"struct S;", nullptr},
      {"#[kelp()] enum E { A }", nullptr},
      {"#[repr(u8)] enum E { A }", "u8"},
      {"#[repr(align(4))] enum E { A }", nullptr},
      {"#[repr(align(4), packed = 2, u16,)] enum E { A }", "u16"},
      {"#[repr(align(4))] #[repr(i64)] enum E { A }", "i64"},
      {"#[repr(i32)] #[repr(align(4))] enum E { A }", "i32"},
      {"#[repr()] enum E { A }", nullptr},
      {"#[r#repr(u8)] enum E { A }", nullptr},
      {"#[core::repr(u8)] enum E { A }", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<KelpContainerAttributes> r = parse_container_attributes(item.input().attrs);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->repr.has_value(), c.repr != nullptr);
    if (c.repr && r->repr) {
      EXPECT_EQ(r->repr->text, c.repr);
    }
    EXPECT_FALSE(r->transparent);
    EXPECT_FALSE(r->rename_all.has_value());
  }
}

TEST(Attributes, TypeNameValue) {
  Item item("#[kelp(type_name = \"a\\\"b\\u{e9}\")] struct S;");
  ASSERT_TRUE(item.ok());
  Result<KelpContainerAttributes> r = parse_container_attributes(item.input().attrs);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->type_name->name, "a\"b\xc3\xa9");
}

TEST(Attributes, ChildValues) {
  Item item(
      "struct S {\n"
      "  #[kelp(json(nullable))] a: i32,\n"
      "  #[kelp(json(nullable), json)] b: i32,\n"
      "  #[kelp(json)] #[kelp(json(nullable))] c: i32,\n"
      "  #[kelp(try_from = \"Vec<u8>\", rename = \"\")] d: i32,\n"
      "  #[kelp(default, default, skip, skip, flatten, foo, bar::baz)] #[other(json, flatten)] e: i32,\n"
      "  /// Doc.\n  #[kelp(rename = \"x\")] #[kelp()] f: i32,\n"
      "}");
  ASSERT_TRUE(item.ok());
  const auto& fields = item.input().fields.fields;
  std::vector<KelpChildAttributes> got;
  for (const auto& f : fields) {
    Result<KelpChildAttributes> r = parse_child_attributes(f.attrs);
    ASSERT_TRUE(r.ok()) << r.error().message;
    got.push_back(std::move(r).value());
  }
  EXPECT_EQ(got[0].json, JsonMode::Nullable);
  EXPECT_EQ(got[1].json, JsonMode::Plain);
  EXPECT_EQ(got[2].json, JsonMode::Nullable);
  ASSERT_TRUE(got[3].try_from.has_value());
  EXPECT_TRUE(testing::same_tokens(*got[3].try_from, "$Vec $< $u8 $>"));
  for (const Token& t : got[3].try_from->tokens()) EXPECT_EQ(item.text_of(t.span), "\"Vec<u8>\"");
  EXPECT_EQ(got[3].rename, "");
  EXPECT_FALSE(got[3].json.has_value());
  EXPECT_TRUE(got[4].default_ && got[4].skip && got[4].flatten);
  EXPECT_FALSE(got[4].json.has_value());
  EXPECT_FALSE(got[4].rename.has_value());
  EXPECT_EQ(got[5].rename, "x");
  EXPECT_FALSE(got[5].default_ || got[5].skip || got[5].flatten || got[5].try_from);
}

TEST(Attributes, ChecksPassWithTheRecordsTheyRead) {
  struct Case {
    const char* item;
    Status (*check)(const DeriveContext&);
  };
  const Case cases[] = {
      // `transparent` is not required; `foo` on the field is ignored.
      {"#[kelp(type_name = \"m\")] struct Meters(#[kelp(foo)] f64);", check_transparent_attributes},
      {"#[repr(u8)] #[kelp(no_pg_array)] enum E { A, B(i32) = 3 }", check_weak_enum_attributes},
      // The string-backed check does not read the variants.
      {"#[kelp(rename_all = \"snake_case\")] enum E { #[kelp(bogus = 1)] A }", check_strong_enum_attributes},
      {"#[kelp(default)] struct S { #[kelp(default, json)] a: i32, #[kelp(try_from = \"u8\")] b: i32 }",
       check_struct_attributes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Item item(c.item);
    ASSERT_TRUE(item.ok());
    Result<DeriveContext> cx = type_derive_context(item.input());
    ASSERT_TRUE(cx.ok()) << cx.error().message;
    Status checked = c.check(*cx);
    EXPECT_TRUE(checked.ok()) << checked.error().message;
  }
  Item weak("#[repr(u8)] #[kelp(no_pg_array)] enum E { A, B(i32) = 3 }");
  Result<DeriveContext> cx = type_derive_context(weak.input());
  ASSERT_TRUE(cx.ok());
  EXPECT_EQ(cx->container.repr->text, "u8");
  EXPECT_TRUE(cx->container.no_pg_array);
  EXPECT_EQ(cx->shape, DeriveShape::WeakEnum);
  ASSERT_EQ(cx->children.size(), 2u);
  EXPECT_EQ(cx->children[1].ident()->text, "B");
}

}  // namespace
}  // namespace kelp
