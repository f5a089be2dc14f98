// tokens/lexer.cpp - a single forward pass over Rust source text producing the flat token
// stream rustc hands to a procedural macro (doc comments as attributes, lifetimes split).
#include "tokens/lexer.h"

#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "base/arena.h"
#include "base/optional.h"
#include "unicode/utf8.h"
#include "base/vec.h"
#include "unicode/xid.h"
#include "tokens/literal.h"

namespace kelp {
namespace lexer_detail {

enum CharClass : std::uint8_t {
  kOther,       // unknown start of token
  kSpace,       // ASCII Pattern_White_Space
  kIdent,       // ASCII letter or `_`
  kDigit,
  kPunct,       // = < > ! ~ + - * / % ^ & | @ . , ; : # $ ?
  kDoubleQuote,
  kSingleQuote,
  kOpen,
  kClose,
  kNonAscii,
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0x80; c < 256; ++c) t[c] = kNonAscii;
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[static_cast<unsigned char>(c)] = kSpace;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kIdent;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kIdent;
  t['_'] = kIdent;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  for (char c : std::string_view("=<>!~+-*/%^&|@.,;:#$?")) t[static_cast<unsigned char>(c)] = kPunct;
  t['"'] = kDoubleQuote;
  t['\''] = kSingleQuote;
  t['('] = t['['] = t['{'] = kOpen;
  t[')'] = t[']'] = t['}'] = kClose;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClass = make_classes();

constexpr std::array<bool, 128> make_ident_continue() {
  std::array<bool, 128> t{};
  for (int c = 0; c < 128; ++c) t[c] = xid_detail::ascii_alpha(c) || xid_detail::ascii_digit(c) || c == '_';
  return t;
}
constexpr std::array<bool, 128> kAsciiIdentContinue = make_ident_continue();

constexpr char32_t kEof = 0xFFFFFFFE;  // "no character": past the end of the text

Delimiter delimiter_of(char c) {
  switch (c) {
    case '(': case ')': return Delimiter::Parenthesis;
    case '[': case ']': return Delimiter::Bracket;
    default: return Delimiter::Brace;
  }
}

char opening_char(Delimiter d) { return d == Delimiter::Parenthesis ? '(' : d == Delimiter::Bracket ? '[' : '{'; }

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_ascii_digit(static_cast<unsigned char>(c)) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// rustc's glue table: may the operator `op` (one to three chars) take `next` as its next char?
bool glues(const char* op, int len, char next) {
  if (len == 1) {
    switch (op[0]) {
      case '=': return next == '=' || next == '>';
      case '<': return next == '=' || next == '<' || next == '-';
      case '>': return next == '=' || next == '>';
      case '!': return next == '=';
      case '-': return next == '=' || next == '>';
      case '&': return next == '=' || next == '&';
      case '|': return next == '=' || next == '|';
      case '+': case '*': case '/': case '%': case '^': return next == '=';
      case '.': return next == '.';
      case ':': return next == ':';
      default: return false;
    }
  }
  if (len == 2) {
    if ((op[0] == '<' && op[1] == '<') || (op[0] == '>' && op[1] == '>')) return next == '=';
    if (op[0] == '.' && op[1] == '.') return next == '.' || next == '=';
  }
  return false;
}

// Identifiers rustc refuses as raw identifiers.
bool can_be_raw(std::string_view name) {
  return name != "_" && name != "self" && name != "super" && name != "crate" && name != "Self";
}

std::string show_char(char32_t c) {
  std::string out;
  switch (c) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: break;
  }
  if (c >= 0x20 && c <= 0x7E) {
    out += static_cast<char>(c);
    return out;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out = "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    unsigned d = (c >> shift) & 0xF;
    if (d != 0 || started || shift == 0) {
      out += kHex[d];
      started = true;
    }
  }
  out += '}';
  return out;
}

class Lexer {
 public:
  Lexer(std::string_view source, const LexOptions& options, Vec<Token>& scratch)
      : src_(source), n_(source.size()), map_(options.map), fixed_(options.fixed_span),
        template_(options.spacing == PunctSpacing::Template), toks_(scratch) {}

