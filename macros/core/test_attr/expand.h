// test_attr/expand.h - `#[kelp::test]`: the annotated function turned into a test for the
// Rust test harness, run on the runtime's test support with its migrations and fixtures.
#ifndef KELP_TEST_ATTR_EXPAND_H
#define KELP_TEST_ATTR_EXPAND_H

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/vec.h"
#include "syntax/attribute.h"
#include "syntax/item_fn.h"
#include "test_attr/args.h"
#include "tokens/token.h"

namespace kelp::test_attr {

// The whole expansion: the argument tokens (parsed here) and the parsed function.
Result<TokenStream> expand(const TokenStream& args, const syntax::ItemFn& function);
// A function without parameters: its body run by `::kelp::test_block_on`.
TokenStream expand_simple(const syntax::ItemFn& function);
// A function with parameters, which the runtime supplies through `TestFn::run_test`.
Result<TokenStream> expand_advanced(const Vec<syntax::Meta>& list, const syntax::ItemFn& function);

// `path` with ".sql" appended when its last component has no extension.
std::string add_sql_extension_if_missing(std::string_view path);

}  // namespace kelp::test_attr

#endif
