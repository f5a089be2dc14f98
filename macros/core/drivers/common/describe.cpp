// drivers/common/describe.cpp - the describe record and its JSON form.
#include "drivers/common/describe.h"

namespace kelp::drivers {
namespace describe_detail {

constexpr std::string_view kTypeNames[] = {"bool", "i64", "f64", "String", "Vec<u8>"};

// SQLite allows at most 32766 parameters; more in a data file is not a real query.
constexpr std::uint32_t kMaxParameters = 32766;

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_optional_string(std::string& out, const Optional<std::string>& text) {
  if (text) append_json_string(out, *text);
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
  if (!n) return invalid("`parameters.count` must be a whole number up to 32766");
  out.parameter_count = *n;
  Optional<json::Value> names = v.find("names");
  if (!names || names->kind() != json::ValueKind::Array || names->size() != *n)
    return invalid("`parameters.names` must be an array of `parameters.count` entries");
  for (const json::Value& name : names->items()) {
    if (name.is_null()) out.parameter_names.push_back(std::nullopt);
    else if (name.kind() == json::ValueKind::String) out.parameter_names.push_back(std::string(name.text()));
    else return invalid("`parameters.names` entries must be strings or null");
  }
  return ok_status();
}

}  // namespace describe_detail

std::string_view rust_type_name(RustType type) { return describe_detail::kTypeNames[static_cast<std::size_t>(type)]; }

Optional<RustType> rust_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < sizeof describe_detail::kTypeNames / sizeof describe_detail::kTypeNames[0]; ++i)
    if (describe_detail::kTypeNames[i] == name) return static_cast<RustType>(i);
  return std::nullopt;
}

std::string describe_to_json(const Describe& describe) {
  using describe_detail::append_json_string;
  using describe_detail::append_optional_string;
  std::string out = "{\"version\":" + std::to_string(kDescribeVersion) + ",\"parameters\":{\"count\":" +
                    std::to_string(describe.parameter_count) + ",\"names\":[";
  for (std::size_t i = 0; i < describe.parameter_names.size(); ++i) {
    if (i > 0) out += ',';
    append_optional_string(out, describe.parameter_names[i]);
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