  Result<TokenStream> run() {
    if (n_ >= std::numeric_limits<std::uint32_t>::max())
      return Error::at(fixed_, "source text too large to lex");
    if (std::size_t bad = first_invalid_utf8(); bad != n_) return error(bad, bad + 1, "invalid UTF-8 in source text");
    pos_ = shebang_end();
    while (pos_ < n_) {
      if (!step()) return std::move(*error_);
    }
    if (!stack_.empty()) {
      const OpenGroup& g = stack_.back();
      return error(g.begin, g.begin + 1,
                   std::string("unclosed delimiter: `") + opening_char(toks_[g.index].delimiter) + "`");
    }
    TokenStream out;
    out.reserve(count_);
    out.append(toks_.data(), toks_.data() + count_);
    return out;
  }

 private:
  struct OpenGroup {
    std::size_t index;
    std::size_t begin;
  };

  // ---- helpers -------------------------------------------------------------------------

  std::size_t first_invalid_utf8() const {
    std::size_t i = 0;
    while (i < n_) {
      if (i + 8 <= n_) {  // eight ASCII bytes at a time
        std::uint64_t word;
        std::memcpy(&word, src_.data() + i, 8);
        if ((word & 0x8080808080808080ull) == 0) {
          i += 8;
          continue;
        }
      }
      if (static_cast<unsigned char>(src_[i]) < 0x80) {
        ++i;
        continue;
      }
      std::size_t at = i;
      if (decode_utf8(src_, i) == kInvalidCodePoint) return at;
    }
    return n_;
  }

  // Like rustc, a first line starting with `#!` is a shebang line and skipped, unless what
  // follows `#!` (past whitespace and plain comments) is `[`, an inner attribute.
  std::size_t shebang_end() const {
    if (n_ < 2 || src_[0] != '#' || src_[1] != '!') return 0;
    std::size_t i = 2;
    while (i < n_) {
      const unsigned char b = static_cast<unsigned char>(src_[i]);
      if (kClass[b] == kSpace) {
        ++i;
      } else if (b >= 0x80) {
        std::size_t next;
        const char32_t c = char_at(i, &next);
        if (c != 0x85 && c != 0x200E && c != 0x200F && c != 0x2028 && c != 0x2029) break;
        i = next;
      } else if (b == '/' && i + 1 < n_ && src_[i + 1] == '/') {
        const char third = i + 2 < n_ ? src_[i + 2] : '\0';
        const char fourth = i + 3 < n_ ? src_[i + 3] : '\0';
        if (third == '!' || (third == '/' && fourth != '/')) break;  // a doc comment is a token
        const std::size_t eol = src_.find('\n', i);
        i = eol == std::string_view::npos ? n_ : eol;
      } else if (b == '/' && i + 1 < n_ && src_[i + 1] == '*') {
        const char third = i + 2 < n_ ? src_[i + 2] : '\0';
        const char fourth = i + 3 < n_ ? src_[i + 3] : '\0';
        if (third == '!' || (third == '*' && fourth != '*' && fourth != '/')) break;
        i = block_comment_end(i);
      } else {
        break;
      }
    }
    if (i < n_ && src_[i] == '[') return 0;
    const std::size_t eol = src_.find('\n');
    return eol == std::string_view::npos ? n_ : eol;
  }

