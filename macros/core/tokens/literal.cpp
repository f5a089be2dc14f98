// tokens/literal.cpp - literal bodies: escapes resolved or checked the way rustc does,
// string and integer literals written from values.
#include "tokens/literal.h"

#include <cstring>

#include "base/optional.h"
#include "unicode/utf8.h"
#include "tokens/lexer.h"

namespace kelp {
namespace literal_detail {

bool is_raw(LiteralKind k) {
  return k == LiteralKind::RawStr || k == LiteralKind::RawByteStr || k == LiteralKind::RawCStr;
}
bool is_bytes(LiteralKind k) {
  return k == LiteralKind::Byte || k == LiteralKind::ByteStr || k == LiteralKind::RawByteStr;
}
bool is_cstr(LiteralKind k) { return k == LiteralKind::CStr || k == LiteralKind::RawCStr; }
bool is_single(LiteralKind k) { return k == LiteralKind::Char || k == LiteralKind::Byte; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits of `v` in `base` (lowercase, no leading zeros) end at `end`; returns their start.
char* write_digits(char* end, std::uint64_t v, unsigned base) {
  do {
    *--end = "0123456789abcdef"[v % base];
    v /= base;
  } while (v != 0);
  return end;
}

void append_hex(std::string& out, std::uint32_t v) {
  char buf[16];
  char* first = write_digits(buf + sizeof buf, v, 16);
  out.append(first, static_cast<std::size_t>(buf + sizeof buf - first));
}

// A character as rustc shows it in messages: printable ASCII as is, the rest escaped.
std::string display_char(char32_t c) {
  std::string out;
  switch (c) {
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: break;
  }
  if (c >= 0x20 && c <= 0x7E) {
    out += static_cast<char>(c);
  } else {
    out += "\\u{";
    append_hex(out, static_cast<std::uint32_t>(c));
    out += '}';
  }
  return out;
}

// The character at body[i] for a message (one UTF-8 sequence).
std::string display_at(std::string_view body, std::size_t i) {
  std::size_t j = i;
  char32_t c = decode_utf8(body, j);
  return c == kInvalidCodePoint ? std::string("\\u{fffd}") : display_char(c);
}

const char* noun(LiteralKind k) { return k == LiteralKind::Byte ? "byte" : "character"; }

LiteralFault fault(std::string message, std::size_t begin, std::size_t end) {
  return LiteralFault{std::move(message), static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

// Walks a literal body, resolving escapes; each resulting code point (or byte value, for byte
// and C string escapes) is appended to `out` as UTF-8 unless `out` is null. Returns the first fault.
Optional<LiteralFault> walk_body(std::string_view body, LiteralKind kind, std::string* out) {
  const bool raw = is_raw(kind), bytes = is_bytes(kind), cstr = is_cstr(kind), single = is_single(kind);
  const std::size_t n = body.size();
  std::size_t i = 0;
  std::size_t units = 0;
  while (i < n) {
    if (single && units == 1)
      return fault(kind == LiteralKind::Byte ? "byte literal may only contain one byte"
                                             : "character literal may only contain one codepoint",
                   0, n);
    const std::size_t start = i;
    const char b = body[i];
    if (b == '\r') {
      if (!single && i + 1 < n && body[i + 1] == '\n') {  // a CR LF line end reads as LF
        i += 2;
        if (out != nullptr) append_utf8(*out, U'\n');
        ++units;
        continue;
      }
      if (single) return fault(std::string(noun(kind)) + " constant must be escaped: `\\r`", start, start + 1);
      return fault(raw ? "bare CR not allowed in raw string" : "bare CR not allowed in string, use `\\r` instead",
                   start, start + 1);
    }
    if (b == '\\' && !raw) {
      if (i + 1 >= n) return fault("invalid trailing slash in literal", start, n);
      const char e = body[i + 1];
      i += 2;
      char32_t value = 0;
      switch (e) {
        case 'n': value = '\n'; break;
        case 'r': value = '\r'; break;
        case 't': value = '\t'; break;
        case '\\': value = '\\'; break;
        case '\'': value = '\''; break;
        case '"': value = '"'; break;
        case '0': value = 0; break;
        case 'x': {
          for (int k = 0; k < 2; ++k, ++i) {
            if (i >= n) return fault("numeric character escape is too short", start, i);
            int h = hex_value(body[i]);
            if (h < 0)
              return fault("invalid character in numeric character escape: `" + display_at(body, i) + "`", i, i + 1);
            value = value * 16 + static_cast<char32_t>(h);
          }
          if (!bytes && !cstr && value > 0x7F)
            return fault("out of range hex escape: must be a character in the range [\\x00-\\x7f]", start, i);
          break;
        }
        case 'u': {
          if (i >= n || body[i] != '{') return fault("incorrect unicode escape sequence", start, i);
          ++i;
          if (i < n && body[i] == '_') return fault("invalid start of unicode escape: `_`", i, i + 1);
          if (i < n && body[i] == '}') return fault("empty unicode escape", start, i + 1);
          int digits = 0;
          for (;;) {
            if (i >= n) return fault("unterminated unicode escape", start, i);
            const char c = body[i];
            if (c == '}') { ++i; break; }
            if (c == '_') { ++i; continue; }
            int h = hex_value(c);
            if (h < 0) return fault("invalid character in unicode escape: `" + display_at(body, i) + "`", i, i + 1);
            if (++digits <= 6) value = value * 16 + static_cast<char32_t>(h);
            ++i;
          }
          if (digits > 6) return fault("overlong unicode escape: must have at most 6 hex digits", start, i);
          if (bytes) return fault("unicode escape in byte string", start, i);
          if (value >= 0xD800 && value <= 0xDFFF)
            return fault("invalid unicode character escape: unicode escape must not be a surrogate", start, i);
          if (value > 0x10FFFF)
            return fault("invalid unicode character escape: unicode escape must be at most 10FFFF", start, i);
          break;
        }
        case '\n':
        case '\r': {
          if (single || (e == '\r' && (i >= n || body[i] != '\n')))
            return fault("unknown character escape: `" + display_char(static_cast<char32_t>(e)) + "`", start, i);
          // Line continuation: the newline and the whitespace after it are skipped.
          while (i < n && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
          continue;
        }
        default: {
          std::size_t j = start + 1;
          decode_utf8(body, j);
          return fault("unknown character escape: `" + display_at(body, start + 1) + "`", start, j);
        }
      }
      if (cstr && value == 0) return fault("null characters in C string literals are not supported", start, i);
      if (out != nullptr) append_utf8(*out, value);
      ++units;
      continue;
    }
    char32_t cp = decode_utf8(body, i);
    if (cp == kInvalidCodePoint) return fault("invalid UTF-8 in literal", start, i);
    if (single && (cp == '\'' || cp == '\n' || cp == '\t'))
      return fault(std::string(noun(kind)) + " constant must be escaped: `" + (cp == '\'' ? std::string("'") : display_char(cp)) + "`",
                   start, i);
    if (bytes && cp >= 0x80) {
      const char* what = kind == LiteralKind::Byte      ? "non-ASCII character in byte literal"
                         : kind == LiteralKind::ByteStr ? "non-ASCII character in byte string literal"
                                                        : "non-ASCII character in raw byte string literal";
      return fault(what, start, i);
    }
    if (cstr && cp == 0) return fault("null characters in C string literals are not supported", start, i);
    if (out != nullptr) append_utf8(*out, cp);
    ++units;
  }
  if (single && units == 0) return fault(kind == LiteralKind::Byte ? "empty byte literal" : "empty character literal", 0, 0);
  return std::nullopt;
}

bool is_hex_float_free_digit(char c) { return (c >= '0' && c <= '9') || c == '_'; }

// Integer or Float for a number token's text (the lexer has accepted it).
LiteralKind number_kind(std::string_view s) {
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) return LiteralKind::Integer;
  std::size_t i = 0;
  while (i < s.size() && is_hex_float_free_digit(s[i])) ++i;
  if (i < s.size() && (s[i] == '.' || s[i] == 'e' || s[i] == 'E')) return LiteralKind::Float;
  return LiteralKind::Integer;
}

// Index just past the first `"` followed by `hashes` `#`s at or after `from`, or npos.
std::size_t find_raw_terminator(std::string_view s, std::size_t from, std::size_t hashes) {
  for (std::size_t q = s.find('"', from); q != std::string_view::npos; q = s.find('"', q + 1)) {
    std::size_t k = 0;
    while (k < hashes && q + 1 + k < s.size() && s[q + 1 + k] == '#') ++k;
    if (k == hashes) return q + 1 + k;
  }
  return std::string_view::npos;
}

}  // namespace literal_detail

Optional<LiteralFault> check_literal_body(std::string_view body, LiteralKind kind) {
  if (kind == LiteralKind::Integer || kind == LiteralKind::Float || kind == LiteralKind::Invalid)
    return literal_detail::fault("not a quoted literal", 0, body.size());
  return literal_detail::walk_body(body, kind, nullptr);
}

LiteralKind literal_kind(std::string_view source) {
  std::string_view text = source;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return LiteralKind::Invalid;
  auto lexed = lex(text);
  if (!lexed.ok() || lexed->size() != 1) return LiteralKind::Invalid;
  const Token& t = lexed->tokens()[0];
  if (t.kind != TokenKind::Literal || t.text.size() != text.size()) return LiteralKind::Invalid;
  const char c0 = text[0];
  const char c1 = text.size() > 1 ? text[1] : '\0';
  LiteralKind kind;
  if (c0 >= '0' && c0 <= '9') kind = literal_detail::number_kind(text);
  else if (c0 == '"') kind = LiteralKind::Str;
  else if (c0 == '\'') kind = LiteralKind::Char;
  else if (c0 == 'r') kind = LiteralKind::RawStr;
  else if (c0 == 'b') kind = c1 == '\'' ? LiteralKind::Byte : c1 == '"' ? LiteralKind::ByteStr : LiteralKind::RawByteStr;
  else if (c0 == 'c') kind = c1 == '"' ? LiteralKind::CStr : LiteralKind::RawCStr;
  else return LiteralKind::Invalid;
  if (negative && kind != LiteralKind::Integer && kind != LiteralKind::Float) return LiteralKind::Invalid;
  return kind;
}

Optional<std::string> string_literal_value(std::string_view s) {
  std::string_view body;
  LiteralKind kind;
  if (!s.empty() && s[0] == '"') {
    // The closing quote is the first `"` not escaped; it must end the text (no suffix).
    std::size_t i = 1;
    while (i < s.size() && s[i] != '"') i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
    if (i + 1 != s.size()) return std::nullopt;
    body = s.substr(1, s.size() - 2);
    kind = LiteralKind::Str;
  } else if (!s.empty() && s[0] == 'r') {
    std::size_t hashes = 0;
    while (1 + hashes < s.size() && s[1 + hashes] == '#') ++hashes;
    const std::size_t open = 1 + hashes;
    if (hashes > 255 || open >= s.size() || s[open] != '"') return std::nullopt;
    if (literal_detail::find_raw_terminator(s, open + 1, hashes) != s.size()) return std::nullopt;
    body = s.substr(open + 1, s.size() - open - 2 - hashes);
    kind = LiteralKind::RawStr;
  } else {
    return std::nullopt;
  }
  std::string value;
  value.reserve(body.size());
  if (literal_detail::walk_body(body, kind, &value)) return std::nullopt;
  return value;
}

std::string string_literal_source(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  const char* const bytes = value.data();
  const std::size_t size = value.size();
  for (std::size_t i = 0; i < size;) {
    // A run of printable ASCII other than the quote and the backslash, appended at once.
    std::size_t run_end = i;
    while (run_end < size) {
      const auto b = static_cast<unsigned char>(bytes[run_end]);
      if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') break;
      ++run_end;
    }
    if (run_end > i) {
      out.append(bytes + i, run_end - i);
      i = run_end;
      continue;
    }
    const std::size_t start = i;
    char32_t c = decode_utf8(value, i);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (c == kInvalidCodePoint) {
      out += "\xEF\xBF\xBD";  // not text: the replacement character, as a lossy conversion gives
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
               (c >= 0x2066 && c <= 0x2069)) {
      // Control characters, and the bidirectional overrides rustc warns about in literals.
      out += "\\u{";
      literal_detail::append_hex(out, static_cast<std::uint32_t>(c));
      out += '}';
    } else {
      out.append(value.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

std::string integer_literal_source(std::uint64_t value, std::string_view suffix) {
  char buf[24];
  char* first = literal_detail::write_digits(buf + sizeof buf, value, 10);
  const auto digits = static_cast<std::size_t>(buf + sizeof buf - first);
  // Sized once and filled by copies: unoptimised, each append is a chain of calls.
  std::string out(digits + suffix.size(), '\0');
  std::memcpy(out.data(), first, digits);
  if (!suffix.empty()) std::memcpy(out.data() + digits, suffix.data(), suffix.size());
  return out;
}

}  // namespace kelp
