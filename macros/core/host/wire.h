// host/wire.h - the compact byte form in which token streams cross the C ABI, both ways.
//
// A stream is a sequence of records with no header or terminator: the buffer's length ends it.
// Integers are unsigned LEB128 varints of at most five bytes, values below 2^32; texts are a
// varint byte length then that many bytes of UTF-8. A span is a varint id into the span table
// the Rust side keeps for one call (0 = call site; Rust maps an id beyond the table to the
// call site). Each record starts with a tag byte; bit 3 (8) is a flag on identifiers and
// punctuation marks:
//   tag 0 Ident      span, text (the name, without r#)  | tag 8  the same, a raw identifier
//   tag 1 Punct      span, one byte (an ASCII char)     | tag 9  the same, joint spacing
//   tag 2 Literal    span, text (its source form, suffix included)
//   tag 3 Group      delimiter byte (0 () 1 {} 2 [] 3 none), span, open span, close span;
//                    its contents follow as records, up to the matching GroupEnd
//   tag 4 GroupEnd   no fields
// Input groups carry the three spans of the host's group. Output groups carry the span of the
// Group entry, its opening span and the span of its GroupEnd entry, but the Rust side gives a
// rebuilt group the first one alone (the host sets one span for a whole group).
// The answer's kind is kelp_expand's return value (host/abi.h): output tokens in this form, or
// a panic message as plain UTF-8 bytes.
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
