// syntax/expr.cpp - expressions (precedence climbing over Rust's operator table) and blocks.
#include "syntax/expr.h"

#include "syntax/attribute.h"
#include "syntax/item.h"
#include "syntax/pattern.h"
#include "syntax/types.h"

namespace kelp::syntax {

namespace expr_detail {

// Parses expressions and blocks by precedence climbing, and records an ExprKind and a token range
// for an expression instead of a tree of its operands. Control runs from parse_assign through
// parse_range, parse_binary and parse_unary to parse_atom, after which parse_postfix_from extends
// the atom with calls, fields and the like. Bracketed contents and bodies start again at
// parse_assign or parse_block. The functions share the position of the stream, and Ctx travels
// down with them. Many operand results are dropped, since parsing them serves to check the syntax
// and advance the stream.
struct Ctx {
  // False in the head of `if`, `match`, `while` and `for`, where the brace in `if x { }` must be
  // left for the body. Parentheses and other groups start from a fresh Ctx, so `if (S { a: 1 }) {
  // }` still parses.
  bool allow_struct = true;
};

// A larger value binds tighter. Assignment and range operators leave classify_operator with
// precedence 0, since parse_assign and parse_range recognise them by kind.
enum Prec : int {
  kAssign = 1, kRange = 2, kOr = 3, kAnd = 4, kCompare = 5, kBitOr = 6, kBitXor = 7, kBitAnd = 8,
  kShift = 9, kArith = 10, kTerm = 11, kCast = 12
};

struct BinOp {
  int tokens = 0;  // 0: none
  int prec = 0;
};

// What the next tokens are as an operator, by longest match over glued punctuation.
struct OpInfo {
  enum Kind { None, Binary, Assign, Range } kind = None;
  // Counts single punctuation characters, each a token of its own, so `<<=` has 3. The caller must
  // bump that many.
  int tokens = 0;
  int prec = 0;
};

// Looks ahead without consuming. An empty result means that the expression ends here or that the
// token belongs to another parser, such as the `.` of a field access.
OpInfo classify_operator(const ParseStream& s) {
  const Token* t = s.peek_token();
  if (!t) return {};
  if (t->kind == TokenKind::Ident) return t->is_ident("as") ? OpInfo{OpInfo::Binary, 1, kCast} : OpInfo{};
  if (t->kind != TokenKind::Punct) return {};
  char buf[3];
  std::string_view op = s.peek_operator(buf);
  if (op.empty()) return {};
  // A missing character becomes 0, which equals none of the characters compared below.
  char c1 = op.size() > 1 ? op[1] : 0;
  char c2 = op.size() > 2 ? op[2] : 0;
  auto bin = [](int n, int prec) { return OpInfo{OpInfo::Binary, n, prec}; };
  auto assign = [](int n) { return OpInfo{OpInfo::Assign, n, 0}; };
  switch (op[0]) {
    case '=':
      if (c1 == '=') return bin(2, kCompare);
      // `=>` follows a match guard, so it must end the expression and not count as an assignment.
      if (c1 == '>') return {};
      return assign(1);
    case '!': return c1 == '=' ? bin(2, kCompare) : OpInfo{};
    case '<':
    case '>':
      // A doubled character is tested first: `<<=` gives an assignment of 3 tokens, `<<` a shift
      // of 2, and `<=` falls through to the comparison below.
      if (c1 == op[0]) return c2 == '=' ? assign(3) : bin(2, kShift);
      if (c1 == '=') return bin(2, kCompare);
      return bin(1, kCompare);
    case '&':
      if (c1 == '&') return bin(2, kAnd);
      return c1 == '=' ? assign(2) : bin(1, kBitAnd);
    case '|':
      if (c1 == '|') return bin(2, kOr);
      return c1 == '=' ? assign(2) : bin(1, kBitOr);
    case '^': return c1 == '=' ? assign(2) : bin(1, kBitXor);
    case '+': return c1 == '=' ? assign(2) : bin(1, kArith);
    case '-':
      if (c1 == '>') return {};
      return c1 == '=' ? assign(2) : bin(1, kArith);
    case '*':
    case '/':
    case '%': return c1 == '=' ? assign(2) : bin(1, kTerm);
    case '.':
      if (c1 != '.') return {};
      // `..=` and `...` take three tokens, a plain `..` takes two.
      return OpInfo{OpInfo::Range, (c2 == '=' || c2 == '.') ? 3 : 2, 0};
    default: return {};
  }
}

BinOp peek_binop(const ParseStream& s) {
  OpInfo op = classify_operator(s);
  if (op.kind != OpInfo::Binary) return {};
  return {op.tokens, op.prec};
}

// The token count doubles as the answer: 0 means that no assignment operator follows.
int peek_assign_op(const ParseStream& s) {
  OpInfo op = classify_operator(s);
  return op.kind == OpInfo::Assign ? op.tokens : 0;
}

int peek_range_op(const ParseStream& s) {
  OpInfo op = classify_operator(s);
  return op.kind == OpInfo::Range ? op.tokens : 0;
}

void bump_n(ParseStream& s, int n) {
  for (int i = 0; i < n; ++i) s.bump();
}

// Whether an expression may begin here (used after `..`, `return`, `break`, `yield`).
bool can_begin_expr(const ParseStream& s, Ctx c) {
  const Token* t = s.peek_token();
  if (s.peek_none_group()) return true;
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Literal: return true;
    case TokenKind::Group:
      // Where struct literals are barred, a brace is the body of the enclosing construct. In `for
      // i in 0.. { }` this ends the range without an upper bound.
      return t->delimiter != Delimiter::Brace || c.allow_struct;
    case TokenKind::Ident:
      // A raw identifier such as `r#if` is an ordinary name even though its text may equal a
      // keyword.
      if (t->raw || !is_keyword(t->text)) return true;
      for (std::string_view kw : {"self", "Self", "super", "crate", "true", "false", "if", "match", "loop", "while",
                                  "for", "unsafe", "move", "async", "return", "break", "continue", "let", "const",
                                  "static", "yield", "box", "_", "try"})
        if (t->text == kw) return true;
      return false;
    case TokenKind::Punct: {
      char ch = t->text.empty() ? 0 : t->text[0];
      // `:` and `.` count only when doubled, as the start of a path or of a range. `#` opens an
      // attribute, `'` a label, `|` a closure and `<` a qualified path.
      return ch == '-' || ch == '!' || ch == '*' || ch == '&' || ch == '|' || ch == '<' || ch == '#' ||
             ch == '\'' || (ch == ':' && s.peek_punct("::")) || (ch == '.' && s.peek_punct(".."));
    }
    default: return false;
  }
}

// These kinds may stand as a statement or match arm without a separator after them. Async blocks
// and struct literals also end in a brace but are not among them.
bool is_block_like(ExprKind k) {
  switch (k) {
    case ExprKind::Block: case ExprKind::If: case ExprKind::Match: case ExprKind::Loop: case ExprKind::While:
    case ExprKind::ForLoop: case ExprKind::Unsafe: case ExprKind::Const: case ExprKind::TryBlock:
      return true;
    default: return false;
  }
}

bool peek_block_like_start(const ParseStream& s) {
  if (s.peek_group(Delimiter::Brace)) return true;
  for (std::string_view kw : {"if", "match", "loop", "while", "for"})
    if (s.peek_keyword(kw)) return true;
  // The brace must follow directly, because these keywords also begin other things, such as `const
  // X: u8 = 1;`.
  if ((s.peek_keyword("unsafe") || s.peek_keyword("const") || s.peek_keyword("try")) &&
      s.peek_token_at(1) && s.peek_token_at(1)->is_group(Delimiter::Brace))
    return true;
  // A lifetime is two tokens, the quote and the name, so the colon of `'a: loop { }` is at offset
  // 2.
  if (s.peek_lifetime() && s.peek_punct_at(2, ":") && !s.peek_punct_at(2, "::")) return true;
  return false;
}

// `begin` and `pre` belong together. When `pre` is set, it is a leading operand already parsed
// from `begin` onwards, and parsing resumes with the operators after it. When it is null, `begin`
// is overwritten with the current position.
Result<Expr> parse_assign(ParseStream& s, Ctx c, const Token* begin = nullptr, const Expr* pre = nullptr);
Result<Expr> parse_range(ParseStream& s, Ctx c, const Token* begin, const Expr* pre);
Result<Expr> parse_binary(ParseStream& s, Ctx c, int min_prec, const Token* begin = nullptr,
                          const Expr* pre = nullptr);
Result<Expr> parse_unary(ParseStream& s, Ctx c);
Result<Expr> parse_postfix_from(ParseStream& s, const Token* begin, Expr e);
Result<Expr> parse_atom(ParseStream& s, Ctx c);

// Expressions separated by commas filling `inner` (call arguments, tuple and array elements).
Status parse_comma_exprs(ParseStream& inner) {
  return parse_comma_separated(inner, [](ParseStream& s) -> Status {
    KELP_CHECK(parse_assign(s, Ctx{}));
    return ok_status();
  });
}

Result<Expr> parse_group_expr(ParseStream& s) {
  const Token* begin = s.pos();
  const Token* g = s.next_token_tree();
  // `skip` spans the whole group with its opening and end tokens, so the contents run from g + 1
  // up to g + skip - 1. With skip 5 that is three tokens. The lower bound of 2 keeps the end from
  // falling before the start, giving an empty stream instead.
  ParseStream inner(g + 1, g + std::max<std::uint32_t>(g->skip, 2) - 1, g->span, Delimiter::None);
  KELP_CHECK(parse_assign(inner, Ctx{}));
  // The group has to hold exactly one expression; leftover tokens are an error.
  KELP_CHECK(inner.finish());
  return Expr{ExprKind::Group, s.since(begin)};
}

Status parse_label_opt(ParseStream& s) {
  if (s.peek_lifetime()) KELP_CHECK(s.parse_lifetime());
  return ok_status();
}

Result<Expr> parse_closure(ParseStream& s, Ctx c) {
  const Token* begin = s.pos();
  if (s.peek_keyword("for")) KELP_CHECK(parse_bound_lifetimes(s));
  s.eat_keyword("static");
  s.eat_keyword("async");
  s.eat_keyword("move");
  // An empty parameter list arrives as two `|` tokens, hence the two bumps.
  if (s.peek_punct("||")) {
    s.bump();
    s.bump();
  } else {
    KELP_CHECK(s.expect_punct("|"));
    while (!s.peek_punct("|")) {
      KELP_CHECK(parse_outer_attributes(s));
      // A `|` after the pattern closes the parameter list here, so it must not be read as joining
      // alternatives.
      KELP_CHECK(parse_pat_single(s));
      if (s.peek_punct(":") && !s.peek_punct("::")) {
        s.bump();
        KELP_CHECK(parse_type(s));
      }
      // After a comma the loop condition is tested again, so a trailing comma as in `|a, b,|` is
      // accepted.
      if (!s.eat_punct(",")) break;
    }
    KELP_CHECK(s.expect_punct("|"));
  }
  // With a declared return type the body must be a block; otherwise it is any expression and runs
  // as far as it can, so `|x| x + 1` takes in the addition.
  if (s.peek_punct("->")) {
    s.expect_punct("->").value();
    KELP_CHECK(parse_type_no_bounds(s));
    KELP_CHECK(parse_block(s));
  } else {
    // Passing `c` on keeps struct literals barred when the closure stands in the head of an `if`
    // or a loop.
    KELP_CHECK(parse_assign(s, c));
  }
  return Expr{ExprKind::Closure, s.since(begin)};
}

// An `else if` chain is walked by the loop, not by recursion, so its length adds no nesting depth.
// The whole chain yields one If range.
Result<Expr> parse_if(ParseStream& s) {
  const Token* begin = s.pos();
  for (;;) {
    KELP_CHECK(s.expect_keyword("if"));
    KELP_CHECK(parse_assign(s, Ctx{false}));
    KELP_CHECK(parse_block(s));
    if (!s.eat_keyword("else")) break;
    if (s.peek_keyword("if")) continue;
    KELP_CHECK(parse_block(s));
    break;
  }
  return Expr{ExprKind::If, s.since(begin)};
}

// An expression in statement position: a block-like expression ends it unless `.` or `?`
// follows. Sets `block_like` when the result needs no `;`.
Result<Expr> parse_stmt_expr(ParseStream& s, bool* block_like) {
  *block_like = false;
  // `block_like` stays false on this path, so the caller will want a separator unless the input
  // ends.
  if (!peek_block_like_start(s)) return parse_assign(s, Ctx{});
  const Token* begin = s.pos();
  // Parsing only the atom keeps a following operator out of the statement: in `{ a } - 1` the
  // block ends it and `- 1` starts the next one. The peek also lets through a closure such as
  // `for<'a> |x| x`, which is why the kind is checked again at the end.
  KELP_TRY(atom, parse_atom(s, Ctx{}));
  if ((s.peek_punct(".") && !s.peek_punct("..")) || s.peek_punct("?")) {
    KELP_TRY(post, parse_postfix_from(s, begin, atom));
    // The finished postfix expression becomes the leading operand, so in `match x { }.len() + 1`
    // the addition is still picked up.
    return parse_assign(s, Ctx{}, begin, &post);
  }
  *block_like = is_block_like(atom.kind);
  return atom;
}

Result<Expr> parse_match(ParseStream& s) {
  const Token* begin = s.pos();
  KELP_CHECK(s.expect_keyword("match"));
  KELP_CHECK(parse_assign(s, Ctx{false}));
  KELP_TRY(g, s.parse_group(Delimiter::Brace));
  ParseStream inner = ParseStream::group_content(g);
  KELP_CHECK(parse_inner_attributes(inner));
  while (!inner.is_empty()) {
    KELP_CHECK(parse_outer_attributes(inner));
    KELP_CHECK(parse_pat_top(inner));
    // The guard is inside the braces of the match, so struct literals are allowed again. It stops
    // at `=>`, which classify_operator does not treat as an operator.
    if (inner.eat_keyword("if")) {
      KELP_CHECK(parse_assign(inner, Ctx{}));
    }
    KELP_CHECK(inner.expect_punct("=>"));
    bool block_like = false;
    KELP_CHECK(parse_stmt_expr(inner, &block_like));
    if (inner.is_empty()) break;
    // The comma is tried first so that one written after a block-like arm is consumed too. Asking
    // again for a comma known to be absent produces the error.
    if (!inner.eat_punct(",") && !block_like) return inner.expect_punct(",").error();
  }
  return Expr{ExprKind::Match, s.since(begin)};
}

Status parse_struct_fields(const Token* g) {
  ParseStream fields = ParseStream::group_content(g);
  return parse_comma_separated(fields, [](ParseStream& inner) -> Status {
    KELP_CHECK(parse_outer_attributes(inner));
    if (inner.peek_punct("..")) {  // the base, which ends the list
      inner.bump();
      inner.bump();
      // The base expression may be left out, so `S { .. }` is accepted.
      if (!inner.is_empty()) KELP_CHECK(parse_assign(inner, Ctx{}));
      // Any token left after the base, even a comma, is an error.
      return inner.finish();
    }
    const Token* t = inner.peek_token();
    bool named = t && (t->kind == TokenKind::Ident || t->kind == TokenKind::Literal);
    // A literal is the index of a tuple struct's field, as in `S { 0: x }`, and has no shorthand
    // form, so its colon is required.
    if (t && t->kind == TokenKind::Literal) {
      inner.bump();
      KELP_CHECK(inner.expect_punct(":"));
      KELP_CHECK(parse_assign(inner, Ctx{}));
    } else if (named && inner.peek_punct_at(1, ":") && !inner.peek_punct_at(1, "::")) {
      inner.bump();
      inner.bump();
      KELP_CHECK(parse_assign(inner, Ctx{}));
    } else {
      // This is the shorthand `S { x }`. Tokens that are neither a name nor one of the forms above
      // fail here.
      KELP_CHECK(inner.parse_ident());
    }
    return ok_status();
  });
}

Result<Expr> parse_path_expr(ParseStream& s, Ctx c) {
  const Token* begin = s.pos();
  KELP_TRY(p, parse_path(s, PathStyle::Expr));
  // `a != b` must stay a comparison, and a qualified path such as `<T>::x` cannot name a macro.
  if (!p.qualified && s.peek_punct("!") && !s.peek_punct("!=")) {
    const Token* g = s.peek_token_at(1);
    if (g && g->kind == TokenKind::Group) {
      // The two bumps take the `!` and the whole group. The macro's arguments are left unparsed,
      // since they need not be expressions.
      s.bump();
      s.bump();
      return Expr{ExprKind::Macro, s.since(begin)};
    }
  }
  // With struct literals barred, the path ends here and the brace stays in the stream for the
  // caller.
  if (c.allow_struct && s.peek_group(Delimiter::Brace)) {
    const Token* g = s.bump();
    KELP_CHECK(parse_struct_fields(g));
    return Expr{ExprKind::Struct, s.since(begin)};
  }
  return Expr{ExprKind::Path, s.since(begin)};
}

// Nesting is counted in parse_unary and parse_block, through which every recursion passes.
Result<Expr> parse_atom(ParseStream& s, Ctx c) {
  const Token* begin = s.pos();
  if (s.peek_none_group()) return parse_group_expr(s);
  const Token* t = s.peek_token();
  if (!t) return s.error("expected an expression");
  // The range ends at the current position, so `done` must be called after the last token of the
  // expression has been consumed.
  auto done = [&](ExprKind k) { return Expr{k, s.since(begin)}; };
  switch (t->kind) {
    case TokenKind::Literal:
      s.bump();
      return done(ExprKind::Lit);
    case TokenKind::Group: {
      if (t->delimiter == Delimiter::Brace) {
        KELP_CHECK(parse_block(s));
        return done(ExprKind::Block);
      }
      s.bump();
      ParseStream inner = ParseStream::group_content(t);
      if (t->delimiter == Delimiter::Parenthesis) {
        // `()` is an empty tuple, `(a)` is a parenthesised expression, and the comma in `(a,)`
        // makes it a tuple again.
        if (inner.is_empty()) return done(ExprKind::Tuple);
        KELP_CHECK(parse_assign(inner, Ctx{}));
        if (inner.is_empty()) return done(ExprKind::Paren);
        KELP_CHECK(inner.expect_punct(","));
        KELP_CHECK(parse_comma_exprs(inner));
        return done(ExprKind::Tuple);
      }
      if (inner.is_empty()) return done(ExprKind::Array);
      KELP_CHECK(parse_assign(inner, Ctx{}));
      // `[0; 4]` is a repeat expression with exactly one value and one length; a comma or the end
      // after the first element makes a list.
      if (inner.eat_punct(";")) {
        KELP_CHECK(parse_assign(inner, Ctx{}));
        KELP_CHECK(inner.finish());
        return done(ExprKind::Repeat);
      }
      if (inner.is_empty()) return done(ExprKind::Array);
      KELP_CHECK(inner.expect_punct(","));
      KELP_CHECK(parse_comma_exprs(inner));
      return done(ExprKind::Array);
    }
    case TokenKind::Punct:
      if (t->is_punct('|')) return parse_closure(s, c);
      if (t->is_punct('\'')) {
        KELP_CHECK(s.parse_lifetime());
        KELP_CHECK(s.expect_punct(":"));
        if (s.peek_keyword("loop") || s.peek_keyword("while") || s.peek_keyword("for") ||
            s.peek_group(Delimiter::Brace)) {
          // A labelled loop or block keeps its own kind, while the range starts at the label.
          KELP_TRY(inner, parse_atom(s, c));
          return done(inner.kind);
        }
        return s.error("expected `loop`, `while`, `for` or a block after a label");
      }
      if (t->is_punct(':') || t->is_punct('<')) return parse_path_expr(s, c);
      return s.error("expected an expression");
    case TokenKind::Ident: {
      if (t->raw || !is_keyword(t->text)) {
        return parse_path_expr(s, c);
      }
      std::string_view w = t->text;
      const Token* next = s.peek_token_at(1);
      bool brace_next = next && next->is_group(Delimiter::Brace);
      if (w == "true" || w == "false") {
        s.bump();
        return done(ExprKind::Lit);
      }
      if (w == "self" || w == "Self" || w == "super" || w == "crate") return parse_path_expr(s, c);
      if (w == "try" && s.peek_punct_at(1, "!") && next && s.peek_token_at(2) &&
          s.peek_token_at(2)->kind == TokenKind::Group) {  // the 2015 edition's try! macro
        s.bump();
        s.bump();
        s.bump();
        return done(ExprKind::Macro);
      }
      // This has to come before the `for` loop below: `for<'a>` introduces a closure's lifetimes,
      // not a loop.
      if (w == "move" || w == "static" || (w == "for" && s.peek_punct_at(1, "<"))) return parse_closure(s, c);
      if (w == "async") {
        bool has_move = s.peek_keyword_at(1, "move");
        // Only a brace after `async`, or after `async move`, makes an async block; otherwise the
        // same words introduce a closure.
        const Token* after = s.peek_token_at(has_move ? 2 : 1);
        if (after && after->is_group(Delimiter::Brace)) {
          s.bump();
          if (has_move) s.bump();
          KELP_CHECK(parse_block(s));
          return done(ExprKind::Async);
        }
        return parse_closure(s, c);
      }
      // Without a brace directly after it, the keyword falls through to the error at the end of
      // this case.
      if ((w == "unsafe" || w == "const" || w == "try") && brace_next) {
        s.bump();
        KELP_CHECK(parse_block(s));
        return done(w == "unsafe" ? ExprKind::Unsafe : w == "const" ? ExprKind::Const : ExprKind::TryBlock);
      }
      if (w == "if") return parse_if(s);
      if (w == "match") return parse_match(s);
      if (w == "loop") {
        s.bump();
        KELP_CHECK(parse_block(s));
        return done(ExprKind::Loop);
      }
      if (w == "while") {
        s.bump();
        KELP_CHECK(parse_assign(s, Ctx{false}));
        KELP_CHECK(parse_block(s));
        return done(ExprKind::While);
      }
      if (w == "for") {
        s.bump();
        KELP_CHECK(parse_pat_top(s));
        KELP_CHECK(s.expect_keyword("in"));
        KELP_CHECK(parse_assign(s, Ctx{false}));
        KELP_CHECK(parse_block(s));
        return done(ExprKind::ForLoop);
      }
      if (w == "return" || w == "yield" || w == "break" || w == "continue") {
        s.bump();
        if (w == "break" || w == "continue") KELP_CHECK(parse_label_opt(s));
        // `continue` takes no value. For the others the value is optional, so `return;` ends after
        // the keyword.
        if (w != "continue" && can_begin_expr(s, c)) {
          KELP_CHECK(parse_assign(s, c));
        }
        return done(w == "return" ? ExprKind::Return : w == "yield" ? ExprKind::Yield
                    : w == "break" ? ExprKind::Break : ExprKind::Continue);
      }
      if (w == "let") {
        s.bump();
        KELP_CHECK(parse_pat_top(s));
        KELP_CHECK(s.expect_punct("="));
        // The minimum of kCompare leaves `&&` and `||` to the enclosing loop. In `let Some(x) = a
        // && b`, kAnd is 4 and below 5, so the scrutinee is `a` and the condition goes on with `&&
        // b`.
        KELP_CHECK(parse_binary(s, c, kCompare));
        return done(ExprKind::Let);
      }
      if (w == "_") {
        s.bump();
        return done(ExprKind::Infer);
      }
      if (w == "box") {
        s.bump();
        // The operand is read as for a prefix operator, so `box a + b` boxes `a` alone.
        KELP_CHECK(parse_unary(s, c));
        return done(ExprKind::Unary);
      }
      return Error::at(t->span, "expected an expression, found keyword `" + std::string(w) + "`");
    }
    default:
      return s.error("expected an expression");
  }
}

// `begin` must be the first token of `e`. Each suffix replaces `e` with a wider expression from
// that same token, so `a.b(c)?` becomes a MethodCall and then a Try.
Result<Expr> parse_postfix_from(ParseStream& s, const Token* begin, Expr e) {
  for (;;) {
    auto done = [&](ExprKind k) { e = Expr{k, s.since(begin)}; };
    const Token* next = s.peek_token();
    // No suffix starts with a name or a literal, so the expression is complete here.
    if (!next || (next->kind != TokenKind::Group && next->kind != TokenKind::Punct)) return e;
    if (s.peek_group(Delimiter::Parenthesis)) {
      const Token* g = s.bump();
      ParseStream inner = ParseStream::group_content(g);
      KELP_CHECK(parse_comma_exprs(inner));
      done(ExprKind::Call);
    } else if (s.peek_punct(".") && !s.peek_punct("..")) {
      s.bump();
      if (s.eat_keyword("await")) {
        done(ExprKind::Await);
        continue;
      }
      const Token* t = s.peek_token();
      // A literal after the dot is a tuple index, as in `t.0`.
      if (t && t->kind == TokenKind::Literal) {
        s.bump();
        done(ExprKind::Field);
        continue;
      }
      KELP_CHECK(s.parse_ident());
      bool turbofish = false;
      if (s.peek_punct("::")) {
        s.expect_punct("::").value();
        KELP_CHECK(parse_angle_arguments(s));
        turbofish = true;
      }
      if (s.peek_group(Delimiter::Parenthesis)) {
        const Token* g = s.bump();
        ParseStream inner = ParseStream::group_content(g);
        KELP_CHECK(parse_comma_exprs(inner));
        done(ExprKind::MethodCall);
      } else if (turbofish) {
        // Generic arguments belong to a method call alone, so `x.f::<T>` without parentheses is
        // rejected.
        return s.error("expected `(`");
      } else {
        done(ExprKind::Field);
      }
    } else if (s.peek_group(Delimiter::Bracket)) {
      const Token* g = s.bump();
      ParseStream inner = ParseStream::group_content(g);
      KELP_CHECK(parse_assign(inner, Ctx{}));
      KELP_CHECK(inner.finish());
      done(ExprKind::Index);
    } else if (s.peek_punct("?")) {
      s.bump();
      done(ExprKind::Try);
    } else {
      return e;
    }
  }
}

Result<Expr> parse_unary(ParseStream& s, Ctx c) {
  DepthGuard guard;
  // Prefix operators recurse into this function, so a long run of them such as `!!!!x` counts
  // towards the limit as well.
  if (guard.too_deep()) return guard.error(s);
  const Token* begin = s.pos();
  const Token* t = s.peek_token();
  // Holds the prefix character, or 0 when the next token is not punctuation or there is none.
  char ch = t && t->kind == TokenKind::Punct && t->text.size() == 1 ? t->text[0] : 0;
  if (ch == '#') {
    KELP_CHECK(parse_outer_attributes(s));
    KELP_TRY(e, parse_unary(s, c));
    // Attributes widen the range but keep the kind of the expression they are on.
    return Expr{e.kind, s.since(begin)};
  }
  // `&&x` needs no case of its own: the first `&` is taken here and the second by the recursive
  // call.
  if (ch == '&') {
    s.bump();
    // `raw` is also a valid variable name, so `&raw` counts as a raw borrow only when `const` or
    // `mut` follows.
    if (s.peek_keyword("raw") && (s.peek_keyword_at(1, "const") || s.peek_keyword_at(1, "mut"))) {
      s.bump();
      s.bump();
    } else {
      s.eat_keyword("mut");
    }
    KELP_CHECK(parse_unary(s, c));
    return Expr{ExprKind::Reference, s.since(begin)};
  }
  if (ch == '*' || ch == '!' || ch == '-') {
    s.bump();
    // The recursive call takes the suffixes too, so `-a.b()` negates the result of the call.
    KELP_CHECK(parse_unary(s, c));
    return Expr{ExprKind::Unary, s.since(begin)};
  }
  KELP_TRY(atom, parse_atom(s, c));
  return parse_postfix_from(s, begin, atom);
}

// Consumes operators of at least `min_prec` and folds them into `lhs` from left to right. A weaker
// operator is left in the stream for a caller with a lower minimum.
Result<Expr> parse_binary(ParseStream& s, Ctx c, int min_prec, const Token* begin, const Expr* pre) {
  Expr lhs;
  if (pre) {
    lhs = *pre;
  } else {
    begin = s.pos();
    KELP_TRY(u, parse_unary(s, c));
    lhs = u;
  }
  // Tells whether `lhs` ends in a bare comparison, so that `a < b < c` is refused. In `(a < b) <
  // c` the left side is an atom and the flag is still false.
  bool lhs_compare = false;
  for (;;) {
    BinOp op = peek_binop(s);
    if (op.tokens == 0 || op.prec < min_prec) return lhs;
    if (op.prec == kCast) {
      s.bump();
      // The right side of `as` is a type, not an operand. It is read without bounds so that the
      // `+` in `x as u8 + 1` stays an addition.
      KELP_CHECK(parse_type_no_bounds(s));
      lhs = Expr{ExprKind::Cast, s.since(begin)};
      lhs_compare = false;
      continue;
    }
    if (op.prec == kCompare && lhs_compare) return s.error("comparison operators cannot be chained");
    bump_n(s, op.tokens);
    // Raising the minimum by one makes operators group to the left. For `a - b - c` the inner call
    // has minimum 11 and stops at the second `-`, which has 10, so the loop folds `a - b` first.
    // For `a + b * c` the `*` has 11, so the inner call takes it.
    KELP_CHECK(parse_binary(s, c, op.prec + 1));
    lhs = Expr{ExprKind::Binary, s.since(begin)};
    lhs_compare = op.prec == kCompare;
  }
}

Result<Expr> parse_range(ParseStream& s, Ctx c, const Token* begin, const Expr* pre) {
  if (!pre) {
    begin = s.pos();
    if (int n = peek_range_op(s)) {
      bump_n(s, n);
      // Both bounds are optional, so a range ends here when no operand can follow. A second `..`
      // is excluded because it can begin an expression but not a bound.
      if (can_begin_expr(s, c) && !s.peek_punct("..")) {
        KELP_CHECK(parse_binary(s, c, kOr));
      }
      return Expr{ExprKind::Range, s.since(begin)};
    }
  }
  // Bounds start at kOr, the weakest binary operator, so `a + 1..b || c` compares nothing across
  // the `..`: each side is a complete binary expression.
  KELP_TRY(lhs, parse_binary(s, c, kOr, begin, pre));
  if (int n = peek_range_op(s)) {
    bump_n(s, n);
    if (can_begin_expr(s, c) && !s.peek_punct("..")) {
      KELP_CHECK(parse_binary(s, c, kOr));
    }
    // Ranges do not chain: in `a..b..c` the second `..` stays in the stream and fails in the
    // caller unless something there accepts it.
    return Expr{ExprKind::Range, s.since(begin)};
  }
  return lhs;
}

Result<Expr> parse_assign(ParseStream& s, Ctx c, const Token* begin, const Expr* pre) {
  // With `pre` given, `begin` already marks the start of that operand and must not be moved to the
  // current position.
  if (!pre) begin = s.pos();
  KELP_TRY(lhs, parse_range(s, c, begin, pre));
  if (int n = peek_assign_op(s)) {
    bump_n(s, n);
    DepthGuard guard;  // `a = b = c` nests to the right
    if (guard.too_deep()) return guard.error(s);
    KELP_CHECK(parse_assign(s, c));
    return Expr{ExprKind::Assign, s.since(begin)};
  }
  return lhs;
}

bool peek_item_start(const ParseStream& s0) {
  // The check works on a copy, so the caller's stream still stands before the attributes.
  ParseStream s = s0;
  skip_outer_attributes(s);
  return peek_item_after_attrs(s);
}

Status parse_let(ParseStream& s) {
  // The caller has already seen `let`, so it is skipped without a check.
  s.bump();
  KELP_CHECK(parse_pat_top(s));
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    s.bump();
    KELP_CHECK(parse_type(s));
  }
  if (s.peek_punct("=") && !s.peek_punct("==")) {
    s.bump();
    KELP_CHECK(parse_assign(s, Ctx{}));
    // An `else` block is accepted only after an initialiser, as in `let Some(x) = y else { return
    // };`.
    if (s.eat_keyword("else")) {
      KELP_CHECK(parse_block(s));
    }
  }
  // Unlike a trailing expression, a `let` needs its `;` even at the end of the block.
  KELP_CHECK(s.expect_punct(";"));
  return ok_status();
}

}  // namespace expr_detail

