// json/value.h - a JSON value that owns its data: null, boolean, number (kept as written),
// string, array, object (members in document order, duplicate keys kept). A read document is
// one immutable block of nodes and text shared by the values that point into it, so values
// are cheap to copy and safe to keep after the input is gone.
#ifndef KELP_JSON_VALUE_H
#define KELP_JSON_VALUE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/counted.h"
#include "base/optional.h"
#include "base/vec.h"

namespace kelp::json {

enum class ValueKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

namespace detail {

// One value of a document, in document order; an object's children alternate key (a String
// node) and value.
struct Node {
  ValueKind kind;
  bool boolean;
  std::uint32_t start;  // String, Number: first byte in Document::chars; Array, Object: child count
  std::uint32_t length; // String, Number: byte length
  std::uint32_t end;    // index of the node after this value and everything inside it
};

// The nodes and text of one read document, in malloc'd blocks that grow in place.
struct Document {
  Document() = default;
  // Takes the blocks of `other`, which is left empty.
  Document(Document&& other) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  Node* nodes = nullptr;
  char* chars = nullptr;
  std::uint32_t node_count = 0;
  std::uint32_t node_capacity = 0;
  std::uint32_t char_count = 0;
  std::uint32_t char_capacity = 0;
};

}  // namespace detail

class Value {
 public:
  Value() = default;  // null
  Value(Counted<const detail::Document> document, std::uint32_t index)
      : document_(std::move(document)), index_(index) {}

  [[nodiscard]] ValueKind kind() const { return document_ ? node().kind : ValueKind::Null; }
  [[nodiscard]] bool is_null() const { return kind() == ValueKind::Null; }
  [[nodiscard]] bool as_bool() const { return document_ && node().boolean; }
  // The number as written, or the string's content; empty for other kinds.
  [[nodiscard]] std::string_view text() const;
  // The number of elements of an array or members of an object; 0 for other kinds.
  [[nodiscard]] std::size_t size() const;
  // The elements of an array, in order.
  [[nodiscard]] Vec<Value> items() const;
  // The members of an object, in order; the keys stay valid while this value lives.
  [[nodiscard]] Vec<std::pair<std::string_view, Value>> members() const;
  // The value of the first member named `key`.
  [[nodiscard]] Optional<Value> find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);
  friend std::string to_json(const Value& value);

 private:
  [[nodiscard]] const detail::Node& node() const { return document_->nodes[index_]; }

  Counted<const detail::Document> document_;
  std::uint32_t index_ = 0;
};

// Compact JSON text of `value`: strings escaped minimally (quote, backslash, control
// characters), numbers as written, members in order.
std::string to_json(const Value& value);

// Appends `text` as a JSON string, escaped as to_json escapes strings.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kelp::json

#endif
