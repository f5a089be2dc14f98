// syntax/cursor.cpp - the parse stream, lookahead and token ranges.
#include "syntax/cursor.h"

#include <algorithm>
#include <array>

namespace kelp::syntax {

namespace {

thread_local int g_depth = 0;

const char* group_name(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return "parentheses";
    case Delimiter::Brace: return "curly braces";
    case Delimiter::Bracket: return "square brackets";
    case Delimiter::None: return "invisible group";
  }
  return "group";
}

}  // namespace

// ---- TokenRange ----

SpanId TokenRange::first_span() const {
  for (const Token* p = begin; p < end; ++p) {
    if (p->kind == TokenKind::GroupEnd) continue;
    if (p->kind == TokenKind::Group && p->delimiter == Delimiter::None && p->skip > 2) continue;
    return anchor_span(*p);
  }
  return begin < end ? anchor_span(*begin) : kCallSite;
}

SpanId TokenRange::last_span() const {
  for (const Token* p = end; p > begin;) {
    --p;
    if (p->kind == TokenKind::GroupEnd && p->delimiter == Delimiter::None) continue;
    if (p->kind == TokenKind::Group && static_cast<std::size_t>(end - p) < p->skip) continue;  // entered
    return p->span;
  }
  return begin < end ? (end - 1)->span : kCallSite;
}

void TokenRange::append_to(TokenStream& out) const {
  const Token* run = begin;
  const Token* p = begin;
  while (p < end) {
    if (p->kind == TokenKind::GroupEnd) {
      out.append(run, p);
      ++p;
      run = p;
    } else if (p->kind == TokenKind::Group) {
      if (p->skip >= 1 && static_cast<std::size_t>(end - p) >= p->skip) {
        p += p->skip;
      } else {
        out.append(run, p);
        ++p;
        run = p;
      }
    } else {
      ++p;
    }
  }
  out.append(run, end);
}

TokenRange tree_range(const Token* t) {
  return TokenRange{t, t + (t->kind == TokenKind::Group ? std::max<std::uint32_t>(t->skip, 1) : 1)};
}

bool is_keyword(std::string_view w) {
  static const auto kWords = [] {
    std::array<std::string_view, 52> a = {
        "Self",  "_",        "abstract", "as",     "async",    "await",  "become", "box",
        "break", "const",    "continue", "crate",  "do",       "dyn",    "else",   "enum",
        "extern", "false",   "final",    "fn",     "for",      "if",     "impl",   "in",
        "let",   "loop",     "macro",    "match",  "mod",      "move",   "mut",    "override",
        "priv",  "pub",      "ref",      "return", "self",     "static", "struct", "super",
        "trait", "true",     "try",      "type",   "typeof",   "unsafe", "unsized", "use",
        "virtual", "where",  "while",    "yield"};
    std::sort(a.begin(), a.end());
    return a;
  }();
  return std::binary_search(kWords.begin(), kWords.end(), w);
}

// ---- ParseStream ----

ParseStream::ParseStream(const TokenStream& ts, SpanId end_span)
    : ParseStream(ts.tokens().data(), ts.tokens().data() + ts.size(), end_span, Delimiter::None) {}

ParseStream::ParseStream(const Token* begin, const Token* end, SpanId end_span, Delimiter delimiter)
    : pos_(begin), end_(end), end_span_(end_span), delim_(delimiter) {
  pos_ = normalize(pos_);
}

ParseStream ParseStream::group_content(const Token* g) {
  const Token* begin = g + 1;
  const Token* end = g->skip >= 2 ? g + g->skip - 1 : begin;
  SpanId close = g->skip >= 2 ? end->span : g->span;
  return ParseStream(begin, end, close, g->delimiter);
}

const Token* ParseStream::normalize(const Token* p) const {
  while (p < end_ && p->kind == TokenKind::GroupEnd) ++p;
  return p;
}

const Token* ParseStream::visible(const Token* p) const {
  while (p < end_) {
    if (p->kind == TokenKind::GroupEnd || (p->kind == TokenKind::Group && p->delimiter == Delimiter::None)) {
      ++p;
      continue;
    }
    return p;
  }
  return nullptr;
}

