// json/reader.cpp - the byte-level JSON reader. Errors are placed where serde_json places
// them, so messages read the same as those Rust users meet elsewhere.
#include "json/reader.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/decimal.h"
#include "unicode/utf8.h"

namespace kelp::json::detail {

KELP_INLINE bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A mask with the high bit set in the first of the eight bytes at `p` that ends a run of plain
// ASCII string content (a quote, a backslash, a control character or a non-ASCII byte), and
// possibly in later ones; zero when there is none.
KELP_INLINE std::uint64_t string_stop_mask(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t w;
  __builtin_memcpy(&w, p, 8);
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t backslash = w ^ (kOnes * '\\');
  // Below the first byte with its high bit set, a byte's high bit after these subtractions
  // marks a byte under 0x20 or equal to a quote or a backslash; borrows only reach above it.
  const std::uint64_t special = (w - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes);
  return (special | w) & kHigh;
}

JsonError document_too_large() { return JsonError{"JSON document too large (4 GiB or more)"}; }

// Blocks grow by doubling with realloc, which extends them in place where it can.
void* grow_block(void* block, std::size_t bytes) {
  void* grown = std::realloc(block, bytes);
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

Reader::Reader(std::string_view text)
    : begin_(text.data()),
      p_(text.data()),
      end_(text.data() + text.size()) {
  // Typical documents need about one node per 16 bytes and keep under half of their bytes as
  // text; starting there saves most regrowth. Untouched capacity costs no memory.
  doc_.node_capacity = static_cast<std::uint32_t>(text.size() / 16 + 64);
  doc_.nodes = static_cast<Node*>(grow_block(nullptr, sizeof(Node) * doc_.node_capacity));
  doc_.char_capacity = static_cast<std::uint32_t>(text.size() / 2 + 256);
  doc_.chars = static_cast<char*>(grow_block(nullptr, doc_.char_capacity));
}

void Reader::grow_nodes() {
  // Every node takes at least one byte of the input, so the count stays within 32 bits.
  std::size_t capacity = doc_.node_capacity < 64 ? 64 : std::size_t{doc_.node_capacity} * 2;
  if (capacity > kMaxDocumentSize) capacity = kMaxDocumentSize;
  doc_.nodes = static_cast<Node*>(grow_block(doc_.nodes, sizeof(Node) * capacity));
  doc_.node_capacity = static_cast<std::uint32_t>(capacity);
}

void Reader::grow_chars(std::size_t n) {
  // Text never outgrows the input (every byte of content comes from at least one byte of it),
  // so the capacity fits in 32 bits.
  std::size_t capacity = doc_.char_capacity < 256 ? 256 : std::size_t{doc_.char_capacity} * 2;
  while (capacity - doc_.char_count < n) capacity *= 2;
  if (capacity > kMaxDocumentSize) capacity = kMaxDocumentSize;
  doc_.chars = static_cast<char*>(grow_block(doc_.chars, capacity));
  doc_.char_capacity = static_cast<std::uint32_t>(capacity);
}

bool Reader::fail_at(const char* at, std::string_view what) {
  std::size_t line = 1;
  const char* line_start = begin_;
  for (const char* p = begin_; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(at - p)))) != nullptr; ++p) {
    ++line;
    line_start = p + 1;
  }
  error_.assign(what);
  error_ += " at line ";
  error_ += std::to_string(line);
  error_ += " column ";
  error_ += std::to_string(at - line_start);
  return false;
}

bool Reader::enter_container() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return fail_at_next("recursion limit exceeded");
  }
  return true;
}

bool Reader::read_literal_rest(const char* rest) {
  for (; *rest != '\0'; ++rest) {
    if (p_ == end_) return fail_here("EOF while parsing a value");
    if (*p_++ != *rest) return fail_here("expected ident");
  }
  return true;
}

double json_number_to_double(std::string_view number);