// Returns the number of items, `let` statements and expressions. A lone `;` is skipped and not
// counted.
Result<std::uint32_t> parse_block_statements(ParseStream& s) {
  KELP_CHECK(parse_inner_attributes(s));
  std::uint32_t count = 0;
  while (!s.is_empty()) {
    if (s.eat_punct(";")) continue;
    // This test must precede the attribute parsing below, because parse_item has to find an item's
    // attributes still in the stream.
    if (expr_detail::peek_item_start(s)) {
      KELP_CHECK(parse_item(s));
      ++count;
      continue;
    }
    // Attributes on a `let` or an expression are checked for syntax and then dropped.
    KELP_CHECK(parse_outer_attributes(s));
    if (s.peek_keyword("let")) {
      KELP_CHECK(expr_detail::parse_let(s));
      ++count;
      continue;
    }
    bool block_like = false;
    KELP_TRY(e, expr_detail::parse_stmt_expr(s, &block_like));
    ++count;
    // The `;` is tried first so that one after a block-like expression is consumed with it. The
    // last expression needs none.
    if (s.eat_punct(";") || s.is_empty() || block_like) continue;
    // A macro invocation with braces stands as a statement of its own.
    if (e.kind == ExprKind::Macro && (e.range.end - 1)->kind == TokenKind::GroupEnd &&
        (e.range.end - 1)->delimiter == Delimiter::Brace)
      continue;
    return s.expect_punct(";").error();
  }
  return count;
}