const Token* ParseStream::after(const Token* p) const {
  const Token* q = p->kind == TokenKind::Group ? p + std::max<std::uint32_t>(p->skip, 1) : p + 1;
  if (q > end_) q = end_;
  return normalize(q);
}

const Token* ParseStream::peek_token() const { return visible(pos_); }

const Token* ParseStream::peek_token_at(int n) const {
  const Token* p = pos_;
  for (int i = 0; i < n; ++i) {
    const Token* t = visible(p);
    if (!t) return nullptr;
    p = after(t);
  }
  return visible(p);
}

bool ParseStream::peek_none_group() const {
  const Token* p = normalize(pos_);
  return p < end_ && p->kind == TokenKind::Group && p->delimiter == Delimiter::None;
}

bool ParseStream::match_punct(const Token* p, std::string_view op, const Token** next) const {
  for (std::size_t i = 0; i < op.size(); ++i) {
    const Token* t = visible(p);
    if (!t || !t->is_punct(op[i])) return false;
    if (i + 1 < op.size() && t->spacing != Spacing::Joint) return false;
    p = after(t);
  }
  *next = p;
  return true;
}

bool ParseStream::peek_punct(std::string_view op) const {
  const Token* next;
  return match_punct(pos_, op, &next);
}

bool ParseStream::peek_punct_at(int n, std::string_view op) const {
  const Token* p = pos_;
  for (int i = 0; i < n; ++i) {
    const Token* t = visible(p);
    if (!t) return false;
    p = after(t);
  }
  const Token* next;
  return match_punct(p, op, &next);
}

bool ParseStream::peek_keyword(std::string_view kw) const {
  const Token* t = peek_token();
  return t && t->is_ident(kw);
}

bool ParseStream::peek_keyword_at(int n, std::string_view kw) const {
  const Token* t = peek_token_at(n);
  return t && t->is_ident(kw);
}

bool ParseStream::peek_ident() const {
  const Token* t = peek_token();
  return t && t->kind == TokenKind::Ident && (t->raw || !is_keyword(t->text));
}

bool ParseStream::peek_ident_any() const {
  const Token* t = peek_token();
  return t && t->kind == TokenKind::Ident;
}

bool ParseStream::peek_lifetime() const {
  const Token* t = peek_token();
  if (!t || !t->is_punct('\'')) return false;
  const Token* n = peek_token_at(1);
  return n && n->kind == TokenKind::Ident;
}

bool ParseStream::peek_literal() const {
  const Token* t = peek_token();
  return t && t->kind == TokenKind::Literal;
}

bool ParseStream::peek_group(Delimiter d) const {
  const Token* t = peek_token();
  return t && t->is_group(d);
}

Result<const Token*> ParseStream::expect_punct(std::string_view op) {
  const Token* next;
  if (match_punct(pos_, op, &next)) {
    const Token* first = visible(pos_);
    pos_ = next;
    return first;
  }
  return punct_error(op);
}

Error ParseStream::punct_error(std::string_view op) const {
  const Token* t = peek_token();
  return Error::at(t ? anchor_span(*t) : end_span_, "expected `" + std::string(op) + "`");
}

bool ParseStream::eat_punct(std::string_view op) {
  const Token* next;
  if (!match_punct(pos_, op, &next)) return false;
  pos_ = next;
  return true;
}

Result<const Token*> ParseStream::expect_keyword(std::string_view kw) {
  const Token* t = peek_token();
  if (t && t->is_ident(kw)) {
    pos_ = after(t);
    return t;
  }
  return error("expected `" + std::string(kw) + "`");
}

bool ParseStream::eat_keyword(std::string_view kw) {
  const Token* t = peek_token();
  if (!t || !t->is_ident(kw)) return false;
  pos_ = after(t);
  return true;
}

Result<const Token*> ParseStream::parse_ident() {
  const Token* t = peek_token();
  if (t && t->kind == TokenKind::Ident) {
    if (!t->raw && is_keyword(t->text))
      return Error::at(t->span, "expected identifier, found keyword `" + std::string(t->text) + "`");
    pos_ = after(t);
    return t;
  }
  return error("expected identifier");
}