bool Reader::read_number(std::string_view& out) {
  const char* start = p_;
  if (*p_ == '-') ++p_;
  if (p_ == end_) return fail_here("EOF while parsing a value");
  const char* const integer = p_;
  const char first = *p_++;
  if (first == '0') {
    if (p_ != end_ && is_digit(*p_)) return fail_at_next("invalid number");
  } else if (is_digit(first)) {
    while (p_ != end_ && is_digit(*p_)) ++p_;
  } else {
    return fail_here("invalid number");
  }
  // The power of ten of the first nonzero digit, before the exponent; the number is zero when
  // there is none.
  long long lead = p_ - integer - 1;
  bool zero = first == '0';
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    const char* digits = p_;
    while (p_ != end_ && is_digit(*p_)) {
      if (zero && *p_ != '0') {
        zero = false;
        lead = -(p_ - digits + 1);
      }
      ++p_;
    }
    if (p_ == digits) return fail_at_next(p_ == end_ ? "EOF while parsing a value" : "invalid number");
  }
  long long exponent = 0;
  const char* exponent_overflow = nullptr;  // after the digit that takes the exponent past 32 bits
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    bool negative = false;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) negative = *p_++ == '-';
    if (p_ == end_) return fail_here("EOF while parsing a value");
    if (!is_digit(*p_)) {
      ++p_;
      return fail_here("invalid number");
    }
    while (p_ != end_ && is_digit(*p_)) {
      exponent = exponent * 10 + (*p_++ - '0');
      if (exponent > 0x7FFFFFFF) {
        if (exponent_overflow == nullptr) exponent_overflow = p_;
        exponent = 0x80000000LL;  // held there: the number is out of range or zero either way
      }
    }
    if (negative) exponent = -exponent;
  }
  out = std::string_view(start, static_cast<std::size_t>(p_ - start));
  // Every number must have a finite double value, as serde_json requires: one whose exponent
  // does not fit in 32 bits is zero when the exponent is negative, else refused at the digit that
  // makes it so; near the largest finite double the nearest one decides.
  if (zero) return true;
  if (exponent_overflow != nullptr) return exponent < 0 || fail_at(exponent_overflow, "number out of range");
  const long long magnitude = lead + exponent;
  if (magnitude < 308) return true;
  if (magnitude == 308) {
    const double value = json_number_to_double(out);
    if (value <= DBL_MAX && value >= -DBL_MAX) return true;
  }
  return fail_here("number out of range");
}

bool Reader::read_hex4(unsigned& out) {
  if (end_ - p_ < 4) {
    p_ = end_;
    return fail_here("EOF while parsing a string");
  }
  out = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(*p_++);
    if (digit < 0) return fail_here("invalid escape");
    out = (out << 4) | static_cast<unsigned>(digit);
  }
  return true;
}

