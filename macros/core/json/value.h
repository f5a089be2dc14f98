// json/value.h - a JSON value that owns its data: null, boolean, number (kept as written),
// string, array, object (members in document order, duplicate keys kept).
#ifndef KELP_JSON_VALUE_H
#define KELP_JSON_VALUE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelp::json {

enum class ValueKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

struct Member;

class Value {
 public:
  // The special members are defined below, once Member is complete.
  Value();  // null
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  static Value boolean(bool b);
  // `text` must be a valid JSON number; it is kept exactly as written.
  static Value number(std::string text);
  static Value string(std::string text);
  static Value array(std::vector<Value> items);
  static Value object(std::vector<Member> members);
  static Value array();   // empty
  static Value object();  // empty

  [[nodiscard]] ValueKind kind() const { return kind_; }
  [[nodiscard]] bool is_null() const { return kind_ == ValueKind::Null; }
  [[nodiscard]] bool as_bool() const { return bool_; }
  // The number as written, or the string's content; empty for other kinds.
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  [[nodiscard]] const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }
  // The value of the first member named `key`, or null when there is none.
  [[nodiscard]] const Value* find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  ValueKind kind_ = ValueKind::Null;
  bool bool_ = false;
  std::string text_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value() = default;
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

inline Value Value::boolean(bool b) {
  Value v;
  v.kind_ = ValueKind::Bool;
  v.bool_ = b;
  return v;
}
inline Value Value::number(std::string text) {
  Value v;
  v.kind_ = ValueKind::Number;
  v.text_ = std::move(text);
  return v;
}
inline Value Value::string(std::string text) {
  Value v;
  v.kind_ = ValueKind::String;
  v.text_ = std::move(text);
  return v;
}
inline Value Value::array(std::vector<Value> items) {
  Value v;
  v.kind_ = ValueKind::Array;
  v.items_ = std::move(items);
  return v;
}
inline Value Value::object(std::vector<Member> members) {
  Value v;
  v.kind_ = ValueKind::Object;
  v.members_ = std::move(members);
  return v;
}
inline Value Value::array() { return array(std::vector<Value>()); }
inline Value Value::object() { return object(std::vector<Member>()); }

// Compact JSON text of `value`: strings escaped minimally (quote, backslash, control
// characters), numbers as written, members in order.
std::string to_json(const Value& value);

}  // namespace kelp::json

#endif
