// host/wire.cpp - encoding and decoding of the wire form.
#include "host/wire.h"

#include <cstdint>
#include <cstring>

#include "base/vec.h"

namespace kelp {
namespace wire_detail {

// Record tags; kFlag marks a raw identifier or a joint punctuation mark.
enum WireTag : std::uint8_t { kWireIdent = 0, kWirePunct = 1, kWireLiteral = 2, kWireGroup = 3, kWireGroupEnd = 4, kFlag = 8 };

// Reads records from the buffer. Kept to plain pointer steps: the core is usually compiled
// without optimisation, and this loop runs once per input byte.
class Reader {
 public:
  explicit Reader(std::string_view bytes)
      : p_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(p_ + bytes.size()) {}
  [[nodiscard]] KELP_INLINE bool done() const { return p_ >= end_; }
  KELP_INLINE bool byte(std::uint8_t& out) {
    if (p_ >= end_) return false;
    out = *p_++;
    return true;
  }
  KELP_INLINE bool varint(std::uint32_t& out) {
    if (p_ < end_ && *p_ < 0x80) {  // one byte: the common case
      out = *p_++;
      return true;
    }
    std::uint64_t value = 0;
    for (int shift = 0; shift < 35 && p_ < end_; shift += 7) {
      unsigned char b = *p_++;
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) {
        if (value > UINT32_MAX) return false;
        out = static_cast<std::uint32_t>(value);
        return true;
      }
    }
    return false;
  }
  KELP_INLINE bool text(std::string_view& out) {
    std::uint32_t len;
    if (!varint(len) || len > static_cast<std::size_t>(end_ - p_)) return false;
    out = std::string_view(reinterpret_cast<const char*>(p_), len);
    p_ += len;
    return true;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

// Writes records into a buffer sized for the worst case up front.
class Writer {
 public:
  explicit Writer(char* at) : p_(at) {}
  [[nodiscard]] char* position() const { return p_; }
  KELP_INLINE void byte(std::uint8_t b) { *p_++ = static_cast<char>(b); }
  KELP_INLINE void varint(std::uint32_t v) {
    while (v >= 0x80) {
      *p_++ = static_cast<char>((v & 0x7F) | 0x80);
      v >>= 7;
    }
    *p_++ = static_cast<char>(v);
  }
  KELP_INLINE void text(std::string_view t) {
    const std::size_t size = t.size();  // once: unoptimised, each size() is a call
    varint(static_cast<std::uint32_t>(size));
    std::memcpy(p_, t.data(), size);
    p_ += size;
  }

 private:
  char* p_;
};

// The most bytes one record takes besides its text: tag, delimiter and three 5-byte varints.
constexpr std::size_t kMaxRecordBytes = 2 + 3 * 5 + 5;

Error malformed() { return Error::at(kCallSite, "internal error: malformed token buffer"); }

}  // namespace wire_detail

Result<TokenStream> decode_tokens(std::string_view bytes) {
  TokenStream out;
  out.reserve(bytes.size() / 4 + 1);
  struct OpenGroup {
    std::size_t handle;
    SpanId span_close;
  };
  Vec<OpenGroup> open;  // groups not yet closed, innermost last
  wire_detail::Reader in(bytes);
  while (!in.done()) {
    std::uint8_t tag;
    in.byte(tag);
    std::uint32_t span = 0;
    std::string_view text;
    switch (tag & ~wire_detail::kFlag) {
      case wire_detail::kWireIdent:
        if (!in.varint(span) || !in.text(text) || text.empty()) return wire_detail::malformed();
        out.push_ident(text, span, (tag & wire_detail::kFlag) != 0);
        break;
      case wire_detail::kWirePunct: {
        std::uint8_t c;
        if (!in.varint(span) || !in.byte(c)) return wire_detail::malformed();
        out.push_punct(static_cast<char>(c), (tag & wire_detail::kFlag) ? Spacing::Joint : Spacing::Alone, span);
        if (out.tokens().back().text.empty()) return wire_detail::malformed();
        break;
      }
      case wire_detail::kWireLiteral:
        if (!in.varint(span) || !in.text(text) || text.empty()) return wire_detail::malformed();
        out.push_literal(text, span);
        break;
      case wire_detail::kWireGroup: {
        std::uint8_t delim;
        std::uint32_t span_open, span_close;
        if (!in.byte(delim) || delim > 3 || !in.varint(span) || !in.varint(span_open) || !in.varint(span_close))
          return wire_detail::malformed();
        open.push_back({out.open_group(static_cast<Delimiter>(delim), span, span_open), span_close});
        break;
      }
      case wire_detail::kWireGroupEnd:
        if (open.empty()) return wire_detail::malformed();
        out.close_group(open.back().handle, open.back().span_close);
        open.pop_back();
        break;
      default:
        return wire_detail::malformed();
    }
  }
  if (!open.empty()) return wire_detail::malformed();
  return out;
}

std::size_t wire_size_bound(const TokenStream& tokens) {
  const TokenSpan ts = tokens.tokens();
  std::size_t bound = ts.size() * wire_detail::kMaxRecordBytes;
  for (const Token *t = ts.begin(), *end = ts.end(); t != end; ++t)
    if (t->kind == TokenKind::Ident || t->kind == TokenKind::Literal) bound += t->text.size();
  return bound;
}

// Runs once per output token: plain pointer steps and no call that an unoptimised build would
// keep (a punctuation mark's text is one character, read through its data pointer).
char* write_tokens(const TokenStream& tokens, char* at) {
  const TokenSpan ts = tokens.tokens();
  wire_detail::Writer w(at);
  for (const Token *t = ts.first, *end = ts.first + ts.count; t != end; ++t) {
    switch (t->kind) {
      case TokenKind::Ident:
        w.byte(wire_detail::kWireIdent | (t->raw ? wire_detail::kFlag : 0));
        w.varint(t->span);
        w.text(t->text);
        break;
      case TokenKind::Punct:
        w.byte(wire_detail::kWirePunct | (t->spacing == Spacing::Joint ? wire_detail::kFlag : 0));
        w.varint(t->span);
        w.byte(t->text.empty() ? '?' : static_cast<std::uint8_t>(*t->text.data()));
        break;
      case TokenKind::Literal:
        w.byte(wire_detail::kWireLiteral);
        w.varint(t->span);
        w.text(t->text);
        break;
      case TokenKind::Group:
        w.byte(wire_detail::kWireGroup);
        w.byte(static_cast<std::uint8_t>(t->delimiter));
        w.varint(t->span);
        w.varint(t->span_open);
        w.varint(t[t->skip - 1].span);
        break;
      case TokenKind::GroupEnd:
        w.byte(wire_detail::kWireGroupEnd);
        break;
    }
  }
  return w.position();
}

void encode_tokens(const TokenStream& tokens, std::string& out) {
  std::size_t start = out.size();
  out.resize(start + wire_size_bound(tokens));
  char* end = write_tokens(tokens, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace kelp
