// tools/lib/file_expansion.h - a whole Rust source file with every kelp macro on its items
// expanded where rustc puts the result (kelp-expand without a macro name).
#ifndef KELP_TOOLS_FILE_EXPANSION_H
#define KELP_TOOLS_FILE_EXPANSION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "source_map.h"
#include "tokens/token.h"

namespace kelp::tools {

// A macro's error, with the invocation it came from (a plain error points there).
struct ExpansionFailure {
  Error error;
  SpanId call_start = kCallSite;
  SpanId call_end = kCallSite;
};

// What `#[cfg_attr(PRED, ...)]` predicates are decided by: the names set (`--cfg NAME`) and the
// name-value pairs (`feature = "x"`). Undecided, every predicate is left alone.
struct CfgOptions {
  bool decided = false;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> pairs;
};

// Kelp derives behind a `cfg_attr` whose predicate was not decided.
struct GatedDerive {
  std::string item;       // the item's name
  std::string derives;    // the derive paths as written, comma-separated
  std::string predicate;  // the predicate as written
  std::uint32_t at = 0;   // byte offset of the attribute
};

struct FileExpansion {
  // The file, or with `only_item` the items of that name, with each expansion in place: a
  // derive's output after its item (the kelp names leave the `#[derive(...)]` list), a
  // `#[kelp::test]` function replaced by its output, a `migrate!(...)` by its expression.
  std::string text;
  // The macro errors met, in source order; a failed expansion leaves its place unchanged.
  std::vector<ExpansionFailure> errors;
  std::size_t expanded = 0;       // invocations expanded
  std::size_t items_matched = 0;  // items of the name `only_item`
  std::vector<GatedDerive> gated;  // derives left alone, their predicates undecided
};

// Expands the kelp macros found on the items of `source`, whose tokens are `tokens` with the
// spans recorded in `map`: the derives named in `#[derive(...)]` by any path ending in `Encode`,
// `Decode`, `Type` or `FromRow` (also inside `#[cfg_attr(PRED, ...)]` whose PRED `cfg` decides
// true; a decided `cfg_attr` is unfolded or dropped in the derive's input, as the compiler
// does), `#[kelp::test]` on functions (with the derives on items inside the function expanded
// in its output), and `migrate!` invocations. With a non-empty `only_item`, only the structs,
// enums, unions, functions and statics of that name. Fails with the parser's error when the
// file does not parse as items.
Result<FileExpansion> expand_file(std::string_view source, const TokenStream& tokens, const SourceMap& map,
                                  std::string_view only_item, const CfgOptions& cfg = {});

}  // namespace kelp::tools

#endif
