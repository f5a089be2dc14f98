// host/wire.h - the compact byte form in which token streams cross the C ABI, both ways.
//
// A stream is a sequence of records. Integers are unsigned LEB128 varints; texts are a
// varint byte length then UTF-8 bytes. Span ids index the span table the Rust side keeps
// for one call (0 = call site).
//   tag 0 Ident      span, text (name without r#)      | tag 8  raw Ident, same fields
//   tag 1 Punct      span, one byte (ASCII char)        | tag 9  joint Punct, same fields
//   tag 2 Literal    span, text (source form)
//   tag 3 Group      delimiter byte (0 () 1 {} 2 [] 3 none), span, open span, close span
//   tag 4 GroupEnd   (no fields)
// Input groups carry three distinct spans; output groups may repeat one span three times.
// The answer of one call starts with a status byte (see host/abi.h).
#ifndef KELP_HOST_WIRE_H
#define KELP_HOST_WIRE_H

#include <string>
#include <string_view>

#include "tokens/token.h"
#include "base/result.h"

namespace kelp {

// Decodes `bytes` into a stream whose texts view `bytes`. A malformed buffer is an error.
Result<TokenStream> decode_tokens(std::string_view bytes);

// Appends the wire form of `tokens` to `out`.
void encode_tokens(const TokenStream& tokens, std::string& out);

// The same in two steps, for a buffer allocated elsewhere: at most wire_size_bound(tokens)
// bytes are written at `at`; write_tokens returns the end of what it wrote.
std::size_t wire_size_bound(const TokenStream& tokens);
char* write_tokens(const TokenStream& tokens, char* at);

}  // namespace kelp

#endif
