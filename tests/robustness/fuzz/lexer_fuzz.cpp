// Lexer fuzz target: any input lexes or fails cleanly; a lexed stream is well formed, prints
// back to text that lexes to the same tokens, and its string literals read back their values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "source_map.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"

namespace {

using namespace kelp;

void require(bool ok) {
  if (!ok) __builtin_trap();
}

// Group structure and skips are consistent; spans are known to the map and in range.
void validate(const TokenStream& ts, const SourceMap& map, std::size_t text_size) {
  const auto& t = ts.tokens();
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < t.size(); ++i) {
    require(t[i].span <= map.size() && t[i].span_open <= map.size());
    SourceRange r = map.range(t[i].span, static_cast<std::uint32_t>(text_size));
    require(r.begin <= r.end && r.end <= text_size);
    switch (t[i].kind) {
      case TokenKind::Group:
        require(t[i].delimiter != Delimiter::None);
        require(i + t[i].skip <= t.size() && t[i + t[i].skip - 1].kind == TokenKind::GroupEnd);
        open.push_back(i);
        break;
      case TokenKind::GroupEnd:
        require(!open.empty() && t[open.back()].delimiter == t[i].delimiter);
        require(open.back() + t[open.back()].skip == i + 1);
        open.pop_back();
        require(t[i].skip == 1);
        break;
      case TokenKind::Punct:
        require(t[i].text.size() == 1 && t[i].skip == 1);
        break;
      default:
        require(!t[i].text.empty() && t[i].skip == 1);
        break;
    }
  }
  require(open.empty());
}

// Source text that lexes back to `ts`: tokens apart, joint punctuation glued to the next.
std::string print(const TokenStream& ts) {
  std::string out = " ";  // never a shebang line
  for (const Token& t : ts.tokens()) {
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) out += "r#";
        out += t.text;
        break;
      case TokenKind::Punct: out += t.text; break;
      case TokenKind::Literal: out += t.text; break;
      case TokenKind::Group:
        out += t.delimiter == Delimiter::Parenthesis ? '(' : t.delimiter == Delimiter::Bracket ? '[' : '{';
        break;
      case TokenKind::GroupEnd:
        out += t.delimiter == Delimiter::Parenthesis ? ')' : t.delimiter == Delimiter::Bracket ? ']' : '}';
        break;
    }
    if (!(t.kind == TokenKind::Punct && t.spacing == Spacing::Joint)) out += ' ';
  }
  return out;
}

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Token& x = a.tokens()[i];
    const Token& y = b.tokens()[i];
    if (x.kind != y.kind || x.text != y.text || x.raw != y.raw || x.skip != y.skip || x.delimiter != y.delimiter ||
        (x.kind == TokenKind::Punct && x.spacing != y.spacing))
      return false;
  }
  return true;
}

void check_literals(const TokenStream& ts) {
  for (const Token& t : ts.tokens()) {
    if (t.kind != TokenKind::Literal) continue;
    const LiteralKind kind = literal_kind(t.text);
    require(kind != LiteralKind::Invalid);
    if (kind != LiteralKind::Str && kind != LiteralKind::RawStr) continue;
    auto value = string_literal_value(t.text);
    const bool has_suffix = t.text.back() != '"' && t.text.back() != '#';
    require(value.has_value() != has_suffix);
    if (!value) continue;
    std::string again = string_literal_source(*value);
    auto back = string_literal_value(again);
    require(back.has_value() && *back == *value);
  }
}

void run(std::string_view text, PunctSpacing spacing) {
  SourceMap map;
  LexOptions options;
  options.spacing = spacing;
  options.map = &map;
  auto lexed = lex(text, options);
  if (!lexed.ok()) {
    require(lexed.error().start != kCallSite && lexed.error().start <= map.size());
    SourceRange r = map.range(lexed.error().start, static_cast<std::uint32_t>(text.size()));
    require(r.begin <= r.end && r.end <= text.size());
    require(!lexed.error().message.empty());
    return;
  }
  validate(*lexed, map, text.size());
  check_literals(*lexed);
  std::string printed = print(*lexed);
  LexOptions again;
  again.spacing = spacing;
  auto relexed = lex(printed, again);
  require(relexed.ok() && same_tokens(*lexed, *relexed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exactly sized copy, so that reads past the end are caught.
  std::string text(reinterpret_cast<const char*>(data), size);
  run(text, PunctSpacing::Source);
  run(text, PunctSpacing::Template);
  kelp::clear_text_arena();
  return 0;
}
