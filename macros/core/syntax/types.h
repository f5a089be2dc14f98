// syntax/types.h - paths, types, trait bounds and generic arguments of Rust's type grammar.
#ifndef KELP_SYNTAX_TYPES_H
#define KELP_SYNTAX_TYPES_H

#include <cstdint>
#include <string_view>

#include "syntax/cursor.h"

namespace kelp::syntax {

// How generic arguments are written in a path: `Vec<T>` (Type), `f::<T>` (Expr), none (Mod).
enum class PathStyle : std::uint8_t { Type, Expr, Mod };

// A path such as `::std::vec::Vec<T>`; `<T as Trait>::X` is a qualified path (`qualified`).
struct Path {
  TokenRange range;
  const Token* leading_colon = nullptr;  // first `:` of a leading `::`
  const Token* first_ident = nullptr;
  const Token* last_ident = nullptr;
  std::uint32_t segments = 0;
  bool has_arguments = false;  // any segment carries generic or parenthesised arguments
  bool qualified = false;

  // True when the path is the single identifier `name`: no `::`, no arguments, not raw.
  [[nodiscard]] bool is_ident(std::string_view name) const {
    return segments == 1 && !leading_colon && !has_arguments && !qualified && first_ident->is_ident(name);
  }
};

enum class TypeKind : std::uint8_t {
  Path, Reference, Ptr, Slice, Array, Tuple, Paren, BareFn, ImplTrait, TraitObject, Never, Infer,
  Macro, Group
};

// A type node: its kind and its tokens.
struct Type {
  TypeKind kind = TypeKind::Path;
  TokenRange range;
};

// One type; `impl A + B`, `dyn A + B` and bare trait objects may use `+`.
Result<Type> parse_type(ParseStream& s);
// One type where `+` may not follow (after `&`, `*const`, `as`, `->` of a fn pointer).
Result<Type> parse_type_no_bounds(ParseStream& s);
// A path in the given style, qualified paths (`<T as Tr>::x`) included unless Mod style.
Result<Path> parse_path(ParseStream& s, PathStyle style);
// True when the next tokens can begin a path: an identifier, `self`, `Self`, `super`, `crate`,
// `::` or (unless Mod style) `<`.
bool peek_path_start(const ParseStream& s);
// Bounds such as `?Sized + Clone + 'a + for<'b> Fn(&'b u8)`; a trailing `+` is accepted.
// Returns the tokens of the bounds.
Result<TokenRange> parse_bounds(ParseStream& s);
// One bound, where a `+` may not follow (`&dyn Tr`, `&impl Tr`).
Result<TokenRange> parse_single_bound(ParseStream& s);
// `<` generic arguments `>`: types, lifetimes, const arguments, `Item = T`, `Item: Bound`.
Result<TokenRange> parse_angle_arguments(ParseStream& s);
// `for<'a, 'b>`.
Result<TokenRange> parse_bound_lifetimes(ParseStream& s);
// A lifetime `'a` (two tokens); returns its range.
Result<TokenRange> parse_lifetime_range(ParseStream& s);

}  // namespace kelp::syntax

#endif