  // End of the (nested) block comment opening at `p`; past the text's end when unterminated.
  std::size_t block_comment_end(std::size_t p) const {
    std::size_t depth = 1;
    std::size_t i = p + 2;
    while (i < n_) {
      const char c = src_[i];
      if (c == '/' && i + 1 < n_ && src_[i + 1] == '*') {
        ++depth;
        i += 2;
      } else if (c == '*' && i + 1 < n_ && src_[i + 1] == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return n_ + 1;
  }

  SpanId span(std::size_t begin, std::size_t end) { return map_ ? mapped_span(begin, end) : fixed_; }
  SpanId mapped_span(std::size_t begin, std::size_t end) {
    return map_->record(SourceRange{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)});
  }

  Error error(std::size_t begin, std::size_t end, std::string message) {
    if (end > n_) end = n_;
    if (begin > end) begin = end;
    return Error::at(span(begin, end), std::move(message));
  }

  bool fail(std::size_t begin, std::size_t end, std::string message) {
    error_ = error(begin, end, std::move(message));
    return false;
  }

  // The character at `i` (kEof past the end); `next` gets the index after it.
  char32_t char_at(std::size_t i, std::size_t* next = nullptr) const {
    if (i >= n_) {
      if (next) *next = n_;
      return kEof;
    }
    std::size_t j = i;
    char32_t c = static_cast<unsigned char>(src_[i]) < 0x80 ? static_cast<unsigned char>(src_[j++]) : decode_utf8(src_, j);
    if (next) *next = j;
    return c;
  }

  bool ident_start_at(std::size_t i) const {
    if (i >= n_) return false;
    unsigned char b = static_cast<unsigned char>(src_[i]);
    if (b < 0x80) return kClass[b] == kIdent;
    return is_ident_start(char_at(i));
  }

  std::size_t eat_ident_continue(std::size_t i) const {
    while (i < n_) {
      unsigned char b = static_cast<unsigned char>(src_[i]);
      if (b < 0x80) {
        if (!kAsciiIdentContinue[b]) break;
        ++i;
        continue;
      }
      std::size_t j;
      if (!is_ident_continue(char_at(i, &j))) break;
      i = j;
    }
    return i;
  }

  // A literal suffix: an identifier right after the literal, if any.
  std::size_t eat_suffix(std::size_t i) const { return ident_start_at(i) ? eat_ident_continue(i + 1 + continuation_len(i)) : i; }

  // Bytes after the first one of the UTF-8 sequence at `i`.
  std::size_t continuation_len(std::size_t i) const {
    std::size_t j;
    char_at(i, &j);
    return j - i - 1;
  }

  bool is_punct_at(std::size_t i) const {
    return i < n_ && kClass[static_cast<unsigned char>(src_[i])] == kPunct && !comment_at(i);
  }
  bool comment_at(std::size_t i) const { return src_[i] == '/' && i + 1 < n_ && (src_[i + 1] == '/' || src_[i + 1] == '*'); }

  // Appends a token of `kind` at `sp`, written in place. Any token but a glued punct ends a
  // Template-spacing operator.
  Token& add(TokenKind kind, SpanId sp) {
    if (count_ == toks_.size()) toks_.resize(toks_.size() < 64 ? 64 : 2 * toks_.size());
    Token& t = toks_[count_++];
    t = Token{};
    t.kind = kind;
    t.span = sp;
    if (kind != TokenKind::Punct) op_len_ = 0;
    return t;
  }

  void push_punct(char c, Spacing spacing, SpanId sp) {
    static constexpr char kChars[] = "=<>!~+-*/%^&|@.,;:#$?'";
    std::string_view all(kChars, sizeof kChars - 1);
    Token& t = add(TokenKind::Punct, sp);
    t.spacing = spacing;
    t.text = all.substr(all.find(c), 1);
  }

  void push_ident(std::size_t begin, std::size_t end, bool raw, SpanId sp) {
    Token& t = add(TokenKind::Ident, sp);
    t.raw = raw;
    t.text = src_.substr(begin, end - begin);
  }

  void push_literal(std::size_t begin, std::size_t end) {
    const SpanId sp = span(begin, end);
    add(TokenKind::Literal, sp).text = src_.substr(begin, end - begin);
  }

  // Checks the body [body_begin, body_end) of a quoted literal whose closing delimiter ends
  // at `suffix_begin`, takes its suffix, and pushes the whole literal from `begin`.
  bool finish_quoted(std::size_t begin, std::size_t body_begin, std::size_t body_end, std::size_t suffix_begin,
                     LiteralKind kind) {
    const std::size_t end = eat_suffix(suffix_begin);
    if (!suffix_allowed(suffix_begin, end)) return false;
    if (auto f = check_literal_body(src_.substr(body_begin, body_end - body_begin), kind)) {
      std::size_t fb = body_begin + f->begin, fe = body_begin + f->end;
      if (fe <= fb) { fb = begin; fe = end; }
      return fail(fb, fe, std::move(f->message));
    }
    push_literal(begin, end);
    pos_ = end;
    return true;
  }

  // rustc refuses `_` alone as a literal suffix.
  bool suffix_allowed(std::size_t begin, std::size_t end) {
    if (end - begin == 1 && src_[begin] == '_') return fail(begin, end, "underscore literal suffix is not allowed");
    return true;
  }

  // ---- the main dispatch ---------------------------------------------------------------

  bool step() {
    const std::size_t p = pos_;
    const unsigned char b = static_cast<unsigned char>(src_[p]);
    switch (kClass[b]) {
      case kSpace: {
        std::size_t i = p + 1;
        while (i < n_ && kClass[static_cast<unsigned char>(src_[i])] == kSpace) ++i;
        pos_ = i;
        return true;
      }
      case kIdent: return ident_or_prefixed(p);
      case kDigit: return number(p);
      case kPunct:
        if (b == '/' && p + 1 < n_ && src_[p + 1] == '/') return line_comment(p);
        if (b == '/' && p + 1 < n_ && src_[p + 1] == '*') return block_comment(p);
        return punct(p);
      case kDoubleQuote: return quoted_string(p, 0, LiteralKind::Str);
      case kSingleQuote: return lifetime_or_char(p);
      case kOpen: open_group(p); return true;
      case kClose: return close_group(p);
      case kNonAscii: {
        std::size_t next;
        char32_t c = char_at(p, &next);
        if (c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029) {
          pos_ = next;
          return true;
        }
        if (is_ident_start(c)) return ident(p, next);
        return fail(p, next, "unknown start of token: " + show_char(c));
      }
      default: return fail(p, p + 1, "unknown start of token: " + show_char(b));
    }
  }

  // ---- punctuation and groups ------------------------------------------------------------

  bool punct(std::size_t p) {
    const char c = src_[p];
    Spacing spacing = Spacing::Alone;
    const bool next_is_punct = is_punct_at(p + 1);
    if (!template_) {
      if (next_is_punct) spacing = Spacing::Joint;
      op_len_ = 0;
    } else {
      op_[op_len_++] = c;  // op_len_ > 0 here only when the previous punct glued into this one
      if (next_is_punct && op_len_ < 3 && glues(op_, op_len_, src_[p + 1])) {
        spacing = Spacing::Joint;
      } else {
        op_len_ = 0;
      }
    }
    push_punct(c, spacing, span(p, p + 1));
    pos_ = p + 1;
    return true;
  }

  void open_group(std::size_t p) {
    const SpanId open = span(p, p + 1);
    stack_.push_back(OpenGroup{count_, p});
    Token& t = add(TokenKind::Group, open);  // `span` becomes the whole group's when it closes
    t.delimiter = delimiter_of(src_[p]);
    t.span_open = open;
    pos_ = p + 1;
  }

  bool close_group(std::size_t p) {
    const char c = src_[p];
    if (stack_.empty()) return fail(p, p + 1, std::string("unexpected closing delimiter: `") + c + "`");
    const OpenGroup g = stack_.back();
    if (toks_[g.index].delimiter != delimiter_of(c))
      return fail(p, p + 1, std::string("mismatched closing delimiter: `") + c + "`");
    stack_.pop_back();
    const SpanId close = span(p, p + 1);
    add(TokenKind::GroupEnd, close).delimiter = delimiter_of(c);
    Token& open = toks_[g.index];
    open.span = map_ ? span(g.begin, p + 1) : fixed_;
    open.skip = static_cast<std::uint32_t>(count_ - g.index);
    pos_ = p + 1;
    return true;
  }

  // ---- identifiers and prefixed literals -------------------------------------------------

  bool ident_or_prefixed(std::size_t p) {
    const char c = src_[p];
    const char c1 = p + 1 < n_ ? src_[p + 1] : '\0';
    const char c2 = p + 2 < n_ ? src_[p + 2] : '\0';
    if (c == 'r') {
      if (c1 == '#' && ident_start_at(p + 2)) return raw_ident(p);
      if (c1 == '#' || c1 == '"') return raw_string(p, 1, LiteralKind::RawStr);
    } else if (c == 'b') {
      if (c1 == '\'') return single_quoted(p, 2, LiteralKind::Byte);
      if (c1 == '"') return quoted_string(p, 1, LiteralKind::ByteStr);
      if (c1 == 'r' && (c2 == '"' || c2 == '#')) return raw_string(p, 2, LiteralKind::RawByteStr);
    } else if (c == 'c') {
      if (c1 == '"') return quoted_string(p, 1, LiteralKind::CStr);
      if (c1 == 'r' && (c2 == '"' || c2 == '#')) return raw_string(p, 2, LiteralKind::RawCStr);
    }
    return ident(p, p + 1);
  }

  // An identifier from `p`, its first character ending at `after_first`.
  bool ident(std::size_t p, std::size_t after_first) {
    const std::size_t end = eat_ident_continue(after_first);
    if (end < n_ && (src_[end] == '#' || src_[end] == '"' || src_[end] == '\''))
      return fail(p, end, "prefix `" + std::string(src_.substr(p, end - p)) + "` is unknown");
    push_ident(p, end, false, span(p, end));
    pos_ = end;
    return true;
  }

  bool raw_ident(std::size_t p) {
    const std::size_t begin = p + 2;
    const std::size_t end = eat_ident_continue(begin + 1 + continuation_len(begin));
    std::string_view name = src_.substr(begin, end - begin);
    if (!can_be_raw(name)) return fail(p, end, "`" + std::string(name) + "` cannot be a raw identifier");
    push_ident(begin, end, true, span(p, end));
    pos_ = end;
    return true;
  }

  // ---- lifetimes and character literals --------------------------------------------------

  bool lifetime_or_char(std::size_t p) {
    std::size_t after1, after2;
    const char32_t c1 = char_at(p + 1, &after1);
    const char32_t c2 = char_at(after1, &after2);
    const bool can_be_lifetime = c2 != '\'' && c1 != kEof && (is_ident_start(c1) || is_ascii_digit(c1));
    if (!can_be_lifetime) return single_quoted(p, 1, LiteralKind::Char);

    if (c1 == 'r' && c2 == '#' && ident_start_at(after2)) {
      const std::size_t name = after2;
      const std::size_t end = eat_ident_continue(name + 1 + continuation_len(name));
      std::string_view text = src_.substr(name, end - name);
      if (!can_be_raw(text)) return fail(p, end, "`" + std::string(text) + "` cannot be a raw lifetime");
      lifetime(p, name, end, true);
      return true;
    }

    const bool starts_with_number = is_ascii_digit(c1);
    const std::size_t end = eat_ident_continue(after1);
    if (end < n_ && src_[end] == '\'') {  // 'ab' : a char literal of several characters
      return finish_quoted(p, p + 1, end, end + 1, LiteralKind::Char);
    }
    if (end < n_ && src_[end] == '#' && !starts_with_number)
      return fail(p, end, "prefix `" + std::string(src_.substr(p, end - p)) + "` is unknown");
    if (starts_with_number) return fail(p, end, "lifetimes cannot start with a number");
    lifetime(p, p + 1, end, false);
    return true;
  }

  void lifetime(std::size_t quote, std::size_t name, std::size_t end, bool raw) {
    push_punct('\'', Spacing::Joint, span(quote, quote + 1));
    push_ident(name, end, raw, span(name, end));
    pos_ = end;
  }

  // A char (`'x'`) or byte (`b'x'`) literal; `prefix` counts the prefix and the quote.
  bool single_quoted(std::size_t p, std::size_t prefix, LiteralKind kind) {
    const std::size_t body = p + prefix;
    std::size_t after1, after2;
    const char32_t c1 = char_at(body, &after1);
    const char32_t c2 = char_at(after1, &after2);
    std::size_t i = body;
    bool terminated = false;
    if (c2 == '\'' && c1 != '\\' && c1 != kEof) {
      i = after2;
      terminated = true;
    } else {
      while (i < n_) {
        const char c = src_[i];
        if (c == '\'') {
          ++i;
          terminated = true;
          break;
        }
        if (c == '/') break;
        if (c == '\n' && !(i + 1 < n_ && src_[i + 1] == '\'')) break;
        std::size_t next;
        char_at(i, &next);
        if (c == '\\' && next < n_) char_at(next, &next);
        i = next;
      }
    }
    if (!terminated)
      return fail(p, i, kind == LiteralKind::Byte ? "unterminated byte constant" : "unterminated character literal");
    return finish_quoted(p, body, i - 1, i, kind);
  }

  // ---- strings ---------------------------------------------------------------------------

  // `"..."`, `b"..."` or `c"..."`; `prefix` is the length before the opening quote.
  bool quoted_string(std::size_t p, std::size_t prefix, LiteralKind kind) {
    const std::size_t body = p + prefix + 1;
    std::size_t i = body;
    bool terminated = false;
    while (i < n_) {
      const char c = src_[i];
      if (c == '"') {
        terminated = true;
        break;
      }
      i += (c == '\\' && i + 1 < n_ && (src_[i + 1] == '\\' || src_[i + 1] == '"')) ? 2 : 1;
    }
    if (!terminated) {
      const char* what = kind == LiteralKind::ByteStr ? "unterminated double quote byte string"
                         : kind == LiteralKind::CStr  ? "unterminated C string"
                                                      : "unterminated double quote string";
      return fail(p, n_, what);
    }
    return finish_quoted(p, body, i, i + 1, kind);
  }

  // `r#"..."#`, `br#"..."#` or `cr#"..."#`; `prefix` is the length of `r`, `br` or `cr`.
  bool raw_string(std::size_t p, std::size_t prefix, LiteralKind kind) {
    std::size_t i = p + prefix;
    std::size_t hashes = 0;
    while (i < n_ && src_[i] == '#') {
      ++hashes;
      ++i;
    }
    if (i >= n_) return fail(p, n_, "unterminated raw string");
    if (src_[i] != '"') {
      std::size_t next;
      char32_t bad = char_at(i, &next);
      return fail(i, next, "found invalid character; only `#` is allowed in raw string delimitation: " + show_char(bad));
    }
    const std::size_t body = i + 1;
    std::size_t close = std::string_view::npos;  // index of the closing quote
    for (std::size_t q = src_.find('"', body); q != std::string_view::npos; q = src_.find('"', q + 1)) {
      std::size_t k = 0;
      while (k < hashes && q + 1 + k < n_ && src_[q + 1 + k] == '#') ++k;
      if (k == hashes) {
        close = q;
        break;
      }
    }
    if (close == std::string_view::npos) return fail(p, n_, "unterminated raw string");
    if (hashes > 255)
      return fail(p, close + 1 + hashes,
                  "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found " +
                      std::to_string(hashes));
    return finish_quoted(p, body, close, close + 1 + hashes, kind);
  }

  // ---- numbers ---------------------------------------------------------------------------

  std::size_t eat_digits(std::size_t i, bool hex, bool* any) const {
    *any = false;
    while (i < n_) {
      const char c = src_[i];
      if (c == '_') {
        ++i;
      } else if (hex ? is_hex_digit(c) : is_ascii_digit(static_cast<unsigned char>(c))) {
        *any = true;
        ++i;
      } else {
        break;
      }
    }
    return i;
  }

  // After `e`/`E`: an optional sign and digits. `*empty` when there are no digits.
  std::size_t eat_exponent(std::size_t i, bool* empty) const {
    if (i < n_ && (src_[i] == '-' || src_[i] == '+')) ++i;
    bool any;
    i = eat_digits(i, false, &any);
    *empty = !any;
    return i;
  }

  bool number(std::size_t p) {
    enum Base { kDecimal, kBinary, kOctal, kHex } base = kDecimal;
    std::size_t i = p + 1;
    bool any = true;
    bool is_float = false, empty_exponent = false, done = false;
    const char c1 = i < n_ ? src_[i] : '\0';
    if (src_[p] == '0') {
      if (c1 == 'b' || c1 == 'o' || c1 == 'x') {
        base = c1 == 'b' ? kBinary : c1 == 'o' ? kOctal : kHex;
        i = eat_digits(i + 1, base == kHex, &any);
        if (!any) done = true;  // `0x` without digits
      } else if (c1 == '_' || is_ascii_digit(static_cast<unsigned char>(c1))) {
        i = eat_digits(i, false, &any);
        any = true;
      } else if (c1 != '.' && c1 != 'e' && c1 != 'E') {
        done = true;
      }
    } else {
      i = eat_digits(i, false, &any);
      any = true;
    }
    if (!done) {
      const char c = i < n_ ? src_[i] : '\0';
      if (c == '.' && !(i + 1 < n_ && src_[i + 1] == '.') && !ident_start_at(i + 1)) {
        is_float = true;
        ++i;
        if (i < n_ && is_ascii_digit(static_cast<unsigned char>(src_[i]))) {
          bool digits;
          i = eat_digits(i, false, &digits);
          if (i < n_ && (src_[i] == 'e' || src_[i] == 'E')) i = eat_exponent(i + 1, &empty_exponent);
        }
      } else if (c == 'e' || c == 'E') {
        is_float = true;
        i = eat_exponent(i + 1, &empty_exponent);
      }
    }
    const std::size_t end = eat_suffix(i);
    if (!suffix_allowed(i, end)) return false;
    if (!any) return fail(p, end, "no valid digits found for number");
    if (is_float && empty_exponent) return fail(p, end, "expected at least one digit in exponent");
    if (is_float && base != kDecimal) {
      const char* name = base == kBinary ? "binary" : base == kOctal ? "octal" : "hexadecimal";
      return fail(p, end, std::string(name) + " float literal is not supported");
    }
    if (base == kBinary || base == kOctal) {
      const char max = base == kBinary ? '1' : '7';
      for (std::size_t k = p + 2; k < i; ++k)
        if (src_[k] != '_' && src_[k] > max)
          return fail(k, k + 1, std::string("invalid digit for a base ") + (base == kBinary ? "2" : "8") + " literal");
    }
    push_literal(p, end);
    pos_ = end;
    return true;
  }

  // ---- comments --------------------------------------------------------------------------

  bool line_comment(std::size_t p) {
    std::size_t eol = src_.find('\n', p + 2);
    if (eol == std::string_view::npos) eol = n_;
    const char third = p + 2 < n_ ? src_[p + 2] : '\0';
    const char fourth = p + 3 < n_ ? src_[p + 3] : '\0';
    const bool inner = third == '!';
    const bool outer = third == '/' && fourth != '/';
    pos_ = eol;
    if (!inner && !outer) return true;
    std::size_t content_end = eol;
    if (content_end > p + 3 && src_[content_end - 1] == '\r') --content_end;  // CR LF line end
    std::string_view content = src_.substr(p + 3, content_end - (p + 3));
    if (std::size_t cr = content.find('\r'); cr != std::string_view::npos)
      return fail(p + 3 + cr, p + 4 + cr, "bare CR not allowed in doc-comment");
    doc_attribute(std::string(content), inner, span(p, content_end));
    return true;
  }

  bool block_comment(std::size_t p) {
    const char third = p + 2 < n_ ? src_[p + 2] : '\0';
    const char fourth = p + 3 < n_ ? src_[p + 3] : '\0';
    const bool outer = third == '*' && fourth != '*' && fourth != '/';
    const bool inner = third == '!';
    const std::size_t i = block_comment_end(p);
    if (i > n_)
      return fail(p, n_, (inner || outer) ? "unterminated block doc-comment" : "unterminated block comment");
    pos_ = i;
    if (!inner && !outer) return true;
    std::string_view raw = src_.substr(p + 3, i - 2 - (p + 3));
    std::string content;
    content.reserve(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '\r') {
        if (k + 1 < raw.size() && raw[k + 1] == '\n') continue;  // CR LF reads as LF
        return fail(p + 3 + k, p + 4 + k, "bare CR not allowed in block doc-comment");
      }
      content += raw[k];
    }
    doc_attribute(std::move(content), inner, span(p, i));
    return true;
  }

