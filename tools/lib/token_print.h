// token_print.h - token streams as readable Rust source that lexes back to the same tokens.
#ifndef KELP_TOOLS_TOKEN_PRINT_H
#define KELP_TOOLS_TOKEN_PRINT_H

#include <string>

#include "tokens/token.h"

namespace kelp {

// Rust source for `tokens`: spacing of punctuation is kept (a space follows every alone
// punctuation mark that precedes another one), with line breaks after `;`, `{` and `}`.
std::string print_tokens(const TokenStream& tokens);

}  // namespace kelp

#endif
