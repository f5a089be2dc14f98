// derives/impl_generics.h - a derive's working copy of the input's generics: the parameters and
// where-predicates it adds, whose tokens it owns, and the three printed forms.
#ifndef KELP_DERIVES_IMPL_GENERICS_H
#define KELP_DERIVES_IMPL_GENERICS_H

#include <initializer_list>

#include "base/result.h"
#include "base/vec.h"
#include "derives/context.h"
#include "quote/quote.h"
#include "syntax/generics.h"
#include "tokens/token.h"

namespace kelp {

class ImplGenerics {
 public:
  explicit ImplGenerics(const syntax::Generics& input) : generics_(input) {}
  ImplGenerics(const ImplGenerics&) = delete;
  ImplGenerics& operator=(const ImplGenerics&) = delete;

  // Inserts one generic parameter (`'q`, `DB: ::kelp::Database`) at the front of the list.
  Status insert_param_front(TokenStream param) { return generics_.insert_param_front(std::move(param)); }
  // Gives the generics an empty where clause when they have none.
  void make_where_clause() { generics_.make_where_clause(); }
  // Appends the where-predicate `bounded: bounds` (copied), giving the previous one a comma if needed.
  void push_predicate(TokenSpan bounded, TokenSpan bounds);

  void print_where_clause(TokenStream& out) const { generics_.print_where_clause(out); }
  // The tokens the impl generics and the where clause print, together (at most).
  [[nodiscard]] std::size_t printed_size() const;
  [[nodiscard]] TokenStream impl_generics() const { return generics_.impl_generics(); }
  [[nodiscard]] TokenStream where_clause() const { return generics_.where_clause(); }

 private:
  syntax::Generics generics_;
  // Tokens of the pushed predicates, which point into them: moving a stream keeps its buffer.
  Vec<TokenStream> owned_;
};

// The impl of a transparent wrapper: `impl` filled with #lints, #impl_generics, #ident, #ty_generics,
// #where_clause and #field_ty, the generics being a copy of the input's with each of
// `front_params` inserted at the front in turn and the predicate `field_ty: bound` pushed.
Status emit_transparent_impl(const DeriveContext& cx, std::initializer_list<const Template*> front_params,
                             const Template& bound, const Template& impl, TokenStream& out);

}  // namespace kelp

#endif
