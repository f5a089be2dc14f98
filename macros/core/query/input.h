// query/input.h - the input of `expand_query!`: a flat list of `key = value` entries, parsed
// into a QueryMacroInput, and the SQL text it names (inline, or read from a file).
#ifndef KELP_QUERY_INPUT_H
#define KELP_QUERY_INPUT_H

#include <cstdint>
#include <string>

#include "base/optional.h"
#include "base/result.h"
#include "base/vec.h"
#include "tokens/token.h"

namespace kelp::query {

// Where the SQL text comes from: the text itself, or a file path exactly as written.
struct QuerySrc {
  enum class Kind : std::uint8_t { Inline, File };
  Kind kind = Kind::Inline;
  std::string text;  // Inline: the SQL; File: the written path
};

// What kind of record the query produces.
struct RecordType {
  enum class Kind : std::uint8_t { Inferred, Explicit, Scalar };
  Kind kind = Kind::Inferred;
  TokenStream type;  // Explicit: the type's tokens, with their spans
};

struct QueryMacroInput {
  std::string sql;
  SpanId source_span = kCallSite;
  RecordType record_type;
  Vec<TokenStream> args;  // each argument expression's tokens, in order
  bool checked = true;
  Optional<std::string> file_path;  // canonical path of a file source
};

// The whole input token stream as query input; any failure is a macro error.
Result<QueryMacroInput> parse_query_input(const TokenStream& input);

// The canonical absolute path of a File source (nullopt for Inline, without touching the disk).
Result<Optional<std::string>> file_path(const QuerySrc& source, SpanId source_span);
// The SQL text: an Inline source's text, or the content of a File source's file.
Result<std::string> resolve(QuerySrc source, SpanId source_span);
// The file at `path` (relative to the package root) as UTF-8 text.
Result<std::string> read_file_src(const std::string& path, SpanId source_span);

}  // namespace kelp::query

#endif
