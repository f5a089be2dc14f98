// Attributes, meta-item lists and the `#[name(...)]` list reader with its messages.
#include <gtest/gtest.h>

#include "syntax/derive_input.h"
#include "support/syntax_test_support.h"

namespace kelp::syntax {
namespace {

using testing::lexed;
using testing::render;

// The attributes of `⟨attrs⟩ struct S;`.
struct Attrs {
  std::unique_ptr<testing::Lexed> src;
  Vec<Attribute> attrs;
};

Attrs attrs_of(const std::string& attrs) {
  Attrs a{lexed(attrs + " struct S;"), {}};
  Result<DeriveInput> d = parse_derive_input(a.src->ts);
  EXPECT_TRUE(d.ok()) << attrs << ": " << (d.ok() ? "" : d.error().message);
  if (d.ok()) a.attrs = d->attrs;
  return a;
}

TEST(Attributes, MetaForms) {
  Attrs a = attrs_of("#[doc = \"x\"] #[path = concat!(\"a\")] #[a::b(c)] #[unsafe(no_mangle)] #[inline] /// d\n");
  ASSERT_EQ(a.attrs.size(), 6u);
  EXPECT_EQ(a.attrs[0].meta.style, MetaStyle::NameValue);
  EXPECT_EQ(a.attrs[0].meta.value.kind, ExprKind::Lit);
  EXPECT_EQ(a.attrs[1].meta.value.kind, ExprKind::Macro);
  EXPECT_EQ(a.attrs[2].meta.style, MetaStyle::List);
  EXPECT_EQ(a.attrs[2].meta.path.segments, 2u);
  EXPECT_FALSE(a.attrs[2].path_is("b"));
  EXPECT_TRUE(a.attrs[3].path_is("unsafe"));
  EXPECT_EQ(a.attrs[4].meta.style, MetaStyle::Path);
  EXPECT_TRUE(a.attrs[5].path_is("doc"));
  EXPECT_EQ(a.src->at(a.attrs[2].range.first_span()), "#");
  EXPECT_EQ(a.src->at(a.attrs[2].range.last_span()), "]");
}

// Reads every key of the first attribute: flags, `= "string"` values and one `(ident)` group.
std::string read_keys(const Attribute& attr, Status* status) {
  std::string seen;
  *status = parse_nested_meta(attr, [&](NestedMeta& m) -> Status {
    seen += seen.empty() ? "" : " ";
    seen += render(m.path().range.to_stream(), false);
    if (m.path_is("rename_all") || m.path_is("rename")) {
      KELP_TRY(lit, m.value_string());
      seen += "=" + lit.value;
    } else if (m.path_is("json") && m.peek_parenthesized()) {
      KELP_TRY(inner, m.parse_parenthesized());
      KELP_TRY(id, inner.parse_ident());
      KELP_CHECK(inner.finish());
      seen += "(" + std::string(id->text) + ")";
    }
    return ok_status();
  });
  return seen;
}

TEST(Attributes, NestedMetaReadsEveryKey) {
  struct Case {
    const char* attr;
    const char* keys;
  };
  const Case cases[] = {
      {"#[kelp()]", ""},
      {"#[kelp(transparent,)]", "transparent"},
      {"#[kelp(rename_all = \"snake_case\", json(nullable), json)]", "rename_all=snake_case json(nullable) json"},
      {"#[kelp(::a::b, type, r#x)]", ":~ : a :~ : b type r#x"},
      {"#[kelp(rename = r#\"a\"b\"#)]", "rename=a\"b"},
  };
  for (const Case& c : cases) {
    Attrs a = attrs_of(c.attr);
    ASSERT_FALSE(a.attrs.empty()) << c.attr;
    Status st = ok_status();
    EXPECT_EQ(read_keys(a.attrs[0], &st), c.keys) << c.attr;
    EXPECT_TRUE(st.ok()) << c.attr << ": " << (st.ok() ? "" : st.error().message);
  }
}

TEST(Attributes, NestedMetaMessagesAndAnchors) {
  struct Case {
    const char* attr;
    const char* message;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {"#[kelp]", "expected attribute arguments in parentheses: #[kelp(...)]", "kelp", "kelp"},
      {"#[a::kelp]", "expected attribute arguments in parentheses: #[a::kelp(...)]", "a", "kelp"},
      {"#[kelp = 1]", "expected parentheses: #[kelp(...)]", "=", "="},
      {"#[kelp(transparent = true)]", "expected `,`", "=", "="},
      {"#[kelp(a b)]", "expected `,`", "b", "b"},
      {"#[kelp(rename_all)]", "expected `=`", ")", ")"},
      {"#[kelp(rename_all x)]", "expected `=`", "x", "x"},
      {"#[kelp(rename_all = lower)]", "expected string literal", "lower", "lower"},
      {"#[kelp(rename_all = )]", "unexpected end of input, expected string literal", ")", ")"},
      {"#[kelp(\"x\")]", "unexpected literal in nested attribute, expected ident", "\"x\"", "\"x\""},
      {"#[kelp(=)]", "unexpected token in nested attribute, expected ident", "=", "="},
      {"#[kelp(::)]", "expected nested attribute", ")", ")"},
      {"#[kelp(a,,)]", "unexpected token in nested attribute, expected ident", ",", ","},
      {"#[kelp(json(x y))]", "unexpected token, expected `)`", "y", "y"},
      {"#[kelp(json())]", "unexpected end of input, expected identifier", ")", ")"},
  };
  for (const Case& c : cases) {
    Attrs a = attrs_of(c.attr);
    ASSERT_FALSE(a.attrs.empty()) << c.attr;
    Status st = ok_status();
    read_keys(a.attrs[0], &st);
    ASSERT_FALSE(st.ok()) << c.attr;
    EXPECT_EQ(st.error().message, c.message) << c.attr;
    EXPECT_EQ(a.src->at(st.error().start), c.start) << c.attr;
    EXPECT_EQ(a.src->at(st.error().end), c.end) << c.attr;
  }
}

TEST(Attributes, HandlerErrorsEndTheRead) {
  Attrs a = attrs_of("#[kelp(a, b, c)]");
  int calls = 0;
  Status st = parse_nested_meta(a.attrs[0], [&](NestedMeta& m) -> Status {
    ++calls;
    if (m.path_is("b")) return Error::at(m.path().first_ident->span, "stop");
    return ok_status();
  });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "stop");
  EXPECT_EQ(calls, 2);
}

TEST(Attributes, MetaListsOfReprAndTestArguments) {
  Attrs a = attrs_of("#[repr(C, align(4), packed = 2,)] #[repr]");
  ASSERT_EQ(a.attrs.size(), 2u);
  Result<Vec<Meta>> items = parse_meta_list(a.attrs[0]);
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].style, MetaStyle::Path);
  EXPECT_TRUE((*items)[0].path.is_ident("C"));
  EXPECT_EQ((*items)[1].style, MetaStyle::List);
  EXPECT_EQ(render(list_content((*items)[1]).to_stream(), false), "4");
  EXPECT_EQ((*items)[2].style, MetaStyle::NameValue);
  Result<Vec<Meta>> bare = parse_meta_list(a.attrs[1]);
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error().message, "expected attribute arguments in parentheses: #[repr(...)]");

  auto args = lexed("fixtures(\"a\", \"b\"), migrations = \"x\", migrator = \"crate::M\",");
  ParseStream s(args->ts);
  Result<Vec<Meta>> list = parse_meta_list(s);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(render(list_content((*list)[0]).to_stream(), false), "\"a\" , \"b\"");
  EXPECT_EQ(args->at((*list)[1].range.first_span()), "migrations");
  EXPECT_EQ(args->at((*list)[1].range.last_span()), "\"x\"");
  ParseStream empty(lexed("")->ts);
  EXPECT_TRUE(parse_meta_list(empty)->empty());
}

}  // namespace
}  // namespace kelp::syntax
