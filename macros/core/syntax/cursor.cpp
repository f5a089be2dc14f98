// syntax/cursor.cpp - the parse stream, lookahead and token ranges.
#include "syntax/cursor.h"

#include <algorithm>

namespace kelp::syntax {

namespace cursor_detail {

// Walks a flat token buffer in which a group is an opening entry, its content and a GroupEnd
// entry, with `skip` giving the length of the whole so that it can be passed in one jump. Peeks
// look through invisible groups by way of visible() and leave the position alone. Consumers move
// `pos_` to after(token) on success and leave it in place on failure, so a caller may try
// something else. Lookahead builds on the peeks and remembers the failed ones for its message.
// Token ranges cut from the buffer can start or end inside an invisible group, which the
// TokenRange methods even out.
const char* group_name(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return "parentheses";
    case Delimiter::Brace: return "curly braces";
    case Delimiter::Bracket: return "square brackets";
    case Delimiter::None: return "invisible group";
  }
  return "group";
}

}  // namespace cursor_detail

// ---- TokenRange ----

SpanId TokenRange::first_span() const {
  for (const Token* p = begin; p < end; ++p) {
    if (p->kind == TokenKind::GroupEnd) continue;
    // An invisible group with content (skip above 2) is entered, so the error lands on its first
    // real token. An empty one has nothing to enter and stands for itself.
    if (p->kind == TokenKind::Group && p->delimiter == Delimiter::None && p->skip > 2) continue;
    return anchor_span(*p);
  }
  // Reached when the range holds nothing but GroupEnd entries or is empty.
  return begin < end ? anchor_span(*begin) : kCallSite;
}

SpanId TokenRange::last_span() const {
  // Walks backwards, so a delimited group is met at its GroupEnd first and yields the closing
  // delimiter's span.
  for (const Token* p = end; p > begin;) {
    --p;
    if (p->kind == TokenKind::GroupEnd && p->delimiter == Delimiter::None) continue;
    // Fewer entries from here to the end than the group is long means that the range stops inside
    // it: with a skip of 5 and 3 entries left, only its opening was taken in. Such an opener is no
    // last token.
    if (p->kind == TokenKind::Group && static_cast<std::size_t>(end - p) < p->skip) continue;  // entered
    return p->span;
  }
  return begin < end ? (end - 1)->span : kCallSite;
}

