// json/reader.cpp - the byte-level JSON reader. Errors are placed where serde_json places
// them, so messages read the same as those Rust users meet elsewhere.
#include "json/reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/utf8.h"

namespace kelp::json::detail {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end a run of plain string content: quote, backslash, control characters.
bool ends_string_run(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

bool Reader::skip_whitespace() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return true;
    ++pos_;
  }
  return false;
}

JsonError Reader::error_at(std::size_t index, std::string_view what) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  const char* data = text_.data();
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', data + index - p))) != nullptr; ++p) {
    ++line;
    line_start = static_cast<std::size_t>(p - data) + 1;
  }
  std::string message(what);
  message += " at line ";
  message += std::to_string(line);
  message += " column ";
  message += std::to_string(index - line_start);
  return JsonError{std::move(message)};
}

Result<Unit, JsonError> Reader::enter_container() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return error_at_next("recursion limit exceeded");
  }
  return Unit{};
}

Result<Unit, JsonError> Reader::read_literal_rest(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return error_here("EOF while parsing a value");
    char c = text_[pos_++];
    if (c != expected) return error_here("expected ident");
  }
  return Unit{};
}

Result<std::string_view, JsonError> Reader::read_number() {
  const std::size_t start = pos_;
  if (text_[pos_] == '-') ++pos_;
  if (at_end()) return error_here("EOF while parsing a value");
  char first = text_[pos_++];
  if (first == '0') {
    if (!at_end() && is_digit(peek())) return error_at_next("invalid number");
  } else if (is_digit(first)) {
    while (!at_end() && is_digit(peek())) ++pos_;
  } else {
    return error_here("invalid number");
  }
  if (!at_end() && peek() == '.') {
    ++pos_;
    const std::size_t digits = pos_;
    while (!at_end() && is_digit(peek())) ++pos_;
    if (pos_ == digits) return error_at_next(at_end() ? "EOF while parsing a value" : "invalid number");
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    ++pos_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
    if (at_end()) return error_here("EOF while parsing a value");
    if (!is_digit(text_[pos_++])) return error_here("invalid number");
    while (!at_end() && is_digit(peek())) ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

Result<unsigned, JsonError> Reader::read_hex4() {
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return error_here("EOF while parsing a string");
  }
  unsigned n = 0;
  for (int k = 0; k < 4; ++k) {
    int digit = hex_value(text_[pos_++]);
    if (digit < 0) return error_here("invalid escape");
    n = (n << 4) | static_cast<unsigned>(digit);
  }
  return n;
}

Result<Unit, JsonError> Reader::read_escape(std::string& out) {
  if (at_end()) return error_here("EOF while parsing a string");
  switch (text_[pos_++]) {
    case '"': out += '"'; return Unit{};
    case '\\': out += '\\'; return Unit{};
    case '/': out += '/'; return Unit{};
    case 'b': out += '\b'; return Unit{};
    case 'f': out += '\f'; return Unit{};
    case 'n': out += '\n'; return Unit{};
    case 'r': out += '\r'; return Unit{};
    case 't': out += '\t'; return Unit{};
    case 'u': break;
    default: return error_here("invalid escape");
  }
  KELP_TRY(unit, read_hex4());
  char32_t cp = unit;
  if (unit >= 0xDC00 && unit <= 0xDFFF) return error_here("lone leading surrogate in hex escape");
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A leading surrogate must be followed by the escape of a trailing one.
    for (char expected : {'\\', 'u'}) {
      if (at_end()) return error_here("EOF while parsing a string");
      if (text_[pos_++] != expected) return error_here("unexpected end of hex escape");
    }
    KELP_TRY(trail, read_hex4());
    if (trail < 0xDC00 || trail > 0xDFFF) return error_here("lone leading surrogate in hex escape");
    cp = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
  }
  append_utf8(out, cp);
  return Unit{};
}

Result<std::string, JsonError> Reader::read_string_body() {
  std::string out;
  bool ascii = true;
  for (;;) {
    const std::size_t run = pos_;
    while (pos_ < text_.size() && !ends_string_run(static_cast<unsigned char>(text_[pos_]))) {
      ascii &= static_cast<unsigned char>(text_[pos_]) < 0x80;
      ++pos_;
    }
    out.append(text_.data() + run, pos_ - run);
    if (at_end()) return error_here("EOF while parsing a string");
    char c = text_[pos_++];
    if (c == '"') break;
    if (c != '\\') return error_here("control character (\\u0000-\\u001F) found while parsing a string");
    KELP_CHECK(read_escape(out));
  }
  // Escapes always produce valid UTF-8; raw bytes are checked once the string is complete.
  if (!ascii && !is_valid_utf8(out)) return error_here("invalid unicode code point");
  return out;
}

