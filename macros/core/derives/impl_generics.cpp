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

Status emit_transparent_impl(const syntax::DeriveInput& input, const syntax::Field& field,
                             std::initializer_list<const Template*> front_params, const Template& bound,
                             const Template& impl, std::size_t impl_tokens, TokenStream& out) {
  TokenStream field_ty = field.ty.range.to_stream();
  TokenStream ty_generics = input.generics.type_generics();
  ImplGenerics generics(input.generics);
  for (const Template* param : front_params) KELP_CHECK(generics.insert_param_front((*param)()));
  generics.push_predicate(field_ty, bound());
  out.reserve(out.size() + impl_tokens + 4 * field_ty.size());
  impl.emit(out, {{"impl_generics", generics.impl_generics()},
                  QuoteArg("ident", input.ident, input.ident + 1),
                  {"ty_generics", ty_generics},
                  {"where_clause", generics.where_clause()},
                  {"field_ty", field_ty}});
  return ok_status();
}

}  // namespace kelp
