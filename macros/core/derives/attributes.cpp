// derives/attributes.cpp - reading `#[kelp(...)]` / `#[repr(...)]` and the shape checks.
#include "derives/attributes.h"

#include "base/optional.h"
#include "derives/key_table.h"
#include "syntax/attribute.h"
#include "syntax/literals.h"

namespace kelp {
namespace derive_attributes_detail {

using syntax::Attribute;
using syntax::error_spanning;
using syntax::NestedMeta;

constexpr const char* kDuplicate = "duplicate attribute";

// What the readers of one `#[kelp(...)]` write into: the item's record or one child's.
struct KeyTarget {
  const Attribute& attr;
  KelpContainerAttributes* container;
  KelpChildAttributes* child;
};

enum : std::uint8_t { kOnContainer = 1, kOnChild = 2 };

Status set_once(bool& flag, const Attribute& attr) {
  if (flag) return error_spanning(attr.range, kDuplicate);
  flag = true;
  return ok_status();
}

Status set(bool& flag) {
  flag = true;
  return ok_status();
}

Status read_rename_all(NestedMeta& meta, KeyTarget& t) {
  KELP_TRY(lit, meta.value_string());
  Optional<RenameConvention> convention = parse_rename_convention(lit.value);
  if (!convention) return Error::at(lit.span, "unexpected value for rename_all");
  if (t.container->rename_all) return Error::at(lit.span, kDuplicate);
  t.container->rename_all = *convention;
  return ok_status();
}

Status read_type_name(NestedMeta& meta, KeyTarget& t) {
  KELP_TRY(lit, meta.value_string());
  if (t.container->type_name) return Error::at(lit.span, kDuplicate);
  t.container->type_name = TypeName{std::move(lit.value), lit.span};
  return ok_status();
}

Status read_rename(NestedMeta& meta, KeyTarget& t) {
  KELP_TRY(lit, meta.value_string());
  if (t.child->rename) return Error::at(lit.span, kDuplicate);
  t.child->rename = std::move(lit.value);
  return ok_status();
}

Status read_try_from(NestedMeta& meta, KeyTarget& t) {
  KELP_TRY(lit, meta.value_string());
  if (t.child->try_from) return Error::at(lit.span, kDuplicate);
  KELP_TRY(ty, syntax::parse_lit_str_as_type(lit));
  t.child->try_from = std::move(ty);
  return ok_status();
}

// `json` or `json(nullable)`; the last occurrence wins.
Status read_json(NestedMeta& meta, KeyTarget& t) {
  if (!meta.peek_parenthesized()) {
    t.child->json = JsonMode::Plain;
    return ok_status();
  }
  KELP_TRY(content, meta.parse_parenthesized());
  KELP_TRY(mode, content.parse_ident());
  if (!mode->is_ident("nullable"))
    return Error::at(kCallSite, "Unrecognized `json` attribute. Valid values are `json` or `json(nullable)`");
  KELP_CHECK(content.finish());
  t.child->json = JsonMode::Nullable;
  return ok_status();
}

// The keys of `#[kelp(...)]`. On the item an unknown key is an error; on a field or variant
// one standing alone is accepted.
constexpr KeyRule<KeyTarget> kKelpKeys[] = {
    {"transparent", kOnContainer, [](NestedMeta&, KeyTarget& t) { return set_once(t.container->transparent, t.attr); }},
    {"no_pg_array", kOnContainer, [](NestedMeta&, KeyTarget& t) { return set_once(t.container->no_pg_array, t.attr); }},
    {"default", kOnContainer, [](NestedMeta&, KeyTarget& t) { return set_once(t.container->default_, t.attr); }},
    {"rename_all", kOnContainer, read_rename_all},
    {"type_name", kOnContainer, read_type_name},
    {"rename", kOnChild, read_rename},
    {"try_from", kOnChild, read_try_from},
    {"default", kOnChild, [](NestedMeta&, KeyTarget& t) { return set(t.child->default_); }},
    {"flatten", kOnChild, [](NestedMeta&, KeyTarget& t) { return set(t.child->flatten); }},
    {"skip", kOnChild, [](NestedMeta&, KeyTarget& t) { return set(t.child->skip); }},
    {"json", kOnChild, read_json},
};

Status read_container_key(NestedMeta& meta, KeyTarget& target) {
  const KeyRule<KeyTarget>* rule = find_key_rule(kKelpKeys, meta, kOnContainer);
  if (rule == nullptr) return error_spanning(meta.path().range, "unexpected attribute");
  return rule->read(meta, target);
}

// An unknown key as written: its identifiers joined by `::`.
UnknownChildKey unknown_key(const syntax::Path& path) {
  UnknownChildKey out;
  out.span = path.first_ident->span;
  out.single = path.segments == 1 && path.leading_colon == nullptr && !path.has_arguments && !path.qualified;
  for (const Token* t = path.range.begin; t < path.range.end; ++t) {
    if (t->kind == TokenKind::Ident) {
      if (t->raw) out.key += "r#";
      out.key += t->text;
    } else if (t->is_punct(':')) {
      out.key += ':';
    } else {
      break;  // generic arguments: the key's name is what came before
    }
  }
  return out;
}

Status read_child_key(NestedMeta& meta, KeyTarget& target) {
  const KeyRule<KeyTarget>* rule = find_key_rule(kKelpKeys, meta, kOnChild);
  if (rule == nullptr) {  // other keys standing alone are accepted, and noted for a warning
    target.child->unknown_keys.push_back(unknown_key(meta.path()));
    return ok_status();
  }
  return rule->read(meta, target);
}

// `#[repr(...)]`: the first item that is a bare path names the representation.
Status read_repr(const Attribute& attr, KelpContainerAttributes& out) {
  KELP_TRY(items, syntax::parse_meta_list(attr));
  for (const syntax::Meta& item : items) {
    if (item.style != syntax::MetaStyle::Path) continue;
    const syntax::Path& path = item.path;
    // `#[repr(a::b)]` or `#[repr(::a)]` has no identifier to store.
    if (path.segments != 1 || path.leading_colon != nullptr)
      return error_spanning(path.range, "expected a single identifier in #[repr(..)]");
    if (out.repr) return error_spanning(syntax::list_content(attr.meta), kDuplicate);
    out.repr = *path.first_ident;
    return ok_status();
  }
  return ok_status();
}

}  // namespace derive_attributes_detail

using derive_attributes_detail::KeyTarget;

Result<KelpContainerAttributes> parse_container_attributes(const Vec<syntax::Attribute>& attributes) {
  KelpContainerAttributes out;
  for (const syntax::Attribute& attr : attributes) {
    if (attr.path_is("kelp")) {
      KeyTarget target{attr, &out, nullptr};
      KELP_CHECK(syntax::parse_nested_meta(
          attr, [&](syntax::NestedMeta& meta) { return derive_attributes_detail::read_container_key(meta, target); }));
    } else if (attr.path_is("repr")) {
      KELP_CHECK(derive_attributes_detail::read_repr(attr, out));
    }
  }
  return out;
}

Result<KelpChildAttributes> parse_child_attributes(const Vec<syntax::Attribute>& attributes) {
  KelpChildAttributes out;
  for (const syntax::Attribute& attr : attributes) {
    if (!attr.path_is("kelp")) continue;
    KeyTarget target{attr, nullptr, &out};
    KELP_CHECK(syntax::parse_nested_meta(
        attr, [&](syntax::NestedMeta& meta) { return derive_attributes_detail::read_child_key(meta, target); }));
    if (out.json && out.flatten)
      return syntax::error_spanning(attr.range, "Cannot use `json` and `flatten` together on the same field");
  }
  return out;
}

}  // namespace kelp
