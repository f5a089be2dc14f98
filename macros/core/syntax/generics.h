// syntax/generics.h - generic parameters and where clauses: parsing, the editing operations a
// derive applies to its copy, and the three printed forms (impl generics, type generics, where).
#ifndef KELP_SYNTAX_GENERICS_H
#define KELP_SYNTAX_GENERICS_H

#include <cstdint>

#include "base/counted.h"
#include "base/vec.h"
#include "syntax/cursor.h"

namespace kelp::syntax {

enum class GenericParamKind : std::uint8_t { Lifetime, Type, Const };

// One parameter: `#[a] 'a: 'b`, `T: Bound = Default`, `const N: usize = 3`.
struct GenericParam {
  GenericParamKind kind = GenericParamKind::Type;
  TokenRange attrs;          // outer attributes
  TokenRange name;           // `'a`, `T`, or `const N`
  TokenRange ident;          // `'a` for a lifetime, else the identifier
  const Token* colon = nullptr;
  TokenRange bounds;         // lifetime or type bounds; for a const parameter its type
  const Token* eq = nullptr;
  TokenRange default_value;  // type or const default
  TokenRange range;          // the whole parameter, its comma excluded
};

enum class WherePredicateKind : std::uint8_t { Lifetime, Type };

// One where predicate: `'a: 'b + 'c` or `for<'a> T: Bound`.
struct WherePredicate {
  WherePredicateKind kind = WherePredicateKind::Type;
  TokenRange bounded;  // the lifetime or the type (with its `for<...>`)
  TokenRange bounds;
  TokenRange range;
};

// A list element with the comma stored after it (nullptr when none).
template <class T>
struct Punctuated {
  T value;
  const Token* comma = nullptr;
};

// The generics of an item. Tokens are viewed in the parsed buffer or in streams that inserted
// parameters and predicates brought along, which every copy keeps alive.
class Generics {
 public:
  Vec<Punctuated<GenericParam>> params;
  TokenRange range;  // `<...>` as written; empty when absent
  bool has_where_clause = false;
  Vec<Punctuated<WherePredicate>> predicates;
  TokenRange where_range;  // `where ...` as written; empty when absent

  // Parses `tokens` as one generic parameter and inserts it first: without a comma into an
  // empty list, else with a comma after it.
  Status insert_param_front(TokenStream tokens);
  // Gives the generics an empty where clause when they have none.
  void make_where_clause();
  // Parses `tokens` as one where predicate and appends it without a comma, giving the previous
  // last predicate a comma when it has none (the where clause is made first).
  Status push_predicate(TokenStream tokens);
  // The same two edits with an already parsed node (its tokens must outlive this object).
  void insert_front(GenericParam param);
  void push_predicate(WherePredicate predicate);

  // `<lifetimes, types and consts>` with bounds and without defaults; nothing when empty.
  void print_impl_generics(TokenStream& out) const;
  // `<'a, T, N>`; nothing when empty.
  void print_type_generics(TokenStream& out) const;
  // `where p1, p2`; nothing without predicates.
  void print_where_clause(TokenStream& out) const;
  [[nodiscard]] TokenStream impl_generics() const;
  [[nodiscard]] TokenStream type_generics() const;
  [[nodiscard]] TokenStream where_clause() const;

 private:
  // Token buffers that parsed nodes point into, shared by the copies of these generics.
  template <class Node>
  Result<Node> parse_kept(TokenStream tokens, Result<Node> (*parse)(ParseStream&));

  Vec<Counted<TokenStream>> owned_;
};

// Optional `<...>` parameter list (the where clause is read separately).
Result<Generics> parse_generics(ParseStream& s);
// Optional `where` clause into `g`; stops before `{`, `;`, `=` or the end.
Status parse_where_clause(ParseStream& s, Generics& g);
Result<GenericParam> parse_generic_param(ParseStream& s);
Result<WherePredicate> parse_where_predicate(ParseStream& s);

}  // namespace kelp::syntax

#endif
