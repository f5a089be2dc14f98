// Describe-record fuzz target: any bytes as offline query data's `describe` value give a record
// or a clear error; a record read writes back to text that reads to the same record, and the code
// generator gives code or a macro error for it, whatever its column names and overrides hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/common/describe.h"
#include "drivers/common/generate.h"
#include "json/documents.h"
#include "tokens/lexer.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto value = kelp::json::parse(text);
  if (!value.ok()) return 0;
  auto record = kelp::drivers::describe_from_json(*value);
  if (!record.ok()) {
    require(record.error().plain && record.error().message.find("invalid offline query data") == 0);
    return 0;
  }
  const std::string written = kelp::drivers::describe_to_json(*record);
  auto reread = kelp::json::parse(written);
  require(reread.ok());
  auto again = kelp::drivers::describe_from_json(*reread);
  require(again.ok() && kelp::drivers::describe_to_json(*again) == written);

  static const kelp::TokenStream arg = *kelp::lex("x");
  static const kelp::drivers::DatabaseTarget target{"::kelp::sqlite", "::kelp::sqlite::SqliteRow"};
  for (auto kind : {kelp::query::RecordType::Kind::Inferred, kelp::query::RecordType::Kind::Scalar}) {
    kelp::query::QueryMacroInput input;
    input.sql = "SELECT";
    input.record_type.kind = kind;
    for (std::uint32_t i = 0; i < record->parameter_count && i < 64; ++i) input.args.push_back(arg);
    auto code = kelp::drivers::generate_query(input, *record, target);
    require(code.ok() || (!code.error().plain && !code.error().message.empty()));
  }
  return 0;
}
