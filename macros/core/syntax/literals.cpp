// syntax/literals.cpp - string and boolean literals and parsing of a string's content.
#include "syntax/literals.h"

#include "base/arena.h"
#include "base/optional.h"
#include "syntax/types.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"

namespace kelp::syntax {

// The result keeps a pointer to `t`, so the token must outlive it. A literal that
// string_literal_value gives no value for also yields nothing.
Optional<LitStr> lit_str_of(const Token& t) {
  if (t.kind != TokenKind::Literal) return std::nullopt;
  Optional<std::string> v = string_literal_value(t.text);
  if (!v) return std::nullopt;
  return LitStr{&t, std::move(*v), t.span};
}

// The cursor moves only on a match, so after an error the caller can still try something else at
// the same place.
Result<LitStr> parse_lit_str(ParseStream& s) {
  const Token* t = s.peek_token();
  if (t) {
    if (Optional<LitStr> lit = lit_str_of(*t)) {
      s.bump();
      return std::move(*lit);
    }
  }
  return s.error("expected string literal");
}

// `true` and `false` arrive as identifier tokens, not literals, so they are matched by text.
Result<LitBool> parse_lit_bool(ParseStream& s) {
  const Token* t = s.peek_token();
  if (t && (t->is_ident("true") || t->is_ident("false"))) {
    s.bump();
    return LitBool{t, t->text == "true"};
  }
  return s.error("expected boolean literal");
}

namespace literals_detail {

template <class F>
Result<TokenStream> parse_content(const LitStr& lit, F&& parse) {
  LexOptions options;
  options.fixed_span = lit.span;
  Result<TokenStream> tokens = lex(keep_text(lit.value), options);
  // Only the lexer's message is kept; the position becomes that of the whole literal.
  if (!tokens.ok()) return Error::at(lit.span, tokens.error().message);
  ParseStream s(*tokens, lit.span);
  Status st = parse(s);
  if (!st.ok()) return std::move(st).error();
  // `parse` stops after one construct, so this is what rejects leftovers such as the `B` in "A B".
  KELP_CHECK(s.finish());
  return std::move(tokens).value();
}

}  // namespace literals_detail

// The parsed type is dropped: parsing only checks the content, and the caller gets its tokens.
Result<TokenStream> parse_lit_str_as_type(const LitStr& lit) {
  return literals_detail::parse_content(lit, [](ParseStream& s) -> Status {
    KELP_CHECK(parse_type(s));
    return ok_status();
  });
}

// Narrower than the type version: `Vec<u8>` passes both, while `&T` is a type but not a path.
Result<TokenStream> parse_lit_str_as_path(const LitStr& lit) {
  return literals_detail::parse_content(lit, [](ParseStream& s) -> Status {
    KELP_CHECK(parse_path(s, PathStyle::Type));
    return ok_status();
  });
}

}  // namespace kelp::syntax