// `run` marks the start of the stretch not yet copied. Whole trees only extend that stretch; an
// unpaired opener or end is left out by copying up to it and starting a new stretch behind it. The
// output therefore holds complete trees only.
void TokenRange::append_to(TokenStream& out) const {
  const Token* run = begin;
  const Token* p = begin;
  while (p < end) {
    // Groups that lie wholly in the range are jumped over, so a GroupEnd seen here closes a group
    // opened before the range. For `a`, GroupEnd, `+`, `b` the copy is `a` and then `+ b`.
    if (p->kind == TokenKind::GroupEnd) {
      out.append(run, p);
      ++p;
      run = p;
    } else if (p->kind == TokenKind::Group) {
      if (p->skip >= 1 && static_cast<std::size_t>(end - p) >= p->skip) {
        p += p->skip;
      } else {
        // The group reaches beyond the range, so its opener is dropped and its content is walked
        // entry by entry as if it stood outside.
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
  // A group entry with a skip of 0 still counts as one entry, so the range is not empty.
  return TokenRange{t, t + (t->kind == TokenKind::Group ? std::max<std::uint32_t>(t->skip, 1) : 1)};
}

// Compares the bare text, case included: `Self` and `self` are both listed, `SELF` is not. Words
// with a meaning only in some places, such as `union`, are absent and parse as identifiers.
// Callers test `raw` themselves, since `r#type` is a valid identifier.
bool is_keyword(std::string_view w) {
  // A switch on length and first character leaves at most two comparisons.
  switch (w.size()) {
    case 1:
      switch (w[0]) {
        case '_': return w == "_";
        default: return false;
      }
    case 2:
      switch (w[0]) {
        case 'a': return w == "as";
        case 'd': return w == "do";
        case 'f': return w == "fn";
        case 'i': return w == "if" || w == "in";
        default: return false;
      }
    case 3:
      switch (w[0]) {
        case 'b': return w == "box";
        case 'd': return w == "dyn";
        case 'f': return w == "for";
        case 'l': return w == "let";
        case 'm': return w == "mod" || w == "mut";
        case 'p': return w == "pub";
        case 'r': return w == "ref";
        case 't': return w == "try";
        case 'u': return w == "use";
        default: return false;
      }
    case 4:
      switch (w[0]) {
        case 'S': return w == "Self";
        case 'e': return w == "else" || w == "enum";
        case 'i': return w == "impl";
        case 'l': return w == "loop";
        case 'm': return w == "move";
        case 'p': return w == "priv";
        case 's': return w == "self";
        case 't': return w == "true" || w == "type";
        default: return false;
      }
    case 5:
      switch (w[0]) {
        case 'a': return w == "async" || w == "await";
        case 'b': return w == "break";
        case 'c': return w == "const" || w == "crate";
        case 'f': return w == "false" || w == "final";
        case 'm': return w == "macro" || w == "match";
        case 's': return w == "super";
        case 't': return w == "trait";
        case 'w': return w == "where" || w == "while";
        case 'y': return w == "yield";
        default: return false;
      }
    case 6:
      switch (w[0]) {
        case 'b': return w == "become";
        case 'e': return w == "extern";
        case 'r': return w == "return";
        case 's': return w == "static" || w == "struct";
        case 't': return w == "typeof";
        case 'u': return w == "unsafe";
        default: return false;
      }
    case 7:
      switch (w[0]) {
        case 'u': return w == "unsized";
        case 'v': return w == "virtual";
        default: return false;
      }
    case 8:
      switch (w[0]) {
        case 'a': return w == "abstract";
        case 'c': return w == "continue";
        case 'o': return w == "override";
        default: return false;
      }
    default: return false;
  }
}

// ---- ParseStream ----

ParseStream::ParseStream(const TokenStream& ts, SpanId end_span)
    : ParseStream(ts.tokens().data(), ts.tokens().data() + ts.size(), end_span, Delimiter::None) {}

ParseStream::ParseStream(const Token* begin, const Token* end, SpanId end_span, Delimiter delimiter)
    : pos_(begin), end_(end), end_span_(end_span), delim_(delimiter) {
  // Keeps the starting position off a GroupEnd, as after() does for later positions, so a range
  // taken with since() does not begin with the end of an earlier group.
  pos_ = normalize(pos_);
}

// The stream stops before the GroupEnd, whose span becomes the anchor of end-of-input errors. With
// a skip of 4 the content is `g + 1` and `g + 2`, and `g + 3` is the end. A group without a
// closing entry gives an empty stream anchored at the group's own span.
ParseStream ParseStream::group_content(const Token* g) {
  const Token* begin = g + 1;
  const Token* end = g->skip >= 2 ? g + g->skip - 1 : begin;
  SpanId close = g->skip >= 2 ? end->span : g->span;
  return ParseStream(begin, end, close, g->delimiter);
}

const Token* ParseStream::visible(const Token* p) const {
  while (p < end_) {
    // Stepping one entry past an invisible opener enters the group, and stepping past a GroupEnd
    // leaves it. Delimited groups are returned as they are, so their content is not walked here.
    if (p->kind == TokenKind::GroupEnd || (p->kind == TokenKind::Group && p->delimiter == Delimiter::None)) {
      ++p;
      continue;
    }
    return p;
  }
  return nullptr;
}

// An index of 0 is the same as peek_token(). Each punctuation character is a token of its own, so
// `::` uses up two positions.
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
  // Only normalizes, because visible() would step into the very group being asked about.
  const Token* p = normalize(pos_);
  return p < end_ && p->kind == TokenKind::Group && p->delimiter == Delimiter::None;
}

// `op` must not be empty. On a match `*next`, if wanted, receives the position behind the
// operator; without a match it is not written, so callers may read it only after true.
bool ParseStream::match_punct(const Token* p, std::string_view op, const Token** next) const {
  const Token* first = p < end_ && p->kind == TokenKind::Punct ? p : visible(p);
  if (!first || first->kind != TokenKind::Punct || first->text.empty() || first->text[0] != op[0]) return false;
  // A single character matches whatever its spacing, so ":" also matches the start of `::`.
  // Callers that need a lone character have to rule out the longer operators, as peek_single_colon
  // does.
  if (op.size() == 1) {
    if (next) *next = after(first);
    return true;
  }
  if (first->spacing != Spacing::Joint) return false;
  for (std::size_t i = 0; i < op.size(); ++i) {
    const Token* t = visible(p);
    if (!t || !t->is_punct(op[i])) return false;
    // Every character but the last must be glued to the next one, so `: :` is not `::`. The
    // spacing of the last is ignored, so "<<" also matches the start of `<<=`.
    if (i + 1 < op.size() && t->spacing != Spacing::Joint) return false;
    if (i + 1 < op.size() || next) p = after(t);
  }
  if (next) *next = p;
  return true;
}

// The returned view points into `buf`, which has to outlive it.
std::string_view ParseStream::peek_operator(char (&buf)[3]) const {
  const Token* t = peek_token();
  std::size_t n = 0;
  while (t && n < 3 && t->kind == TokenKind::Punct && t->text.size() == 1) {
    buf[n++] = t->text[0];
    // A character that is not glued to its successor ends the operator, so `= =` gives only "=".
    if (t->spacing != Spacing::Joint) break;
    t = visible(after(t));
  }
  return std::string_view(buf, n);
}

// Steps over `n` visible tokens and matches from the raw position reached, since an operator can
// span several tokens.
bool ParseStream::peek_punct_at(int n, std::string_view op) const {
  const Token* p = pos_;
  for (int i = 0; i < n; ++i) {
    const Token* t = visible(p);
    if (!t) return false;
    p = after(t);
  }
  return match_punct(p, op, nullptr);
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
  // A raw identifier counts even if its text is a keyword.
  return t && t->kind == TokenKind::Ident && (t->raw || !is_keyword(t->text));
}

bool ParseStream::peek_ident_any() const {
  const Token* t = peek_token();
  return t && t->kind == TokenKind::Ident;
}

bool ParseStream::peek_lifetime() const {
  const Token* t = peek_token();
  // A lifetime is two tokens, the quote and the identifier, so both must be there; the identifier
  // may be a keyword, as in `'static`.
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
  // Single characters are settled on the token itself and skip the longer match.
  if (op.size() == 1) {
    const Token* t = peek_token();
    if (t && t->kind == TokenKind::Punct && t->text.size() == 1 && t->text[0] == op[0]) {
      pos_ = after(t);
      return t;
    }
    return punct_error(op);
  }
  const Token* next;
  if (match_punct(pos_, op, &next)) {
    // The first token has to be looked up before `pos_` moves, because it is what the caller gets
    // back.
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
    // A keyword gets a message of its own: `type` gives "found keyword `type`", while `r#type` is
    // accepted.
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
  // The peek has made sure of both tokens, so the two bumps cannot come up empty. The quote is
  // returned, and the name is the next visible token after it.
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
  return error(std::string("expected ") + cursor_detail::group_name(d));
}

// Unlike bump(), this does not look through invisible groups but takes one whole, so its grouping
// is kept for a caller that copies trees.
const Token* ParseStream::next_token_tree() {
  const Token* p = normalize(pos_);
  if (p >= end_) return nullptr;
  const Token* q = p->kind == TokenKind::Group ? p + std::max<std::uint32_t>(p->skip, 1) : p + 1;
  // The position is held within the stream and then moved past the ends of invisible groups that
  // were entered earlier.
  pos_ = normalize(q > end_ ? end_ : q);
  return p;
}

Error ParseStream::error(std::string_view message) const {
  const Token* t = peek_token();
  if (!t) return Error::at(end_span_, "unexpected end of input, " + std::string(message));
  return Error::at(anchor_span(*t), std::string(message));
}

Status ParseStream::finish() const {
  // Only visible tokens count as leftovers, so empty invisible groups and the ends of entered ones
  // are no error.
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
  // Alternatives beyond the sixteenth are missing from the message, but their tests work as usual.
  // The names are views, so their text must live until error() is called.
  if (count_ < 16) names_[count_++] = name;
}

// A successful test records nothing and consumes nothing, so the caller still has to read the
// token. Failed tests are listed in the order they were tried.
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
  add(cursor_detail::group_name(d));
  return false;
}

// Meant for the point where all alternatives have failed. Recorded `identifier` and `literal` give
// "expected identifier or literal", and a third name switches to the "one of" form.
Error Lookahead::error() const {
  if (count_ == 0) {
    // With nothing recorded there is no text to put behind the end-of-input prefix, so the message
    // is built here without its comma.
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
  // At the end of the stream this adds the prefix: "unexpected end of input, expected ...".
  return s_->error(msg);
}

// Both tests are needed because ":" alone also matches the first half of `::`: in `a: T` the token
// at index 1 passes, in `a::T` it does not.
bool peek_single_colon(const ParseStream& s, int n) { return s.peek_punct_at(n, ":") && !s.peek_punct_at(n, "::"); }

}  // namespace kelp::syntax
