// quote/quote.h - the token builder: templates that read like the code they produce.
// A Template is lexed once; `#name` marks a placeholder filled with tokens at emit time.
// Template tokens carry the call-site span (or one stamped span); filled tokens keep theirs.
#ifndef KELP_QUOTE_QUOTE_H
#define KELP_QUOTE_QUOTE_H

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "tokens/token.h"

namespace kelp {

// Tokens filling one placeholder: a run of complete token trees, viewed, not copied.
struct QuoteArg {
  std::string_view name;
  const Token* first = nullptr;
  const Token* last = nullptr;

  QuoteArg(std::string_view n, const TokenStream& ts)
      : name(n), first(ts.tokens().data()), last(ts.tokens().data() + ts.size()) {}
  QuoteArg(std::string_view n, const Token* f, const Token* l) : name(n), first(f), last(l) {}
};

class Template {
 public:
  // `source` must outlive the template (templates are string literals held in statics).
  // A template that does not lex is a programming error and ends the macro with a panic.
  explicit Template(std::string_view source);

  // Appends the template to `out`, filling each `#name` with the argument of that name.
  void emit(TokenStream& out, std::initializer_list<QuoteArg> args = {}) const;
  // The same, with every template token at `span` instead of the call site.
  void emit_spanned(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args = {}) const;
  [[nodiscard]] TokenStream operator()(std::initializer_list<QuoteArg> args = {}) const {
    TokenStream out;
    emit(out, args);
    return out;
  }

 private:
  // A run of template tokens copied as they are, or one placeholder.
  struct Piece {
    std::uint32_t begin = 0, end = 0;  // the run [begin, end) of tokens_
    std::string_view placeholder;     // the placeholder's name; empty for a run
  };
  // The opening or closing entry of a group whose size depends on what fills it.
  struct GroupEdge {
    std::uint32_t index;  // into tokens_
    bool opens;
  };
  static constexpr int kMaxDepth = 32;  // group nesting a template may have

  void emit_at(TokenStream& out, SpanId span, std::initializer_list<QuoteArg> args) const;

  std::vector<Token> tokens_;       // the template without its placeholders
  std::vector<Piece> pieces_;
  std::vector<GroupEdge> edges_;    // in template order
};

// Single-token fragments, created at `span` (call site by default).
TokenStream ident_tokens(std::string_view name, SpanId span = kCallSite);
void push_string_literal(TokenStream& out, std::string_view value, SpanId span = kCallSite);
void push_integer_literal(TokenStream& out, std::uint64_t value, std::string_view suffix = {},
                          SpanId span = kCallSite);
// A signed integer: `-` then the literal when negative.
void push_signed_literal(TokenStream& out, std::int64_t value, std::string_view suffix, SpanId span = kCallSite);
TokenStream string_literal_tokens(std::string_view value, SpanId span = kCallSite);

}  // namespace kelp

#endif
