// json/documents.cpp - `parse` and the readers of the two documents: a struct read from an
// object (keys in any order, the values of unknown keys skipped with their syntax checked) or
// from an array of its fields in order. Messages and their positions follow serde_json's
// derived readers.
#include "json/documents.h"

#include <cstdint>

#include "unicode/debug_str.h"
#include "base/vec.h"
#include "json/reader.h"

namespace kelp::json {
namespace detail {

// How a known field's value is read. A String must be a JSON string, whose decoded text is copied
// into the slot; an AnyValue may be any JSON value, kept as nodes in the reader's document with
// only its root index in the slot.
enum class FieldType { String, AnyValue };

struct FieldSpec {
  std::string_view name;
  FieldType type;
};

// Slot k belongs to fields[k] of the shape. `present` is needed because an empty string is a legal
// field value and so cannot stand for a key that was not seen.
struct FieldSlot {
  bool present = false;
  std::string text;        // FieldType::String
  std::uint32_t node = 0;  // FieldType::AnyValue: the value's node in the reader's document
};

// The name appears only in messages. The order of `fields` is the order an array must follow and
// the order in which missing fields are looked for; `count` must equal the length of that array.
struct StructShape {
  std::string_view name;
  const FieldSpec* fields;
  std::size_t count;
};

// The value at the next byte is not of the expected kind: consumes a scalar (its own errors
// come first) and names what was found.
bool fail_invalid_type(Reader& r, std::string_view expected) {
  std::string found;
  // Callers have already skipped whitespace and found a byte, so peeking is valid here.
  switch (r.peek()) {
    case 'n':
      r.bump();
      if (!r.read_literal_rest("ull")) return false;
      found = "null";
      break;
    case 't':
    case 'f': {
      // Taken before the bump, since afterwards peek would see the second letter of the literal.
      const bool value = r.peek() == 't';
      r.bump();
      if (!r.read_literal_rest(value ? "rue" : "alse")) return false;
      found = value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case '"': {
      r.bump();
      CharSpan text;
      if (!r.read_string_body(text)) return false;
      found = "string " + debug_str(r.chars(text));
      break;
    }
    // An array or object is left unread: its opening bracket is enough to name it.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: {
      if (r.peek() != '-' && (r.peek() < '0' || r.peek() > '9')) return r.fail_at_next("expected value");
      std::string_view number;
      if (!r.read_number(number)) return false;
      // Numbers are named by how they are written: 7 gives "integer `7`", while 1e2 gives
      // "floating point `100`".
      if (!describe_number(number, found)) return r.fail_here("number out of range");
      break;
    }
  }
  return r.fail_here("invalid type: " + found + ", expected " + std::string(expected));
}

bool read_field(Reader& r, FieldType type, FieldSlot& slot) {
  slot.present = true;
  // read_value skips leading whitespace itself, so this returns before the skip below.
  if (type == FieldType::AnyValue) return r.read_value(slot.node);
  if (!r.skip_whitespace()) return r.fail_at_next("EOF while parsing a value");
  if (r.peek() != '"') return fail_invalid_type(r, "a string");
  r.bump();
  CharSpan text;
  if (!r.read_string_body(text)) return false;
  // The text is copied out before the truncation, which then drops it from the reader's buffer.
  // Text of an AnyValue read earlier lies below text.start and stays.
  slot.text = r.chars(text);
  r.truncate_chars(text.start);
  return true;
}

bool read_struct_object(Reader& r, const StructShape& shape, Vec<FieldSlot>& slots) {
  for (bool first = true;; first = false) {
    if (!r.skip_whitespace()) return r.fail_at_next("EOF while parsing an object");
    if (r.peek() == '}') break;
    if (!first) {
      if (r.peek() != ',') return r.fail_at_next("expected `,` or `}`");
      r.bump();
      if (!r.skip_whitespace()) return r.fail_at_next("EOF while parsing a value");
      if (r.peek() == '}') return r.fail_at_next("trailing comma");
    }
    if (r.peek() != '"') return r.fail_at_next("key must be a string");
    r.bump();
    CharSpan key_span;
    if (!r.read_string_body(key_span)) return false;
    const std::string_view key = r.chars(key_span);
    std::size_t index = 0;
    while (index < shape.count && shape.fields[index].name != key) ++index;
    // Checked before the colon is read, so a repeated key is refused whatever follows it. Only
    // keys of the shape have slots, so repeated unknown keys pass.
    if (index < shape.count && slots[index].present) {
      r.skip_whitespace();
      return r.fail_here("duplicate field `" + std::string(key) + "`");
    }
    // `key` is a view of the text dropped here and must not be used from this point on; `index`
    // carries the match forward.
    r.truncate_chars(key_span.start);
    if (!r.read_colon()) return false;
    if (index == shape.count) {
      // The value of an unknown key is skipped, its syntax alone checked, as serde_json skips it
      // (IgnoredAny): a number there need not have a finite value.
      if (!r.skip_value()) return false;
    } else if (!read_field(r, shape.fields[index].type, slots[index])) {
      return false;
    }
  }
  r.bump();
  r.leave_container();
  // Runs only after the closing brace, and names the first absent field in shape order: for
  // offline query data, an object holding just `query` reports `db_name`.
  for (std::size_t k = 0; k < shape.count; ++k)
    if (!slots[k].present) return r.fail_here("missing field `" + std::string(shape.fields[k].name) + "`");
  return true;
}

bool read_struct_array(Reader& r, const StructShape& shape, Vec<FieldSlot>& slots) {
  for (std::size_t k = 0; k < shape.count; ++k) {
    if (!r.skip_whitespace()) return r.fail_at_next("EOF while parsing a list");
    if (r.peek() == ']') {
      r.bump();
      // k is the number of elements already read: `["a","b"]` for a shape of four fields fails at
      // k = 2 with "invalid length 2, expected struct DynQueryData with 4 elements".
      return r.fail_here("invalid length " + std::to_string(k) + ", expected struct " + std::string(shape.name) +
                         " with " + std::to_string(shape.count) + (shape.count == 1 ? " element" : " elements"));
    }
    if (k > 0) {
      if (r.peek() != ',') return r.fail_at_next("expected `,` or `]`");
      r.bump();
      if (!r.skip_whitespace()) return r.fail_at_next("EOF while parsing a value");
      if (r.peek() == ']') return r.fail_at_next("trailing comma");
    }
    if (!read_field(r, shape.fields[k].type, slots[k])) return false;
  }
  if (!r.skip_whitespace()) return r.fail_at_next("EOF while parsing a list");
  // Every field is filled by now, so a comma is an error in either case; what follows it only
  // picks the message.
  if (r.peek() == ',') {
    r.bump();
    return r.fail_at_next(r.skip_whitespace() && r.peek() == ']' ? "trailing comma" : "trailing characters");
  }
  if (r.peek() != ']') return r.fail_at_next("trailing characters");
  r.bump();
  r.leave_container();
  return true;
}

bool read_struct(Reader& r, const StructShape& shape, Vec<FieldSlot>& slots) {
  if (!r.skip_whitespace()) return r.fail_at_next("EOF while parsing a value");
  // Both readers index slots by field position, so there must be one per field before either
  // starts.
  slots.resize(shape.count);
  const char open = r.peek();
  if (open != '{' && open != '[') return fail_invalid_type(r, "struct " + std::string(shape.name));
  // This container counts towards the nesting limit of the values inside it. The readers call
  // leave_container only on success; after a failure the reader is used just for its error.
  if (!r.enter_container()) return false;
  r.bump();
  if (!(open == '{' ? read_struct_object(r, shape, slots) : read_struct_array(r, shape, slots))) return false;
  return r.finish();
}

constexpr FieldSpec kCargoMetadataFields[] = {{"workspace_root", FieldType::String}};
// read_offline_query_data picks its slots by position in this table, so reordering or adding
// entries means changing it and the count in its shape too.
constexpr FieldSpec kOfflineQueryFields[] = {
    {"db_name", FieldType::String},
    {"query", FieldType::String},
    {"describe", FieldType::AnyValue},
    {"hash", FieldType::String},
};

}  // namespace detail

Result<Value, JsonError> parse(std::string_view text) {
  // Checked before the reader is built, because nodes hold text offsets and counts in 32 bits.
  if (text.size() > detail::kMaxDocumentSize) return detail::document_too_large();
  detail::Reader r(text);
  std::uint32_t root;
  if (!r.read_value(root) || !r.finish()) return r.take_error();
  return Value(r.take_document(), root);
}

Result<std::string, JsonError> read_workspace_root(std::string_view document) {
  static constexpr detail::StructShape kSpec{"CargoMetadata", detail::kCargoMetadataFields, 1};
  if (document.size() > detail::kMaxDocumentSize) return detail::document_too_large();
  detail::Reader r(document);
  Vec<detail::FieldSlot> slots;
  if (!detail::read_struct(r, kSpec, slots)) return r.take_error();
  return std::move(slots[0].text);
}

Result<OfflineQueryDocument, JsonError> read_offline_query_data(std::string_view document) {
  static constexpr detail::StructShape kSpec{"DynQueryData", detail::kOfflineQueryFields, 4};
  if (document.size() > detail::kMaxDocumentSize) return detail::document_too_large();
  detail::Reader r(document);
  Vec<detail::FieldSlot> slots;
  if (!detail::read_struct(r, kSpec, slots)) return r.take_error();
  // The three strings are copies of their own, so only `describe` needs the document, in which its
  // node index has meaning.
  return OfflineQueryDocument{std::move(slots[0].text), std::move(slots[1].text),
                              Value(r.take_document(), slots[2].node), std::move(slots[3].text)};
}

}  // namespace kelp::json
