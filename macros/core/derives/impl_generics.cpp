// derives/impl_generics.cpp - where-predicates built from tokens the derive already holds.
#include "derives/impl_generics.h"

#include "derives/tokens.h"

namespace kelp {

// Extends a copy of the input's generics and prints a wrapper's impl from it. push_predicate
// stores the tokens in `owned_` and gives the generics only pointers into them, so those streams
// must stay unchanged as long as the generics are used. emit_transparent_impl adds the parameters,
// then the field's predicate, then fills the template.
void ImplGenerics::push_predicate(TokenSpan bounded, TokenSpan bounds) {
  TokenStream& tokens = owned_.emplace_back();
  tokens.reserve(bounded.size() + 1 + bounds.size());
  tokens.append(bounded.begin(), bounded.end());
  tokens.push_punct(':', Spacing::Alone);
  tokens.append(bounds.begin(), bounds.end());
  // Pointers are taken only after the last append, which could otherwise move the buffer. With 4
  // bounded and 6 bound tokens, the colon is at index 4 and the bounds span 5 to 11, end
  // exclusive.
  const Token* begin = tokens.tokens().data();
  const Token* colon = begin + bounded.size();
  const Token* end = begin + tokens.size();
  syntax::WherePredicate predicate;
  predicate.kind = syntax::WherePredicateKind::Type;
  predicate.bounded = syntax::TokenRange{begin, colon};
  predicate.bounds = syntax::TokenRange{colon + 1, end};
  predicate.range = syntax::TokenRange{begin, end};
  generics_.push_predicate(predicate);
}

std::size_t ImplGenerics::printed_size() const {
  std::size_t n = 4;  // `<`, `>`, `where` and an inserted comma
  // The extra 1 leaves room for a comma after each item.
  for (const auto& param : generics_.params) n += static_cast<std::size_t>(param.value.range.end - param.value.range.begin) + 1;
  for (const auto& predicate : generics_.predicates)
    n += static_cast<std::size_t>(predicate.value.range.end - predicate.value.range.begin) + 1;
  return n;
}

Status emit_transparent_impl(const DeriveContext& cx, std::initializer_list<const Template*> front_params,
                             const Template& bound, const Template& impl, TokenStream& out) {
  const syntax::DeriveInput& input = *cx.input;
  const TokenSpan field_ty = span_of(cx.children.front().field->ty.range);
  ImplGenerics generics(input.generics);
  for (const Template* param : front_params) KELP_CHECK(generics.insert_param_front((*param)(cx.names)));
  generics.push_predicate(field_ty, bound(cx.names).tokens());
  // `ty_generics` comes from the untouched input, since the added parameters belong to the impl
  // and not to the type: `impl<'r, DB, T> ... for W<T>`.
  impl.emit(out, cx.names,
            {{"lints", impl_lint_attributes(cx)},
             {"impl_generics", generics.impl_generics()},
             {"ident", *input.ident},
             {"ty_generics", input.generics.type_generics()},
             {"where_clause", generics.where_clause()},
             {"field_ty", field_ty}});
  return ok_status();
}

}  // namespace kelp
