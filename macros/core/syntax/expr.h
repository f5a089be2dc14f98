// syntax/expr.h - Rust's expression grammar with its precedence, blocks and statements.
#ifndef KELP_SYNTAX_EXPR_H
#define KELP_SYNTAX_EXPR_H

#include <cstdint>

#include "base/vec.h"
#include "syntax/cursor.h"

namespace kelp::syntax {

enum class ExprKind : std::uint8_t {
  Lit, Path, Macro, Call, MethodCall, Field, Index, Try, Await, Cast, Unary, Reference, Binary,
  Assign, Range, Closure, Block, If, Match, Loop, While, ForLoop, Break, Continue, Return, Yield,
  Struct, Array, Repeat, Tuple, Paren, Let, Infer, Group, Const, Unsafe, Async, TryBlock
};

// An expression node: its kind and its tokens.
struct Expr {
  ExprKind kind = ExprKind::Lit;
  TokenRange range;
};

// One expression, struct literals allowed.
Result<Expr> parse_expr(ParseStream& s);
// One expression where a block must follow (`if`, `while`, `match`, `for ... in`): a struct
// literal `S { .. }` is not taken at the top of it.
Result<Expr> parse_expr_no_struct(ParseStream& s);

// An array expression `[a, b, c]` (trailing comma allowed) with its elements.
struct ExprArray {
  TokenRange range;
  const Token* group = nullptr;
  Vec<Expr> elems;
};
Result<ExprArray> parse_expr_array(ParseStream& s);

// The literal an expression stands for, looking through invisible groups only (as forwarded by
// another macro); nullptr when it is no literal. `true`/`false` count as literals.
const Token* literal_through_groups(const Expr& e);

// A block `{ stmts }`: its brace group and the number of statements.
struct Block {
  const Token* group = nullptr;
  TokenRange range;
  std::uint32_t stmts = 0;
};
Result<Block> parse_block(ParseStream& s);
// Parses the statements of a block's inside (inner attributes first) up to its end.
Result<std::uint32_t> parse_block_statements(ParseStream& s);

}  // namespace kelp::syntax

#endif
