// json/documents.cpp - `parse` and the readers of the two documents: a struct read from an
// object (keys in any order, unknown keys validated and skipped) or from an array of its
// fields in order.
#include "json/documents.h"

#include <vector>

#include "base/debug_str.h"
#include "json/reader.h"

namespace kelp::json {
namespace detail {

enum class FieldType { String, AnyValue };

struct FieldSpec {
  std::string_view name;
  FieldType type;
};

struct FieldSlot {
  bool present = false;
  std::string text;  // FieldType::String
  Value value;       // FieldType::AnyValue
};

struct StructSpec {
  std::string_view name;
  const FieldSpec* fields;
  std::size_t count;
};

// The value at the next byte is not of the expected kind: consumes a scalar (its own errors
// come first) and names what was found.
JsonError invalid_type(Reader& r, std::string_view expected) {
  std::string found;
  switch (r.peek()) {
    case 'n': {
      r.bump();
      auto rest = r.read_literal_rest("ull");
      if (!rest.ok()) return std::move(rest).error();
      found = "null";
      break;
    }
    case 't':
    case 'f': {
      const bool value = r.peek() == 't';
      r.bump();
      auto rest = r.read_literal_rest(value ? "rue" : "alse");
      if (!rest.ok()) return std::move(rest).error();
      found = value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case '"': {
      r.bump();
      auto text = r.read_string_body();
      if (!text.ok()) return std::move(text).error();
      found = "string " + debug_str(*text);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: {
      if (r.peek() != '-' && (r.peek() < '0' || r.peek() > '9')) return r.error_at_next("expected value");
      auto number = r.read_number();
      if (!number.ok()) return std::move(number).error();
      if (!describe_number(*number, found)) return r.error_here("number out of range");
      break;
    }
  }
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return r.error_here(message);
}

Result<Unit, JsonError> read_field(Reader& r, FieldType type, FieldSlot& slot) {
  slot.present = true;
  if (type == FieldType::AnyValue) {
    KELP_TRY(value, r.read_value());
    slot.value = std::move(value);
    return Unit{};
  }
  if (!r.skip_whitespace()) return r.error_at_next("EOF while parsing a value");
  if (r.peek() != '"') return invalid_type(r, "a string");
  r.bump();
  KELP_TRY(text, r.read_string_body());
  slot.text = std::move(text);
  return Unit{};
}

Result<Unit, JsonError> read_struct_object(Reader& r, const StructSpec& spec, std::vector<FieldSlot>& slots) {
  for (bool first = true;; first = false) {
    if (!r.skip_whitespace()) return r.error_at_next("EOF while parsing an object");
    if (r.peek() == '}') break;
    if (!first) {
      if (r.peek() != ',') return r.error_at_next("expected `,` or `}`");
      r.bump();
      if (!r.skip_whitespace()) return r.error_at_next("EOF while parsing a value");
      if (r.peek() == '}') return r.error_at_next("trailing comma");
    }
    if (r.peek() != '"') return r.error_at_next("key must be a string");
    r.bump();
    KELP_TRY(key, r.read_string_body());
    std::size_t index = 0;
    while (index < spec.count && spec.fields[index].name != key) ++index;
    if (index < spec.count && slots[index].present) {
      r.skip_whitespace();
      return r.error_here("duplicate field `" + key + "`");
    }
    KELP_CHECK(r.read_colon());
    if (index == spec.count) {
      KELP_TRY(ignored, r.read_value());
      (void)ignored;
    } else {
      KELP_CHECK(read_field(r, spec.fields[index].type, slots[index]));
    }
  }
  r.bump();
  r.leave_container();
  for (std::size_t k = 0; k < spec.count; ++k)
    if (!slots[k].present) return r.error_here("missing field `" + std::string(spec.fields[k].name) + "`");
  return Unit{};
}

Result<Unit, JsonError> read_struct_array(Reader& r, const StructSpec& spec, std::vector<FieldSlot>& slots) {
  for (std::size_t k = 0; k < spec.count; ++k) {
    if (!r.skip_whitespace()) return r.error_at_next("EOF while parsing a list");
    if (r.peek() == ']') {
      r.bump();
      std::string message = "invalid length " + std::to_string(k) + ", expected struct " + std::string(spec.name) +
                            " with " + std::to_string(spec.count) + (spec.count == 1 ? " element" : " elements");
      return r.error_here(message);
    }
    if (k > 0) {
      if (r.peek() != ',') return r.error_at_next("expected `,` or `]`");
      r.bump();
      if (!r.skip_whitespace()) return r.error_at_next("EOF while parsing a value");
      if (r.peek() == ']') return r.error_at_next("trailing comma");
    }
    KELP_CHECK(read_field(r, spec.fields[k].type, slots[k]));
  }
  if (!r.skip_whitespace()) return r.error_at_next("EOF while parsing a list");
  if (r.peek() == ',') {
    r.bump();
    return r.error_at_next(r.skip_whitespace() && r.peek() == ']' ? "trailing comma" : "trailing characters");
  }
  if (r.peek() != ']') return r.error_at_next("trailing characters");
  r.bump();
  r.leave_container();
  return Unit{};
}

Result<std::vector<FieldSlot>, JsonError> read_struct(std::string_view text, const StructSpec& spec) {
  Reader r(text);
  if (!r.skip_whitespace()) return r.error_at_next("EOF while parsing a value");
  std::vector<FieldSlot> slots(spec.count);
  const char open = r.peek();
  if (open != '{' && open != '[') return invalid_type(r, "struct " + std::string(spec.name));
  KELP_CHECK(r.enter_container());
  r.bump();
  if (open == '{') KELP_CHECK(read_struct_object(r, spec, slots));
  else KELP_CHECK(read_struct_array(r, spec, slots));
  KELP_CHECK(r.finish());
  return slots;
}

constexpr FieldSpec kCargoMetadataFields[] = {{"workspace_root", FieldType::String}};
constexpr FieldSpec kOfflineQueryFields[] = {
    {"db_name", FieldType::String},
    {"query", FieldType::String},
    {"describe", FieldType::AnyValue},
    {"hash", FieldType::String},
};

}  // namespace detail

Result<Value, JsonError> parse(std::string_view text) {
  detail::Reader r(text);
  KELP_TRY(value, r.read_value());
  KELP_CHECK(r.finish());
  return value;
}

Result<std::string, JsonError> read_workspace_root(std::string_view document) {
  static constexpr detail::StructSpec kSpec{"CargoMetadata", detail::kCargoMetadataFields, 1};
  KELP_TRY(slots, detail::read_struct(document, kSpec));
  return std::move(slots[0].text);
}

Result<OfflineQueryDocument, JsonError> read_offline_query_data(std::string_view document) {
  static constexpr detail::StructSpec kSpec{"DynQueryData", detail::kOfflineQueryFields, 4};
  KELP_TRY(slots, detail::read_struct(document, kSpec));
  return OfflineQueryDocument{std::move(slots[0].text), std::move(slots[1].text), std::move(slots[2].value),
                              std::move(slots[3].text)};
}

}  // namespace kelp::json
