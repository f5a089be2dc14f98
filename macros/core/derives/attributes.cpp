// derives/attributes.cpp - reading `#[kelp(...)]` / `#[repr(...)]` and the shape checks.
#include "derives/attributes.h"

#include "syntax/attribute.h"
#include "syntax/literals.h"

namespace kelp {
namespace {

using syntax::Attribute;
using syntax::error_spanning;
using syntax::NestedMeta;

constexpr const char* kDuplicate = "duplicate attribute";

Status set_flag(bool& flag, const Attribute& attr) {
  if (flag) return error_spanning(attr.range, kDuplicate);
  flag = true;
  return ok_status();
}

Status read_container_key(NestedMeta& meta, const Attribute& attr, KelpContainerAttributes& out) {
  if (meta.path_is("transparent")) return set_flag(out.transparent, attr);
  if (meta.path_is("no_pg_array")) return set_flag(out.no_pg_array, attr);
  if (meta.path_is("default")) return set_flag(out.default_, attr);
  if (meta.path_is("rename_all")) {
    KELP_TRY(lit, meta.value_string());
    std::optional<RenameConvention> convention = parse_rename_convention(lit.value);
    if (!convention) return Error::at(lit.span, "unexpected value for rename_all");
    if (out.rename_all) return Error::at(lit.span, kDuplicate);
    out.rename_all = *convention;
    return ok_status();
  }
  if (meta.path_is("type_name")) {
    KELP_TRY(lit, meta.value_string());
    if (out.type_name) return Error::at(lit.span, kDuplicate);
    out.type_name = TypeName{std::move(lit.value), lit.span};
    return ok_status();
  }
  return error_spanning(meta.path().range, "unexpected attribute");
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

Status read_child_key(NestedMeta& meta, KelpChildAttributes& out) {
  if (meta.path_is("rename")) {
    KELP_TRY(lit, meta.value_string());
    if (out.rename) return Error::at(lit.span, kDuplicate);
    out.rename = std::move(lit.value);
    return ok_status();
  }
  if (meta.path_is("try_from")) {
    KELP_TRY(lit, meta.value_string());
    if (out.try_from) return Error::at(lit.span, kDuplicate);
    KELP_TRY(ty, syntax::parse_lit_str_as_type(lit));
    out.try_from = std::move(ty);
    return ok_status();
  }
  if (meta.path_is("default")) {
    out.default_ = true;
    return ok_status();
  }
  if (meta.path_is("flatten")) {
    out.flatten = true;
    return ok_status();
  }
  if (meta.path_is("skip")) {
    out.skip = true;
    return ok_status();
  }
  if (meta.path_is("json")) {
    if (!meta.peek_parenthesized()) {
      out.json = JsonMode::Plain;
      return ok_status();
    }
    KELP_TRY(content, meta.parse_parenthesized());
    KELP_TRY(mode, content.parse_ident());
    if (!mode->is_ident("nullable"))
      return Error::at(kCallSite, "Unrecognized `json` attribute. Valid values are `json` or `json(nullable)`");
    KELP_CHECK(content.finish());
    out.json = JsonMode::Nullable;
    return ok_status();
  }
  return ok_status();  // other keys standing alone are accepted
}

}  // namespace

Result<KelpContainerAttributes> parse_container_attributes(const std::vector<syntax::Attribute>& attributes) {
  KelpContainerAttributes out;
  for (const Attribute& attr : attributes) {
    if (attr.path_is("kelp")) {
      KELP_CHECK(syntax::parse_nested_meta(attr, [&](NestedMeta& meta) { return read_container_key(meta, attr, out); }));
    } else if (attr.path_is("repr")) {
      KELP_CHECK(read_repr(attr, out));
    }
  }
  return out;
}

Result<KelpChildAttributes> parse_child_attributes(const std::vector<syntax::Attribute>& attributes) {
  KelpChildAttributes out;
  for (const Attribute& attr : attributes) {
    if (!attr.path_is("kelp")) continue;
    KELP_CHECK(syntax::parse_nested_meta(attr, [&](NestedMeta& meta) { return read_child_key(meta, out); }));
    if (out.json && out.flatten)
      return error_spanning(attr.range, "Cannot use `json` and `flatten` together on the same field");
  }
  return out;
}

Result<KelpContainerAttributes> check_transparent_attributes(const syntax::DeriveInput& input,
                                                             const syntax::Field& field) {
  KELP_TRY(attrs, parse_container_attributes(input.attrs));
  if (attrs.rename_all) return error_spanning(field.range, "unexpected #[kelp(rename_all = ..)]");
  KELP_TRY(child, parse_child_attributes(field.attrs));
  if (child.rename) return error_spanning(field.range, "unexpected #[kelp(rename = ..)]");
  return attrs;
}

Result<KelpContainerAttributes> check_enum_attributes(const syntax::DeriveInput& input) {
  KELP_TRY(attrs, parse_container_attributes(input.attrs));
  if (attrs.transparent) return error_spanning(input.range, "unexpected #[kelp(transparent)]");
  return attrs;
}

Result<KelpContainerAttributes> check_weak_enum_attributes(const syntax::DeriveInput& input,
                                                           const std::vector<syntax::Variant>& variants) {
  KELP_TRY(attrs, check_enum_attributes(input));
  if (!attrs.repr) return error_spanning(input.range, "expected #[repr(..)]");
  if (attrs.rename_all) return error_spanning(input.range, "unexpected #[kelp(rename_all = ..)]");
  for (const syntax::Variant& variant : variants) {
    KELP_TRY(child, parse_child_attributes(variant.attrs));
    if (child.rename) return error_spanning(variant.range, "unexpected #[kelp(rename = ..)]");
  }
  return attrs;
}

Result<KelpContainerAttributes> check_strong_enum_attributes(const syntax::DeriveInput& input) {
  KELP_TRY(attrs, check_enum_attributes(input));
  if (attrs.repr) return error_spanning(input.range, "unexpected #[repr(..)]");
  return attrs;
}

Result<KelpContainerAttributes> check_struct_attributes(const syntax::DeriveInput& input,
                                                        const std::vector<syntax::Field>& fields) {
  KELP_TRY(attrs, parse_container_attributes(input.attrs));
  if (attrs.transparent) return error_spanning(input.range, "unexpected #[kelp(transparent)]");
  if (attrs.rename_all) return error_spanning(input.range, "unexpected #[kelp(rename_all = ..)]");
  if (attrs.repr) return error_spanning(input.range, "unexpected #[repr(..)]");
  for (const syntax::Field& field : fields) {
    KELP_TRY(child, parse_child_attributes(field.attrs));
    if (child.rename) return error_spanning(field.range, "unexpected #[kelp(rename = ..)]");
  }
  return attrs;
}

}  // namespace kelp
