// derives/impl_generics.cpp - where-predicates built from tokens the derive already holds.
#include "derives/impl_generics.h"

namespace kelp {

void ImplGenerics::push_predicate(const TokenStream& bounded, const TokenStream& bounds) {
  TokenStream& tokens = owned_.emplace_back();
  tokens.reserve(bounded.size() + 1 + bounds.size());
  tokens.append(bounded);
  tokens.push_punct(':', Spacing::Alone);
  tokens.append(bounds);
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

}  // namespace kelp
