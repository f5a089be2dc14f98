// test_attr/templates.h - the code templates of the test attribute, one table: each template's text and
// the arguments its emit sites pass, with which the template tests fill it.
#ifndef KELP_TEST_ATTR_TEMPLATES_H
#define KELP_TEST_ATTR_TEMPLATES_H

#include "quote/template_source.h"

namespace kelp {

inline constexpr TemplateSource kTestAttrTemplates[] = {
    // expand.cpp
    {"expand.fixture",
     "::kelp::testing::TestFixture { path: #path, contents: include_str!(#path), }",
     "path"},
    {"expand.statement", "args.migrator(&#migrator);", "migrator"},
    // The user's block keeps braces of its own inside the generated ones, which rustc's
    // `unused_braces` lint flags when the block is one line long; the user can neither see nor
    // remove them, so the function holding them allows the lint.
    {"expand.simple",
     R"(
    #[::core::prelude::v1::test]
    #attrs
    #[allow(unused_braces)]
    fn #name() #ret {
        ::kelp::test_block_on(async { #block })
    })",
     "attrs name ret block"},
    {"expand.advanced",
     R"(
    #attrs
    #[::core::prelude::v1::test]
    fn #name() #ret {
        #[allow(unused_braces)]
        async fn #name(#params) #ret { #block }
        #bind_early
        let mut args = ::kelp::testing::TestArgs::new(concat!(module_path!(), "::", stringify!(#name)));
        #migrations
        args.fixtures(&[#fixtures]);
        #bind
        ::kelp::testing::TestFn::run_test(f, args)
    })",
     "attrs name ret params block migrations fixtures bind_early bind"},
    {"expand.bind", "let f: fn(#holes) -> _ = #name;", "holes name"},
};

// The template of `key`, found while compiling: an unknown key does not compile.
consteval const TemplateSource& test_attr_template(std::string_view key) {
  return find_template(kTestAttrTemplates, key);
}

}  // namespace kelp

#endif
