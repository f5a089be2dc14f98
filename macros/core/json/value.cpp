// json/value.cpp - lookups, equality and compact serialisation of JSON values.
#include "json/value.h"

namespace kelp::json {

const Value* Value::find(std::string_view key) const {
  for (const Member& m : members_)
    if (m.key == key) return &m.value;
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case ValueKind::Null: return true;
    case ValueKind::Bool: return a.bool_ == b.bool_;
    case ValueKind::Number:
    case ValueKind::String: return a.text_ == b.text_;
    case ValueKind::Array: return a.items_ == b.items_;
    case ValueKind::Object: return a.members_ == b.members_;
  }
  return false;
}

namespace serialise_detail {

void append_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Values are at most a few hundred levels deep (the reader refuses deeper ones), so plain
// recursion is safe here.
void append_value(std::string& out, const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null: out += "null"; break;
    case ValueKind::Bool: out += value.as_bool() ? "true" : "false"; break;
    case ValueKind::Number: out += value.text(); break;
    case ValueKind::String: append_string(out, value.text()); break;
    case ValueKind::Array: {
      out += '[';
      bool first = true;
      for (const Value& item : value.items()) {
        if (!first) out += ',';
        first = false;
        append_value(out, item);
      }
      out += ']';
      break;
    }
    case ValueKind::Object: {
      out += '{';
      bool first = true;
      for (const Member& m : value.members()) {
        if (!first) out += ',';
        first = false;
        append_string(out, m.key);
        out += ':';
        append_value(out, m.value);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace serialise_detail

std::string to_json(const Value& value) {
  std::string out;
  serialise_detail::append_value(out, value);
  return out;
}

}  // namespace kelp::json