Result<Unit, JsonError> Reader::read_colon() {
  if (!skip_whitespace()) return error_at_next("EOF while parsing an object");
  if (peek() != ':') return error_at_next("expected `:`");
  bump();
  return Unit{};
}

Result<Unit, JsonError> Reader::finish() {
  if (skip_whitespace()) return error_at_next("trailing characters");
  return Unit{};
}

// One open array or object of read_value, with the key of the member being read.
struct OpenContainer {
  Value value;
  std::string key;
};

Result<Value, JsonError> Reader::read_value() {
  std::vector<OpenContainer> open;
  for (;;) {
    // A value starts here.
    if (!skip_whitespace()) return error_at_next("EOF while parsing a value");
    Value done;
    bool complete = true;
    switch (peek()) {
      case 'n': bump(); KELP_CHECK(read_literal_rest("ull")); break;
      case 't': bump(); KELP_CHECK(read_literal_rest("rue")); done = Value::boolean(true); break;
      case 'f': bump(); KELP_CHECK(read_literal_rest("alse")); done = Value::boolean(false); break;
      case '"': {
        bump();
        KELP_TRY(text, read_string_body());
        done = Value::string(std::move(text));
        break;
      }
      case '[':
      case '{': {
        const bool is_array = peek() == '[';
        KELP_CHECK(enter_container());
        bump();
        open.push_back(OpenContainer{is_array ? Value::array() : Value::object(), {}});
        if (!skip_whitespace()) return error_at_next(is_array ? "EOF while parsing a list" : "EOF while parsing an object");
        if (peek() == (is_array ? ']' : '}')) {
          bump();
          leave_container();
          done = std::move(open.back().value);
          open.pop_back();
        } else if (is_array) {
          complete = false;  // the first element follows
        } else {
          if (peek() != '"') return error_at_next("key must be a string");
          bump();
          KELP_TRY(key, read_string_body());
          open.back().key = std::move(key);
          KELP_CHECK(read_colon());
          complete = false;
        }
        break;
      }
      default:
        if (peek() == '-' || is_digit(peek())) {
          KELP_TRY(number, read_number());
          done = Value::number(std::string(number));
          break;
        }
        return error_at_next("expected value");
    }
    if (!complete) continue;

    // A value is complete: put it into its container, and close every container that ends.
    for (;;) {
      if (open.empty()) return done;
      OpenContainer& top = open.back();
      const bool is_array = top.value.kind() == ValueKind::Array;
      if (is_array) top.value.items().push_back(std::move(done));
      else top.value.members().push_back(Member{std::move(top.key), std::move(done)});
      const char close = is_array ? ']' : '}';
      if (!skip_whitespace()) return error_at_next(is_array ? "EOF while parsing a list" : "EOF while parsing an object");
      if (peek() == close) {
        bump();
        leave_container();
        done = std::move(top.value);
        open.pop_back();
        continue;
      }
      if (peek() != ',') return error_at_next(is_array ? "expected `,` or `]`" : "expected `,` or `}`");
      bump();
      if (!skip_whitespace()) return error_at_next("EOF while parsing a value");
      if (peek() == close) return error_at_next("trailing comma");
      if (!is_array) {
        if (peek() != '"') return error_at_next("key must be a string");
        bump();
        KELP_TRY(key, read_string_body());
        top.key = std::move(key);
        KELP_CHECK(read_colon());
      }
      break;  // the next element or member value follows
    }
  }
}

// Rust's `{}` of an f64 from its shortest digits: no exponent, no trailing ".0".
std::string display_double(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return "0";
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  std::string digits;
  std::size_t e = sci.find('e');
  for (std::size_t k = i; k < e; ++k)
    if (sci[k] != '.') digits += sci[k];
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return out + "0";
  // The value is 0.d1d2d3... times 10^(exponent + 1).
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
  return out;
}

bool describe_number(std::string_view number, std::string& out) {
  const bool negative = number[0] == '-';
  const std::string_view magnitude = number.substr(negative ? 1 : 0);
  if (magnitude.find_first_of(".eE") == std::string_view::npos) {
    std::uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), n);
    if (ec == std::errc() && ptr == magnitude.data() + magnitude.size()) {
      if (!negative) {
        out = "integer `" + std::to_string(n) + "`";
        return true;
      }
      if (n != 0 && n <= (std::uint64_t{1} << 63)) {
        out = "integer `-" + std::to_string(n) + "`";
        return true;
      }
    }
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large has no value.
    std::size_t e = number.find_first_of("eE");
    if (e == std::string_view::npos || number[e + 1] != '-') return false;
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  out = "floating point `" + display_double(value) + "`";
  return true;
}

}  // namespace kelp::json::detail
