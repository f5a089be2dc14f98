// syntax/item_fn.h - a function item: attributes, visibility, signature and body block.
#ifndef KELP_SYNTAX_ITEM_FN_H
#define KELP_SYNTAX_ITEM_FN_H

#include "base/optional.h"
#include "base/vec.h"
#include "syntax/attribute.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/pattern.h"
#include "syntax/types.h"
#include "syntax/visibility.h"

namespace kelp::syntax {

enum class FnArgKind : std::uint8_t { Receiver, Typed, Variadic };

// One parameter: `self` in any of its forms, `pattern: Type`, or `...`.
struct FnArg {
  FnArgKind kind = FnArgKind::Typed;
  TokenRange attrs;
  Optional<Pat> pat;     // Typed
  Optional<Type> ty;     // Typed, and a receiver written `self: Type`
  TokenRange range;           // attributes through type, comma excluded
  const Token* comma = nullptr;
};

struct Signature {
  const Token* constness = nullptr;
  const Token* asyncness = nullptr;
  const Token* unsafety = nullptr;
  const Token* abi = nullptr;       // `extern`
  const Token* abi_name = nullptr;  // the string literal after `extern`, if any
  const Token* fn_token = nullptr;
  const Token* ident = nullptr;
  Generics generics;                // with the where clause
  const Token* paren = nullptr;     // the parameter group
  Vec<FnArg> inputs;
  TokenRange output;                // `-> Type`; empty when absent
  Optional<Type> return_type;
  TokenRange range;

  // The parameters as written, commas included (inside the parentheses).
  [[nodiscard]] TokenRange params() const {
    return paren && paren->skip >= 2 ? TokenRange{paren + 1, paren + paren->skip - 1} : TokenRange{};
  }
};

struct ItemFn {
  Vec<Attribute> attrs;
  Visibility vis;
  Signature sig;
  Optional<Block> block;  // always present for parse_item_fn(const TokenStream&)
  const Token* semi = nullptr; // a body-less declaration's `;`
  TokenRange range;
};

// The whole of `ts` as one function item with a body; "unexpected token" at a leftover.
Result<ItemFn> parse_item_fn(const TokenStream& ts);
// One function item with a body at `s` (also an impl's associated function).
Result<ItemFn> parse_item_fn(ParseStream& s);
// A trait's associated function: the body may be `;`, and parameters may be a bare type
// (2015-edition trait methods).
Result<ItemFn> parse_trait_item_fn(ParseStream& s);
// A function of an `extern { ... }` block: the body may be `;`.
Result<ItemFn> parse_foreign_item_fn(ParseStream& s);

}  // namespace kelp::syntax

#endif
