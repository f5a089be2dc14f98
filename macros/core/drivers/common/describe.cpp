// drivers/common/describe.cpp - the describe record and its JSON form.
#include "drivers/common/describe.h"

namespace kelp::drivers {
namespace describe_detail {

// In the order of RustType: the scalars, then their arrays.
constexpr std::string_view kTypeNames[] = {
    "bool",      "i64",      "f64",      "String",      "Vec<u8>",      "i16",      "i32",      "f32",      "Json",
    "Vec<bool>", "Vec<i64>", "Vec<f64>", "Vec<String>", "Vec<Vec<u8>>", "Vec<i16>", "Vec<i32>", "Vec<f32>", "Vec<Json>",
};
constexpr std::size_t kTypeCount = sizeof kTypeNames / sizeof kTypeNames[0];
constexpr std::size_t kScalarCount = kTypeCount / 2;
static_assert(kTypeCount == static_cast<std::size_t>(RustType::JsonArray) + 1);
static_assert(kScalarCount == static_cast<std::size_t>(RustType::BoolArray));

// PostgreSQL allows at most 65535 parameters (SQLite 32766); more in a data file is not a real query.
constexpr std::uint32_t kMaxParameters = 65535;

void append_optional_string(std::string& out, const Optional<std::string>& text) {
  if (text) json::append_json_string(out, *text);
  else out += "null";
}

Error invalid(std::string_view what) {
  return Error::plain_error("invalid offline query data: `describe` " + std::string(what) +
                            "; run `cargo kelp prepare` to write it again");
}

Result<Optional<std::string>> optional_string(const json::Value& object, std::string_view key, std::string_view where) {
  Optional<json::Value> v = object.find(key);
  if (!v || v->is_null()) return Optional<std::string>{};
  if (v->kind() != json::ValueKind::String) return invalid(std::string(where) + "`" + std::string(key) + "` must be a string or null");
  return Optional<std::string>{std::string(v->text())};
}

// A JSON number that is a whole number in [0, max].
Optional<std::uint32_t> small_count(const json::Value& v, std::uint32_t max) {
  if (v.kind() != json::ValueKind::Number) return std::nullopt;
  std::string_view digits = v.text();
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > max) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

Result<DescribedColumn> read_column(const json::Value& v, std::size_t index) {
  std::string where = "column " + std::to_string(index) + ": ";
  if (v.kind() != json::ValueKind::Object) return invalid(where + "must be an object");
  DescribedColumn column;
  Optional<json::Value> name = v.find("name");
  if (!name || name->kind() != json::ValueKind::String) return invalid(where + "`name` must be a string");
  column.name = std::string(name->text());
  KELP_TRY(declared, optional_string(v, "declared_type", where));
  column.declared_type = std::move(declared);
  KELP_TRY(type, optional_string(v, "type", where));
  if (type) {
    column.type = rust_type_from_name(*type);
    if (!column.type) return invalid(where + "`type` names no known type");
  }
  Optional<json::Value> nullable = v.find("nullable");
  if (!nullable || nullable->kind() != json::ValueKind::Bool) return invalid(where + "`nullable` must be a boolean");
  column.nullable = nullable->as_bool();
  KELP_TRY(table, optional_string(v, "origin_table", where));
  column.origin_table = std::move(table);
  KELP_TRY(origin, optional_string(v, "origin_column", where));
  column.origin_column = std::move(origin);
  return column;
}

Status read_parameters(const json::Value& v, Describe& out) {
  if (v.kind() != json::ValueKind::Object) return invalid("`parameters` must be an object");
  Optional<json::Value> count = v.find("count");
  Optional<std::uint32_t> n = count ? small_count(*count, kMaxParameters) : std::nullopt;
  if (!n) return invalid("`parameters.count` must be a whole number up to 65535");
  out.parameter_count = *n;
  Optional<json::Value> names = v.find("names");
  if (!names || names->kind() != json::ValueKind::Array || names->size() != *n)
    return invalid("`parameters.names` must be an array of `parameters.count` entries");
  for (const json::Value& name : names->items()) {
    if (name.is_null()) out.parameter_names.push_back(std::nullopt);
    else if (name.kind() == json::ValueKind::String) out.parameter_names.push_back(std::string(name.text()));
    else return invalid("`parameters.names` entries must be strings or null");
  }
  Optional<json::Value> types = v.find("types");
  if (!types) return ok_status();
  if (types->kind() != json::ValueKind::Array || types->size() != *n)
    return invalid("`parameters.types` must be an array of `parameters.count` entries");
  for (const json::Value& type : types->items()) {
    if (type.is_null()) {
      out.parameter_types.push_back(std::nullopt);
      continue;
    }
    Optional<RustType> known = type.kind() == json::ValueKind::String ? rust_type_from_name(type.text()) : std::nullopt;
    if (!known) return invalid("`parameters.types` entries must name a known type or be null");
    out.parameter_types.push_back(known);
  }
  return ok_status();
}

}  // namespace describe_detail

std::string_view rust_type_name(RustType type) { return describe_detail::kTypeNames[static_cast<std::size_t>(type)]; }

Optional<RustType> rust_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < describe_detail::kTypeCount; ++i)
    if (describe_detail::kTypeNames[i] == name) return static_cast<RustType>(i);
  return std::nullopt;
}