Result<const Token*> ParseStream::parse_ident_any() {
  const Token* t = peek_token();
  if (t && t->kind == TokenKind::Ident) {
    pos_ = after(t);
    return t;
  }
  return error("expected identifier");
}

Result<const Token*> ParseStream::parse_lifetime() {
  if (!peek_lifetime()) return error("expected lifetime");
  const Token* q = bump();
  bump();
  return q;
}

Result<const Token*> ParseStream::parse_literal() {
  const Token* t = peek_token();
  if (t && t->kind == TokenKind::Literal) {
    pos_ = after(t);
    return t;
  }
  return error("expected literal");
}

Result<const Token*> ParseStream::parse_group(Delimiter d) {
  const Token* t = peek_token();
  if (t && t->is_group(d)) {
    pos_ = after(t);
    return t;
  }
  return error(std::string("expected ") + group_name(d));
}

const Token* ParseStream::next_token_tree() {
  const Token* p = normalize(pos_);
  if (p >= end_) return nullptr;
  const Token* q = p->kind == TokenKind::Group ? p + std::max<std::uint32_t>(p->skip, 1) : p + 1;
  pos_ = normalize(q > end_ ? end_ : q);
  return p;
}

const Token* ParseStream::bump() {
  const Token* t = peek_token();
  if (t) pos_ = after(t);
  return t;
}

Error ParseStream::error(std::string_view message) const {
  const Token* t = peek_token();
  if (!t) return Error::at(end_span_, "unexpected end of input, " + std::string(message));
  return Error::at(anchor_span(*t), std::string(message));
}

Status ParseStream::finish() const {
  const Token* t = peek_token();
  if (!t) return ok_status();
  const char* msg = "unexpected token";
  switch (delim_) {
    case Delimiter::Parenthesis: msg = "unexpected token, expected `)`"; break;
    case Delimiter::Brace: msg = "unexpected token, expected `}`"; break;
    case Delimiter::Bracket: msg = "unexpected token, expected `]`"; break;
    case Delimiter::None: break;
  }
  return Error::at(anchor_span(*t), msg);
}

// ---- Lookahead ----

void Lookahead::add(std::string_view name) {
  if (count_ < 16) names_[count_++] = name;
}

bool Lookahead::punct(std::string_view op, std::string_view display) {
  if (s_->peek_punct(op)) return true;
  add(display);
  return false;
}

bool Lookahead::keyword(std::string_view kw, std::string_view display) {
  if (s_->peek_keyword(kw)) return true;
  add(display);
  return false;
}

bool Lookahead::ident() {
  if (s_->peek_ident()) return true;
  add("identifier");
  return false;
}

bool Lookahead::lifetime() {
  if (s_->peek_lifetime()) return true;
  add("lifetime");
  return false;
}

bool Lookahead::literal() {
  if (s_->peek_literal()) return true;
  add("literal");
  return false;
}

bool Lookahead::group(Delimiter d) {
  if (s_->peek_group(d)) return true;
  add(group_name(d));
  return false;
}

Error Lookahead::error() const {
  if (count_ == 0) {
    if (s_->is_empty()) return Error::at(s_->end_span(), "unexpected end of input");
    return s_->error("unexpected token");
  }
  std::string msg;
  if (count_ == 1) {
    msg = "expected " + std::string(names_[0]);
  } else if (count_ == 2) {
    msg = "expected " + std::string(names_[0]) + " or " + std::string(names_[1]);
  } else {
    msg = "expected one of: ";
    for (int i = 0; i < count_; ++i) {
      if (i) msg += ", ";
      msg += names_[i];
    }
  }
  return s_->error(msg);
}

// ---- DepthGuard ----

DepthGuard::DepthGuard() { ++g_depth; }
DepthGuard::~DepthGuard() { --g_depth; }
bool DepthGuard::too_deep() const { return g_depth > kMaxNesting; }
Error DepthGuard::error(const ParseStream& s) const { return s.error("nesting too deep"); }

}  // namespace kelp::syntax