bool Reader::read_escape() {
  if (p_ == end_) return fail_here("EOF while parsing a string");
  switch (*p_++) {
    case '"': put_char('"'); return true;
    case '\\': put_char('\\'); return true;
    case '/': put_char('/'); return true;
    case 'b': put_char('\b'); return true;
    case 'f': put_char('\f'); return true;
    case 'n': put_char('\n'); return true;
    case 'r': put_char('\r'); return true;
    case 't': put_char('\t'); return true;
    case 'u': break;
    default: return fail_here("invalid escape");
  }
  unsigned unit;
  if (!read_hex4(unit)) return false;
  char32_t cp = unit;
  if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A leading surrogate must be followed by the escape of a trailing one.
    for (char expected : {'\\', 'u'}) {
      if (p_ == end_) return fail_here("EOF while parsing a string");
      if (*p_++ != expected) return fail_here("unexpected end of hex escape");
    }
    unsigned trail;
    if (!read_hex4(trail)) return false;
    if (trail < 0xDC00 || trail > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    cp = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
  }
  if (cp < 0x80) {
    put_char(static_cast<char>(cp));
  } else if (cp < 0x800) {
    put_char(static_cast<char>(0xC0 | (cp >> 6)));
    put_char(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    if (cp < 0x10000) {
      put_char(static_cast<char>(0xE0 | (cp >> 12)));
    } else {
      put_char(static_cast<char>(0xF0 | (cp >> 18)));
      put_char(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    }
    put_char(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    put_char(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return true;
}

// kPlainStringByte[b]: b is copied as it is inside a string (ASCII, neither a control
// character, a quote nor a backslash).
struct PlainStringBytes {
  bool plain[256];
  constexpr PlainStringBytes() : plain() {
    for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '"' && b != '\\';
  }
};
constexpr PlainStringBytes kPlainStringBytes;

// The first byte from `p` that is not plain string content (a quote, a backslash, a control
// character or a non-ASCII byte), eight bytes at a time; `end` when there is none.
KELP_INLINE const char* next_string_stop(const char* p, const char* end) {
  while (end - p >= 8) {
    const std::uint64_t mask = string_stop_mask(p);
    if (mask == 0) {
      p += 8;
      continue;
    }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return p + (__builtin_ctzll(mask) >> 3);  // the first byte is the lowest
#else
    while (kPlainStringBytes.plain[static_cast<unsigned char>(*p)]) ++p;
    return p;
#endif
  }
  while (p != end && kPlainStringBytes.plain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

bool Reader::read_string_body(CharSpan& out) {
  const std::uint32_t start = doc_.char_count;
  bool ascii = true;
  const char* const end = end_;
  for (;;) {
    const char* const run = p_;
    const char* p = p_;
    // Plain bytes up to the next byte that is not; a non-ASCII byte is copied too.
    for (;;) {
      p = next_string_stop(p, end);
      if (p == end || static_cast<unsigned char>(*p) < 0x80) break;
      ascii = false;
      ++p;
    }
    p_ = p;
    append_chars(run, static_cast<std::size_t>(p - run));
    if (p == end) return fail_here("EOF while parsing a string");
    const char c = *p_++;
    if (c == '"') break;
    if (c != '\\') return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (!read_escape()) return false;
  }
  out = CharSpan{start, doc_.char_count - start};
  // Escapes always give valid UTF-8; raw bytes are checked once the string is complete.
  if (!ascii && !is_valid_utf8(chars(out))) return fail_here("invalid unicode code point");
  return true;
}

bool Reader::skip_number_digits() {
  // As serde_json's ignore_integer checks them: where a digit must come, the end of the input
  // is an "invalid number" as any other byte is, not an EOF.
  if (p_ == end_) return fail_here("invalid number");
  const char first = *p_++;
  if (first == '0') {
    if (p_ != end_ && is_digit(*p_)) return fail_at_next("invalid number");
  } else if (is_digit(first)) {
    while (p_ != end_ && is_digit(*p_)) ++p_;
  } else {
    return fail_here("invalid number");
  }
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    const char* digits = p_;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    if (p_ == digits) return fail_at_next("invalid number");
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !is_digit(*p_++)) return fail_here("invalid number");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  return true;
}

bool Reader::skip_string_body() {
  const char* const end = end_;
  const char* p = p_;
  for (;;) {
    // Bytes other than a quote, a backslash or a control character, eight at a time; non-ASCII
    // bytes are not checked.
    for (;;) {
      p = next_string_stop(p, end);
      if (p == end || static_cast<unsigned char>(*p) < 0x80) break;
      ++p;
    }
    p_ = p;
    if (p == end) return fail_here("EOF while parsing a string");
    if (*p == '"') {
      p_ = p + 1;
      return true;
    }
    // A control character is reported where it stands, not after it as when a string is read.
    if (*p != '\\') return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    p_ = p + 1;
    if (p_ == end) return fail_here("EOF while parsing a string");
    switch (*p_++) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        unsigned unit;  // any code unit: surrogates are not paired
        if (!read_hex4(unit)) return false;
        break;
      }
      default: return fail_here("invalid escape");
    }
    p = p_;
  }
}

bool Reader::skip_value() {
  // The arrays and objects still open, innermost last, as their opening brackets: any depth.
  std::string open;
  for (;;) {
    // A value starts here.
    if (!skip_whitespace()) return fail_at_next("EOF while parsing a value");
    const char c = *p_;
    bool accept_comma = true;
    if (c == '[' || c == '{') {
      ++p_;
      open += c;
      accept_comma = false;
    } else {
      switch (c) {
        case 'n':
          ++p_;
          if (!read_literal_rest("ull")) return false;
          break;
        case 't':
          ++p_;
          if (!read_literal_rest("rue")) return false;
          break;
        case 'f':
          ++p_;
          if (!read_literal_rest("alse")) return false;
          break;
        case '"':
          ++p_;
          if (!skip_string_body()) return false;
          break;
        case '-':
          ++p_;
          if (!skip_number_digits()) return false;
          break;
        default:
          if (!is_digit(c)) return fail_at_next("expected value");
          if (!skip_number_digits()) return false;
          break;
      }
      if (open.empty()) return true;
    }
    // After an opening bracket or an element: a comma (not straight after the bracket), the
    // closing bracket, or (straight after the bracket) the first element.
    for (;;) {
      const bool is_array = open.back() == '[';
      if (!skip_whitespace()) return fail_at_next(is_array ? "EOF while parsing a list" : "EOF while parsing an object");
      if (accept_comma && *p_ == ',') {
        ++p_;
        break;
      }
      if (*p_ == (is_array ? ']' : '}')) {
        ++p_;
        open.pop_back();
        if (open.empty()) return true;
        accept_comma = true;
        continue;
      }
      if (accept_comma) return fail_at_next(is_array ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    if (open.back() == '{') {
      if (!skip_whitespace()) return fail_at_next("EOF while parsing an object");
      if (*p_ != '"') return fail_at_next("key must be a string");
      ++p_;
      if (!skip_string_body() || !read_colon()) return false;
    }
  }
}

bool Reader::finish() {
  if (skip_whitespace()) return fail_at_next("trailing characters");
  return true;
}

bool Reader::read_value(std::uint32_t& root) {
  // The arrays and objects still open, innermost last; the depth limit bounds them.
  std::uint32_t open[kDepthLimit];
  int depth = 0;
  root = doc_.node_count;
  CharSpan text;
  for (;;) {
    // A value starts here.
    if (!skip_whitespace()) return fail_at_next("EOF while parsing a value");
    const char c = *p_;
    if (c == '"') {
      ++p_;
      if (!read_string_body(text)) return false;
      push_node(ValueKind::String, text.start, text.length);
    } else if (c == '[' || c == '{') {
      const bool is_array = c == '[';
      if (!enter_container()) return false;
      ++p_;
      const std::uint32_t index = push_node(is_array ? ValueKind::Array : ValueKind::Object, 0, 0);
      if (!skip_whitespace()) return fail_at_next(is_array ? "EOF while parsing a list" : "EOF while parsing an object");
      if (*p_ != (is_array ? ']' : '}')) {
        open[depth++] = index;
        if (!is_array) {
          if (*p_ != '"') return fail_at_next("key must be a string");
          ++p_;
          if (!read_string_body(text)) return false;
          push_node(ValueKind::String, text.start, text.length);
          doc_.nodes[index].start = 1;
          if (!read_colon()) return false;
        }
        continue;  // the first element or member value follows
      }
      ++p_;
      leave_container();
    } else if (c == '-' || is_digit(c)) {
      std::string_view number;
      if (!read_number(number)) return false;
      push_node(ValueKind::Number, doc_.char_count, static_cast<std::uint32_t>(number.size()));
      append_chars(number.data(), number.size());
    } else if (c == 'n') {
      ++p_;
      if (!read_literal_rest("ull")) return false;
      push_node(ValueKind::Null, 0, 0);
    } else if (c == 't' || c == 'f') {
      ++p_;
      if (!read_literal_rest(c == 't' ? "rue" : "alse")) return false;
      const std::uint32_t index = push_node(ValueKind::Bool, 0, 0);
      doc_.nodes[index].boolean = c == 't';
    } else {
      return fail_at_next("expected value");
    }

    // A value is complete: count it in its container, and close every container that ends.
    for (;;) {
      if (depth == 0) return true;
      const std::uint32_t container = open[depth - 1];
      ++doc_.nodes[container].start;
      const bool is_array = doc_.nodes[container].kind == ValueKind::Array;
      const char close = is_array ? ']' : '}';
      if (!skip_whitespace()) return fail_at_next(is_array ? "EOF while parsing a list" : "EOF while parsing an object");
      if (*p_ == close) {
        ++p_;
        leave_container();
        doc_.nodes[container].end = doc_.node_count;
        --depth;
        continue;
      }
      if (*p_ != ',') return fail_at_next(is_array ? "expected `,` or `]`" : "expected `,` or `}`");
      ++p_;
      if (!skip_whitespace()) return fail_at_next("EOF while parsing a value");
      if (*p_ == close) return fail_at_next("trailing comma");
      if (!is_array) {
        if (*p_ != '"') return fail_at_next("key must be a string");
        ++p_;
        if (!read_string_body(text)) return false;
        push_node(ValueKind::String, text.start, text.length);
        ++doc_.nodes[container].start;
        if (!read_colon()) return false;
      }
      break;  // the next element or member value follows
    }
  }
}

// `digits` times ten to the `exponent`, read as the nearest double (ties to even). The text
// given to strtod has no decimal point, so the locale's cannot get in the way.
double decimal_to_double(std::string_view digits, long long exponent) {
  std::string text(digits);
  text += 'e';
  text += std::to_string(exponent);
  return std::strtod(text.c_str(), nullptr);
}

// The nonnegative decimal digits `digits`, whose first has the power of ten `exponent`, one unit
// of the last digit up or down: still as many digits (10.0 down is 9.99, 9.99 up is 10.0).
void step_last_digit(std::string& digits, int& exponent, bool up) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == (up ? '9' : '0')) digits[--i] = up ? '0' : '9';
  if (i > 0) digits[i - 1] = static_cast<char>(digits[i - 1] + (up ? 1 : -1));
  if (up && i == 0) {
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++exponent;
  } else if (!up && digits[0] == '0') {
    digits.erase(0, 1);
    digits += '9';
    --exponent;
  }
}

// The fewest digits that read back as `value` (nonnegative and finite), nearest to it among
// those, and the power of ten of the first: for each length in turn the correctly rounded
// digits, or the neighbour on the other side of the value (its rounding interval is lopsided at a
// power of two). These are the digits Rust prints for an f64.
void shortest_digits(double value, std::string& digits, int& exponent) {
  char buf[48];
  for (int precision = 1;; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    digits.clear();
    const char* p = buf;
    for (; *p != 'e'; ++p)
      if (is_digit(*p)) digits += *p;  // skips the decimal point, whatever the locale makes it
    exponent = std::atoi(p + 1);
    // Seventeen digits always read back.
    if (precision == 17) return;
    const int last = exponent - (precision - 1);
    const double back = decimal_to_double(digits, last);
    if (back == value) return;
    std::string other = digits;
    int other_exponent = exponent;
    step_last_digit(other, other_exponent, back < value);
    if (decimal_to_double(other, other_exponent - (precision - 1)) == value) {
      digits = std::move(other);
      exponent = other_exponent;
      return;
    }
  }
}

// Rust's `{}` of an f64 from its shortest digits: no exponent, no trailing ".0".
std::string display_double(double value) {
  std::string out;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (bits >> 63 != 0) {  // the sign bit: negative, or negative zero
    out += '-';
    value = -value;
  }
  std::string digits;
  int exponent = 0;
  shortest_digits(value, digits, exponent);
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

// JSON number text as the nearest double: its digits (integer part, then fraction) times ten to
// the written exponent less the fraction's length. An exponent beyond any that the digits of a
// document could offset is held at 10^10, which keeps the sum in range.
double json_number_to_double(std::string_view number) {
  constexpr long long kExponentCap = 10000000000LL;
  std::string digits;
  std::size_t i = 0;
  if (number[0] == '-') {
    digits += '-';
    i = 1;
  }
  long long fraction = 0;
  bool in_fraction = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      in_fraction = true;
      continue;
    }
    digits += number[i];
    if (in_fraction) ++fraction;
  }
  long long written = 0;
  bool exponent_negative = false;
  if (i < number.size()) {
    ++i;
    if (number[i] == '+' || number[i] == '-') exponent_negative = number[i++] == '-';
    for (; i < number.size(); ++i)
      if (written < kExponentCap) written = written * 10 + (number[i] - '0');
    if (written > kExponentCap) written = kExponentCap;
  }
  return decimal_to_double(digits, (exponent_negative ? -written : written) - fraction);
}

bool describe_number(std::string_view number, std::string& out) {
  const bool negative = number[0] == '-';
  const std::string_view magnitude = number.substr(negative ? 1 : 0);
  Optional<std::uint64_t> integer;
  if (magnitude.find_first_of(".eE") == std::string_view::npos) integer = parse_decimal(magnitude, ~std::uint64_t{0});
  if (integer) {
    const std::uint64_t n = *integer;
    if (!negative) {
      out = "integer `" + std::to_string(n) + "`";
      return true;
    }
    if (n != 0 && n <= (std::uint64_t{1} << 63)) {
      out = "integer `-" + std::to_string(n) + "`";
      return true;
    }
  }
  // Too small a number rounds to zero; too large has no value.
  const double value = json_number_to_double(number);
  if (value > DBL_MAX || value < -DBL_MAX) return false;
  out = "floating point `" + display_double(value) + "`";
  return true;
}

}  // namespace kelp::json::detail