  // `#[doc = r"..."]` (with `!` after `#` for an inner doc comment), every token at `sp`.
  void doc_attribute(std::string content, bool inner, SpanId sp) {
    // As many `#` as the text needs: one more than the longest run of `#` after a `"`.
    std::size_t hashes = 0, run = 0;
    bool after_quote = false;
    for (char c : content) {
      if (c == '"') {
        run = 1;
        after_quote = true;
      } else if (c == '#' && after_quote) {
        ++run;
      } else {
        run = 0;
        after_quote = false;
      }
      if (run > hashes) hashes = run;
    }
    std::string literal;
    if (hashes > 255) {
      literal = string_literal_source(content);  // beyond what a raw string can delimit
    } else {
      literal.reserve(content.size() + 3 + 2 * hashes);
      literal += 'r';
      literal.append(hashes, '#');
      literal += '"';
      literal += content;
      literal += '"';
      literal.append(hashes, '#');
    }
    std::string_view text = keep_text(std::move(literal));

    push_punct('#', Spacing::Alone, sp);
    if (inner) push_punct('!', Spacing::Alone, sp);
    Token& group = add(TokenKind::Group, sp);
    group.delimiter = Delimiter::Bracket;
    group.span_open = sp;
    group.skip = 5;
    add(TokenKind::Ident, sp).text = "doc";
    push_punct('=', Spacing::Alone, sp);
    add(TokenKind::Literal, sp).text = text;
    add(TokenKind::GroupEnd, sp).delimiter = Delimiter::Bracket;
  }

  std::string_view src_;
  std::size_t n_;
  SpanRecorder* map_;
  SpanId fixed_;
  bool template_;
  std::size_t pos_ = 0;
  Vec<Token>& toks_;  // entries [0, count_) are built here, then copied out at size
  std::size_t count_ = 0;
  Vec<OpenGroup> stack_;
  Optional<Error> error_;
  char op_[3] = {};  // Template spacing: the operator glued so far
  int op_len_ = 0;
};

}  // namespace lexer_detail

Result<TokenStream> lex(std::string_view source, const LexOptions& options) {
  // The working buffer is kept per thread, so that lexing reuses its memory; a buffer grown
  // by an unusually long text is released afterwards.
  thread_local Vec<Token> scratch;
  lexer_detail::Lexer lexer(source, options, scratch);
  Result<TokenStream> result = lexer.run();
  if (scratch.capacity() > (std::size_t{1} << 16)) scratch = Vec<Token>();
  return result;
}

}  // namespace kelp
