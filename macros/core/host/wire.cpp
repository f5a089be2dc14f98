// host/wire.cpp - encoding and decoding of the wire form.
#include "host/wire.h"

#include <cstdint>
#include <vector>

namespace kelp {
namespace {

// Record tags; kFlag marks a raw identifier or a joint punctuation mark.
enum WireTag : std::uint8_t { kWireIdent = 0, kWirePunct = 1, kWireLiteral = 2, kWireGroup = 3, kWireGroupEnd = 4, kFlag = 8 };

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  [[nodiscard]] bool done() const { return pos_ >= bytes_.size(); }
  bool byte(std::uint8_t& out) {
    if (pos_ >= bytes_.size()) return false;
    out = static_cast<std::uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool varint(std::uint32_t& out) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      std::uint8_t b;
      if (!byte(b)) return false;
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) {
        if (value > UINT32_MAX) return false;
        out = static_cast<std::uint32_t>(value);
        return true;
      }
    }
    return false;
  }
  bool text(std::string_view& out) {
    std::uint32_t len;
    if (!varint(len) || len > bytes_.size() - pos_) return false;
    out = bytes_.substr(pos_, len);
    pos_ += len;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

void put_varint(std::string& out, std::uint32_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

void put_text(std::string& out, std::string_view text) {
  put_varint(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

Error malformed() { return Error::at(kCallSite, "internal error: malformed token buffer"); }

}  // namespace

Result<TokenStream> decode_tokens(std::string_view bytes) {
  TokenStream out;
  out.reserve(bytes.size() / 4 + 1);
  struct OpenGroup {
    std::size_t handle;
    SpanId span_close;
  };
  std::vector<OpenGroup> open;  // groups not yet closed, innermost last
  Reader in(bytes);
  while (!in.done()) {
    std::uint8_t tag;
    in.byte(tag);
    std::uint32_t span = 0;
    std::string_view text;
    switch (tag & ~kFlag) {
      case kWireIdent:
        if (!in.varint(span) || !in.text(text) || text.empty()) return malformed();
        out.push_ident(text, span, (tag & kFlag) != 0);
        break;
      case kWirePunct: {
        std::uint8_t c;
        if (!in.varint(span) || !in.byte(c)) return malformed();
        out.push_punct(static_cast<char>(c), (tag & kFlag) ? Spacing::Joint : Spacing::Alone, span);
        if (out.tokens().back().text.empty()) return malformed();
        break;
      }
      case kWireLiteral:
        if (!in.varint(span) || !in.text(text) || text.empty()) return malformed();
        out.push_literal(text, span);
        break;
      case kWireGroup: {
        std::uint8_t delim;
        std::uint32_t span_open, span_close;
        if (!in.byte(delim) || delim > 3 || !in.varint(span) || !in.varint(span_open) || !in.varint(span_close))
          return malformed();
        open.push_back({out.open_group(static_cast<Delimiter>(delim), span, span_open), span_close});
        break;
      }
      case kWireGroupEnd:
        if (open.empty()) return malformed();
        out.close_group(open.back().handle, open.back().span_close);
        open.pop_back();
        break;
      default:
        return malformed();
    }
  }
  if (!open.empty()) return malformed();
  return out;
}

void encode_tokens(const TokenStream& tokens, std::string& out) {
  out.reserve(out.size() + tokens.size() * 6);
  const TokenSpan ts = tokens.tokens();
  for (std::size_t i = 0; i < ts.size(); ++i) {
    const Token& t = ts[i];
    switch (t.kind) {
      case TokenKind::Ident:
        out += static_cast<char>(kWireIdent | (t.raw ? kFlag : 0));
        put_varint(out, t.span);
        put_text(out, t.text);
        break;
      case TokenKind::Punct:
        out += static_cast<char>(kWirePunct | (t.spacing == Spacing::Joint ? kFlag : 0));
        put_varint(out, t.span);
        out += t.text.empty() ? '?' : t.text[0];
        break;
      case TokenKind::Literal:
        out += static_cast<char>(kWireLiteral);
        put_varint(out, t.span);
        put_text(out, t.text);
        break;
      case TokenKind::Group:
        out += static_cast<char>(kWireGroup);
        out += static_cast<char>(t.delimiter);
        put_varint(out, t.span);
        put_varint(out, t.span_open);
        put_varint(out, ts[i + t.skip - 1].span);
        break;
      case TokenKind::GroupEnd:
        out += static_cast<char>(kWireGroupEnd);
        break;
    }
  }
}

}  // namespace kelp
