// entry/entry.h - the seven entry operations: parse the input, call the macro's expander, and turn
// its result into output tokens (the generated code or one of the two compile-error forms).
#ifndef KELP_ENTRY_ENTRY_H
#define KELP_ENTRY_ENTRY_H

#include <cstdint>
#include <string_view>

#include "base/optional.h"
#include "base/result.h"
#include "tokens/token.h"

namespace kelp {

// Declaration order of the macro package; the Rust side passes these ids.
enum class MacroId : std::uint32_t { ExpandQuery, Encode, Decode, Type, FromRow, Migrate, Test };
inline constexpr std::uint32_t kMacroCount = 7;

// The macro's name as users write it (`Type`, `migrate`, ...); nullopt for an unknown name.
Optional<MacroId> macro_by_name(std::string_view name);

// Steps 1 to 3: parse and expand. `args` is the attribute's own tokens (for `test` only).
// The error keeps its kind: a macro error or a plain error.
Result<TokenStream> expand_macro(MacroId id, const TokenStream& input, const TokenStream* args);

// The whole entry operation: the expansion, or the compile-error form of its failure.
TokenStream run_macro(MacroId id, const TokenStream& input, const TokenStream* args);

// `::core::compile_error! { "message" }` at the error's spans, or for a plain error
// `::std::compile_error!("message")` at the call site.
TokenStream compile_error_tokens(const Error& error);
// The same where the output replaces an item: a plain error's macro call is followed by `;`,
// so that the compiler reports only the error itself.
TokenStream item_compile_error_tokens(const Error& error);

}  // namespace kelp

#endif
