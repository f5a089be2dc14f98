// token_print.cpp - a small pretty printer for generated code.
#include "token_print.h"

namespace kelp {
namespace print_detail {

char open_char(Delimiter d) { return d == Delimiter::Parenthesis ? '(' : d == Delimiter::Brace ? '{' : d == Delimiter::Bracket ? '[' : 0; }
char close_char(Delimiter d) { return d == Delimiter::Parenthesis ? ')' : d == Delimiter::Brace ? '}' : d == Delimiter::Bracket ? ']' : 0; }

bool is_punct(const Token* t, char c) { return t != nullptr && t->is_punct(c); }

// Keywords after which a path or a parenthesised group is not a continuation.
bool is_spaced_keyword(std::string_view word) {
  for (std::string_view keyword : {"in", "for", "if", "match", "while", "return", "as", "impl", "where", "dyn",
                                   "let", "mut", "move", "else", "break", "unsafe", "async", "const", "static"})
    if (word == keyword) return true;
  return false;
}

class Printer {
 public:
  std::string run(TokenSpan ts) {
    for (std::size_t i = 0; i < ts.size(); ++i) {
      const Token* next = i + 1 < ts.size() ? &ts[i + 1] : nullptr;
      token(ts[i], next);
      before_prev_ = prev_;
      prev_ = &ts[i];
    }
    return std::move(out_);
  }

 private:
  void newline() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 4, ' ');
    at_line_start_ = true;
  }

  // The previous token is the name of a lifetime (`'a`).
  [[nodiscard]] bool after_lifetime() const { return before_prev_ != nullptr && before_prev_->is_punct('\''); }

  // Whether a space goes between the previous token and `t`.
  [[nodiscard]] bool space_before(const Token& t) const {
    if (prev_ == nullptr || at_line_start_) return false;
    const Token& p = *prev_;
    if (p.kind == TokenKind::Punct) {
      if (p.spacing == Spacing::Joint) return false;
      if (t.kind == TokenKind::Punct && !t.is_punct('\'')) return true;  // keeps the marks apart
      if (p.is_punct(':') && prev_colon_pair_) return false;               // `::path`
      for (char c : {'.', '#', '&', '$', '<', '-'})
        if (p.is_punct(c)) return false;
      if (p.is_punct('!') && t.kind == TokenKind::Group) return false;  // `name!(...)`
    }
    if (p.kind == TokenKind::Group && p.delimiter != Delimiter::None) return false;  // just opened
    if (t.kind == TokenKind::GroupEnd) return false;
    if (t.kind == TokenKind::Punct) {
      for (char c : {',', ';', '.', '?', '>'})
        if (t.is_punct(c)) return false;
      if (t.is_punct(':') && t.spacing == Spacing::Alone) return false;  // `name: Type`
      if (t.is_punct('!') && p.kind == TokenKind::Ident) return false;  // `name!`
      if (t.is_punct('<') && p.kind == TokenKind::Ident)  // `Name<T>`, `impl<T>`, `for<'a>`
        return (is_spaced_keyword(p.text) && p.text != "impl" && p.text != "for") || after_lifetime();
    }
    bool call_like = t.kind == TokenKind::Group &&
                     (t.delimiter == Delimiter::Parenthesis || t.delimiter == Delimiter::Bracket);
    bool path_continues = t.is_punct(':') && t.spacing == Spacing::Joint;  // `name::`
    if ((call_like || path_continues) && p.kind == TokenKind::Ident) return is_spaced_keyword(p.text) || after_lifetime();
    if (call_like && (p.kind == TokenKind::GroupEnd || p.is_punct('>'))) return false;
    return true;
  }

  void token(const Token& t, const Token* next) {
    if (t.kind == TokenKind::GroupEnd && t.delimiter == Delimiter::Brace) {
      --depth_;
      if (!(prev_ != nullptr && prev_->kind == TokenKind::Group)) newline();
      out_ += '}';
      at_line_start_ = false;
      bool continues = next != nullptr && (is_punct(next, ',') || is_punct(next, ';') || is_punct(next, '.') ||
                                           is_punct(next, ')') || next->kind == TokenKind::GroupEnd);
      if (!continues && next != nullptr) newline();
      return;
    }
    if (space_before(t)) out_ += ' ';
    at_line_start_ = false;
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) out_ += "r#";
        out_.append(t.text);
        break;
      case TokenKind::Punct:
        prev_colon_pair_ = t.is_punct(':') && prev_ != nullptr && prev_->is_punct(':') && prev_->spacing == Spacing::Joint;
        out_.append(t.text);
        if (t.is_punct(';') && next != nullptr && next->kind != TokenKind::GroupEnd) newline();
        return;
      case TokenKind::Literal:
        out_.append(t.text);
        break;
      case TokenKind::Group:
        if (t.delimiter == Delimiter::Brace) {
          out_ += '{';
          ++depth_;
          if (next != nullptr && next->kind != TokenKind::GroupEnd) newline();
        } else if (char c = open_char(t.delimiter)) {
          out_ += c;
        }
        break;
      case TokenKind::GroupEnd:
        if (char c = close_char(t.delimiter)) out_ += c;
        break;
    }
    prev_colon_pair_ = false;
  }

  std::string out_;
  const Token* prev_ = nullptr;
  const Token* before_prev_ = nullptr;
  int depth_ = 0;
  bool at_line_start_ = false;
  bool prev_colon_pair_ = false;
};

}  // namespace print_detail

std::string print_tokens(const TokenStream& tokens) {
  std::string out = print_detail::Printer().run(tokens.tokens());
  out += '\n';
  return out;
}

}  // namespace kelp
