// derives/encode.cpp - `#[derive(Encode)]`.
#include "derives/encode.h"

#include "derives/context.h"
#include "derives/impl_generics.h"
#include "derives/impls.h"
#include "derives/rename.h"
#include "derives/templates.h"
#include "derives/tokens.h"
#include "derives/unknown_keys.h"
#include "quote/quote.h"

namespace kelp {
namespace derive_encode_detail {

Status encode_transparent(const DeriveContext& cx, TokenStream& out) {
  static const Template lifetime(derive_template("encode.lifetime"));
  static const Template db_param(derive_template("encode.db_param"));
  static const Template bound(derive_template("encode.bound"));
  static const Template impl(derive_template("encode.transparent_impl"));
  return emit_transparent_impl(cx, {&lifetime, &db_param}, bound, impl, out);
}

// The variants' identifiers, one list item each.
QuoteList variant_idents(const DeriveContext& cx) {
  QuoteList variants;
  variants.reserve(cx.children.size(), cx.children.size());
  // The order must stay that of the children: encode_strong_enum builds its strings in the same
  // order, and the template pairs variant and string by position.
  for (const ChildRecord& child : cx.children) variants.push(*child.ident());
  return variants;
}

// What the variant match reads: `self`, or `*self` for an enum without variants, whose match
// has no arms and must name a value of the enum type itself.
TokenStream match_subject(const DeriveContext& cx) {
  static const Template self_ref(derive_template("encode.self_ref"));
  static const Template deref_self(derive_template("encode.deref_self"));
  return cx.children.empty() ? deref_self() : self_ref();
}

// The impl's lint attributes; for an enum without variants the code after its empty match is
// unreachable, which is allowed rather than reported to the user.
TokenStream enum_impl_lints(const DeriveContext& cx) {
  static const Template allow_unreachable(derive_template("encode.allow_unreachable"));
  TokenStream lints = impl_lint_attributes(cx);
  if (cx.children.empty()) allow_unreachable.emit(lints);
  return lints;
}

void encode_weak_enum(const DeriveContext& cx, TokenStream& out) {
  static const Template impl(derive_template("encode.weak_enum_impl"));
  impl.emit(out, cx.names,
            {{"lints", enum_impl_lints(cx)},
             {"ident", *cx.input->ident},
             {"repr", *cx.container.repr},
             {"subject", match_subject(cx)},
             {"variant", variant_idents(cx)}});
}

void encode_strong_enum(const DeriveContext& cx, TokenStream& out) {
  static const Template impl(derive_template("encode.strong_enum_impl"));
  QuoteList strings;
  strings.reserve(cx.children.size(), cx.children.size());
  for (const ChildRecord& child : cx.children) strings.push_string_literal(strong_enum_variant_string(cx, child));
  impl.emit(out, cx.names,
            {{"lints", enum_impl_lints(cx)},
             {"ident", *cx.input->ident},
             {"subject", match_subject(cx)},
             {"variant", variant_idents(cx)},
             {"string", strings}});
}

}  // namespace derive_encode_detail

std::string strong_enum_variant_string(const DeriveContext& cx, const ChildRecord& variant) {
  if (variant.attrs->rename) return *variant.attrs->rename;
  if (!cx.container.rename_all) return identifier_text(*variant.ident());
  return rename_all(identifier_text(*variant.ident()), *cx.container.rename_all);
}

void emit_strong_enum_strings_impl(const Template& impl, const DeriveContext& cx, TokenStream& out) {
  QuoteList strings, variants;
  strings.reserve(cx.children.size(), cx.children.size());
  variants.reserve(cx.children.size(), cx.children.size());
  for (const ChildRecord& child : cx.children) {
    strings.push_string_literal(strong_enum_variant_string(cx, child));
    variants.push(*child.ident());
  }
  const Token& ident = *cx.input->ident;
  impl.emit(out, cx.names,
            {{"lints", impl_lint_attributes(cx)},
             {"ident", ident},
             {"string", strings},
             {"variant", variants},
             QuoteArg::string("enum_name", identifier_text(ident))});
}

// Needs a context that passed check_type_derive_attributes, because the enum generators
// dereference `repr` and the variants' attributes. Struct shapes leave `out` as it was and still
// succeed.
Status emit_encode_impl(const DeriveContext& cx, TokenStream& out) {
  switch (cx.shape) {
    case DeriveShape::Transparent: return derive_encode_detail::encode_transparent(cx, out);
    case DeriveShape::WeakEnum: derive_encode_detail::encode_weak_enum(cx, out); break;
    case DeriveShape::StrongEnum: derive_encode_detail::encode_strong_enum(cx, out); break;
    case DeriveShape::Struct:
    case DeriveShape::TupleStruct: break;
  }
  return ok_status();
}

Result<TokenStream> expand_derive_encode(const syntax::DeriveInput& input) {
  KELP_TRY(cx, type_derive_context(input));
  KELP_CHECK(check_type_derive_attributes(cx));
  TokenStream out;
  KELP_CHECK(emit_encode_impl(cx, out));
  if (cx.shape == DeriveShape::StrongEnum) emit_unknown_key_warnings(cx, out);
  return out;
}

}  // namespace kelp
