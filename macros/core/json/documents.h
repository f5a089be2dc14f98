// json/documents.h - strict JSON reading (RFC 8259 on UTF-8 bytes) and the two documents the
// query macros read: `cargo metadata` output and offline query data files. Messages name what
// was wrong and where ("missing field `describe` at line 5 column 1").
#ifndef KELP_JSON_DOCUMENTS_H
#define KELP_JSON_DOCUMENTS_H

#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace kelp::json {

// The whole message, position included.
struct JsonError {
  std::string message;
};

// One JSON value followed by whitespace only. Containers nest at most 127 deep.
Result<Value, JsonError> parse(std::string_view text);

// The two documents are read as serde_json reads them into a struct: a value under a key
// other than the struct's is skipped with its syntax alone checked (a number there may be
// out of range), where `parse` and the values read hold it to every rule.

// `cargo metadata` output: an object whose key `workspace_root` holds a string (other keys
// ignored, that key twice refused), or a one-element array holding the string.
Result<std::string, JsonError> read_workspace_root(std::string_view document);

// Offline query data: keys `db_name`, `query`, `describe`, `hash` in any order, all
// required, none twice, others ignored, `describe` any value kept whole; or an array of
// exactly those four values in that order.
struct OfflineQueryDocument {
  std::string db_name;
  std::string query;
  Value describe;
  std::string hash;
};
Result<OfflineQueryDocument, JsonError> read_offline_query_data(std::string_view document);

}  // namespace kelp::json

#endif