Result<Block> parse_block(ParseStream& s) {
  DepthGuard guard;
  // Blocks nested directly in one another do not pass through parse_unary, so the depth is counted
  // here as well.
  if (guard.too_deep()) return guard.error(s);
  const Token* begin = s.pos();
  KELP_TRY(g, s.parse_group(Delimiter::Brace));
  ParseStream inner = ParseStream::group_content(g);
  KELP_TRY(n, parse_block_statements(inner));
  return Block{g, s.since(begin), n};
}

Result<Expr> parse_expr(ParseStream& s) { return expr_detail::parse_assign(s, expr_detail::Ctx{}); }
// Leaves a brace that follows a path to the caller, so `x { }` yields the path `x`.
Result<Expr> parse_expr_no_struct(ParseStream& s) { return expr_detail::parse_assign(s, expr_detail::Ctx{false}); }

Result<ExprArray> parse_expr_array(ParseStream& s) {
  ExprArray a;
  const Token* begin = s.pos();
  KELP_TRY(g, s.parse_group(Delimiter::Bracket));
  a.group = g;
  ParseStream inner = ParseStream::group_content(g);
  KELP_CHECK(parse_comma_separated(inner, [&](ParseStream& elems) -> Status {
    KELP_TRY(e, parse_expr(elems));
    // The elements are kept here, whereas an array met inside parse_atom leaves just its kind and
    // range.
    a.elems.push_back(e);
    return ok_status();
  }));
  a.range = s.since(begin);
  return a;
}

// Returns the single literal, `true` or `false` that makes up `e`, or null. Invisible groups
// around it are peeled off one layer per turn, at most 1024 of them.
const Token* literal_through_groups(const Expr& e) {
  TokenRange r = e.range;
  for (int guard = 0; guard < 1024; ++guard) {
    if (r.end - r.begin < 1) return nullptr;
    const Token* t = r.begin;
    if (t->kind == TokenKind::Group && t->delimiter == Delimiter::None &&
        static_cast<std::size_t>(r.end - r.begin) == t->skip) {
      // Drops the opening and end tokens: a group with skip 3 leaves a range of one token, and one
      // with skip 2 leaves an empty range, which gives null on the next turn.
      r = TokenRange{t + 1, t + t->skip - 1};
      continue;
    }
    // More than one token means an operator or a larger expression, so `-1` gives null.
    if (r.end - r.begin != 1) return nullptr;
    if (t->kind == TokenKind::Literal || t->is_ident("true") || t->is_ident("false")) return t;
    return nullptr;
  }
  return nullptr;
}

}  // namespace kelp::syntax
