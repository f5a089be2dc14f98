// JSON fuzz target: any bytes give a value or an error; an accepted document serialised and
// read again gives the same value; the document readers answer without fault, and what they
// accept is valid JSON but for the values they skip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "json/documents.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exactly sized copy, so that reads past the end are caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto value = kelp::json::parse(text);
  if (value.ok()) {
    const std::string again = kelp::json::to_json(*value);
    auto reread = kelp::json::parse(again);
    require(reread.ok() && *reread == *value);
    require(kelp::json::to_json(*reread) == again);
  } else {
    require(value.error().message.find(" at line ") != std::string::npos);
  }
  auto root = kelp::json::read_workspace_root(text);
  require(root.ok() || !root.error().message.empty());
  auto offline = kelp::json::read_offline_query_data(text);
  require(offline.ok() || !offline.error().message.empty());
  // Whatever a document reader accepts is valid JSON, but for what it skips under ignored keys
  // (syntax alone is checked there, as serde_json does): numbers out of range, strings that
  // are not UTF-8 or hold unpaired surrogates, nesting past the limit.
  if ((root.ok() || offline.ok()) && !value.ok()) {
    const std::string& why = value.error().message;
    require(why.starts_with("number out of range") || why.starts_with("invalid unicode code point") ||
            why.starts_with("lone leading surrogate in hex escape") || why.starts_with("unexpected end of hex escape") ||
            why.starts_with("recursion limit exceeded"));
  }
  return 0;
}