Optional<RustType> array_of(RustType element) {
  const std::size_t i = static_cast<std::size_t>(element);
  if (i >= describe_detail::kScalarCount) return std::nullopt;
  return static_cast<RustType>(i + describe_detail::kScalarCount);
}

Optional<RustType> element_of(RustType array) {
  const std::size_t i = static_cast<std::size_t>(array);
  if (i < describe_detail::kScalarCount) return std::nullopt;
  return static_cast<RustType>(i - describe_detail::kScalarCount);
}

std::string describe_to_json(const Describe& describe) {
  using json::append_json_string;
  using describe_detail::append_optional_string;
  std::string out = "{\"version\":" + std::to_string(kDescribeVersion) + ",\"parameters\":{\"count\":" +
                    std::to_string(describe.parameter_count) + ",\"names\":[";
  for (std::size_t i = 0; i < describe.parameter_names.size(); ++i) {
    if (i > 0) out += ',';
    append_optional_string(out, describe.parameter_names[i]);
  }
  // Written only by drivers that know them, so that the other drivers' records stay as they were.
  if (!describe.parameter_types.empty()) {
    out += "],\"types\":[";
    for (std::size_t i = 0; i < describe.parameter_types.size(); ++i) {
      if (i > 0) out += ',';
      const Optional<RustType>& type = describe.parameter_types[i];
      if (type) append_json_string(out, rust_type_name(*type));
      else out += "null";
    }
  }
  out += "]},\"columns\":[";
  for (std::size_t i = 0; i < describe.columns.size(); ++i) {
    const DescribedColumn& c = describe.columns[i];
    if (i > 0) out += ',';
    out += "{\"name\":";
    append_json_string(out, c.name);
    out += ",\"declared_type\":";
    append_optional_string(out, c.declared_type);
    out += ",\"type\":";
    if (c.type) append_json_string(out, rust_type_name(*c.type));
    else out += "null";
    out += c.nullable ? ",\"nullable\":true" : ",\"nullable\":false";
    out += ",\"origin_table\":";
    append_optional_string(out, c.origin_table);
    out += ",\"origin_column\":";
    append_optional_string(out, c.origin_column);
    out += '}';
  }
  out += "]}";
  return out;
}

Result<Describe> describe_from_json(const json::Value& value) {
  using describe_detail::invalid;
  if (value.kind() != json::ValueKind::Object) return invalid("must be an object");
  Optional<json::Value> version = value.find("version");
  Optional<std::uint32_t> v = version ? describe_detail::small_count(*version, 0xFFFFFFFFu) : std::nullopt;
  if (!v) return invalid("has no `version`");
  if (*v != kDescribeVersion)
    return invalid("has version " + std::string(version->text()) + ", this build reads version " +
                   std::to_string(kDescribeVersion));
  Describe out;
  Optional<json::Value> parameters = value.find("parameters");
  if (!parameters) return invalid("has no `parameters`");
  KELP_CHECK(describe_detail::read_parameters(*parameters, out));
  Optional<json::Value> columns = value.find("columns");
  if (!columns || columns->kind() != json::ValueKind::Array) return invalid("`columns` must be an array");
  Vec<json::Value> items = columns->items();
  out.columns.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    KELP_TRY(column, describe_detail::read_column(items[i], i));
    out.columns.push_back(std::move(column));
  }
  return out;
}

}  // namespace kelp::drivers
