// json/value.cpp - reading, comparing and serialising values of a read document.
#include "json/value.h"

#include <cstdlib>

namespace kelp::json {

detail::Document::Document(Document&& other) noexcept
    : nodes(other.nodes),
      chars(other.chars),
      node_count(other.node_count),
      node_capacity(other.node_capacity),
      char_count(other.char_count),
      char_capacity(other.char_capacity) {
  other.nodes = nullptr;
  other.chars = nullptr;
  other.node_count = other.node_capacity = other.char_count = other.char_capacity = 0;
}

detail::Document::~Document() {
  std::free(nodes);
  std::free(chars);
}

std::string_view Value::text() const {
  if (!document_) return {};
  const detail::Node& n = node();
  if (n.kind != ValueKind::String && n.kind != ValueKind::Number) return {};
  return std::string_view(document_->chars + n.start, n.length);
}

std::size_t Value::size() const {
  if (!document_) return 0;
  const detail::Node& n = node();
  if (n.kind == ValueKind::Array) return n.start;
  if (n.kind == ValueKind::Object) return n.start / 2;
  return 0;
}

Vec<Value> Value::items() const {
  Vec<Value> out;
  if (kind() != ValueKind::Array) return out;
  out.reserve(size());
  for (std::uint32_t i = index_ + 1; i < node().end; i = document_->nodes[i].end) out.push_back(Value(document_, i));
  return out;
}

Vec<std::pair<std::string_view, Value>> Value::members() const {
  Vec<std::pair<std::string_view, Value>> out;
  if (kind() != ValueKind::Object) return out;
  out.reserve(size());
  for (std::uint32_t i = index_ + 1; i < node().end;) {
    const std::uint32_t value = i + 1;
    out.push_back({Value(document_, i).text(), Value(document_, value)});
    i = document_->nodes[value].end;
  }
  return out;
}

Optional<Value> Value::find(std::string_view key) const {
  if (kind() != ValueKind::Object) return std::nullopt;
  for (std::uint32_t i = index_ + 1; i < node().end;) {
    if (Value(document_, i).text() == key) return Value(document_, i + 1);
    i = document_->nodes[i + 1].end;
  }
  return std::nullopt;
}

namespace value_detail {

// A position in a document; a default Value (null) has no document.
struct Cursor {
  const detail::Document* document;
  std::uint32_t index;
};

const detail::Node kNullNode{ValueKind::Null, false, 0, 0, 1};

const detail::Node& node_at(const Cursor& c) { return c.document ? c.document->nodes[c.index] : kNullNode; }

std::string_view text_at(const Cursor& c) {
  const detail::Node& n = node_at(c);
  return c.document ? std::string_view(c.document->chars + n.start, n.length) : std::string_view();
}

// Two values' subtrees node by node: same shapes, same scalars.
bool same_tree(Cursor a, Cursor b) {
  const std::uint32_t a_end = node_at(a).end;
  while (a.index < a_end) {
    const detail::Node& x = node_at(a);
    const detail::Node& y = node_at(b);
    if (x.kind != y.kind || x.end - a.index != y.end - b.index) return false;
    switch (x.kind) {
      case ValueKind::Bool:
        if (x.boolean != y.boolean) return false;
        break;
      case ValueKind::Number:
      case ValueKind::String:
        if (text_at(a) != text_at(b)) return false;
        break;
      case ValueKind::Array:
      case ValueKind::Object:
        if (x.start != y.start) return false;
        break;
      case ValueKind::Null: break;
    }
    ++a.index;
    ++b.index;
  }
  return true;
}

void append_string(std::string& out, std::string_view text) {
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

// Nodes in document order; a stack of the containers still open says where commas, colons
// and closing brackets go.
void append_tree(std::string& out, Cursor c) {
  struct Open {
    std::uint32_t end;
    bool object;
    std::uint32_t written;
  };
  Vec<Open> open;
  const std::uint32_t end = node_at(c).end;
  while (c.index < end) {
    if (!open.empty()) {
      Open& top = open.back();
      const bool key_position = top.object && top.written % 2 == 0;
      if (top.written > 0) out += key_position ? ',' : (top.object ? ':' : ',');
      ++top.written;
    }
    const detail::Node& n = node_at(c);
    switch (n.kind) {
      case ValueKind::Null: out += "null"; break;
      case ValueKind::Bool: out += n.boolean ? "true" : "false"; break;
      case ValueKind::Number: out += text_at(c); break;
      case ValueKind::String: append_string(out, text_at(c)); break;
      case ValueKind::Array:
      case ValueKind::Object:
        out += n.kind == ValueKind::Array ? '[' : '{';
        open.push_back(Open{n.end, n.kind == ValueKind::Object, 0});
        break;
    }
    ++c.index;
    while (!open.empty() && open.back().end == c.index) {
      out += open.back().object ? '}' : ']';
      open.pop_back();
    }
  }
}

}  // namespace value_detail

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (!a.document_ || !b.document_) return true;  // both null
  return value_detail::same_tree({a.document_.get(), a.index_}, {b.document_.get(), b.index_});
}

std::string to_json(const Value& value) {
  std::string out;
  value_detail::append_tree(out, {value.document_.get(), value.index_});
  return out;
}

void append_json_string(std::string& out, std::string_view text) { value_detail::append_string(out, text); }

}  // namespace kelp::json
