// derives/context.cpp - building a derive's context once, and the shape checks over it.
#include "derives/context.h"

#include <string>

#include "base/arena.h"
#include "base/sort.h"
#include "derives/templates.h"
#include "unicode/unicode_case.h"
#include "unicode/utf8.h"

namespace kelp {
namespace derive_context_detail {

using syntax::error_spanning;

// The identifier and lifetime names written in the item outside its attributes (where a name
// the derive inserts would clash), and in the types its `try_from` settings name; only those
// that begin like a fixed name (`DB`, `DB1`) are kept, the only ones that can matter.
struct ItemNames {
  std::initializer_list<std::string_view> fixed_lifetimes, fixed_idents;
  Vec<std::string_view> idents, lifetimes;
  bool first_chars[256] = {};  // the first characters of the fixed names: a quick filter

  void start() {
    for (auto list : {fixed_lifetimes, fixed_idents})
      for (std::string_view f : list) first_chars[static_cast<unsigned char>(f[0])] = true;
  }
  static bool begins_like(std::string_view text, std::initializer_list<std::string_view> fixed) {
    for (std::string_view f : fixed)
      if (text.size() >= f.size() && text.compare(0, f.size(), f) == 0) return true;
    return false;
  }
  void add(const Token* begin, const Token* end) {
    for (const Token* t = begin; t < end; ++t) {
      if (t->kind == TokenKind::Punct && t->text.data()[0] == '#' && t + 1 < end &&
          t[1].kind == TokenKind::Group && t[1].delimiter == Delimiter::Bracket) {
        t += t[1].skip;  // an attribute: skip `#` and its group
        continue;
      }
      if (t->kind != TokenKind::Ident || !first_chars[static_cast<unsigned char>(t->text.data()[0])]) continue;
      if (t > begin && t[-1].kind == TokenKind::Punct && t[-1].text.data()[0] == '\'') {
        if (begins_like(t->text, fixed_lifetimes)) lifetimes.push_back(t->text);
      } else if (begins_like(t->text, fixed_idents)) {
        idents.push_back(t->text);
      }
    }
  }
  void finish() {
    for (auto* v : {&idents, &lifetimes}) {
      sort_unique(*v);
    }
  }
  [[nodiscard]] static bool has(const Vec<std::string_view>& names, std::string_view name) {
    return sorted_contains(names, name);
  }
  // `name` followed by the first number that makes it unused (`DB1`, `__row2`).
  [[nodiscard]] static std::string_view fresh(const Vec<std::string_view>& names, std::string_view name) {
    for (unsigned n = 1;; ++n) {
      std::string candidate = std::string(name) + std::to_string(n);
      if (!has(names, candidate)) return keep_text(std::move(candidate));
    }
  }
};

bool has_lifetime_param(const syntax::Generics& generics) {
  for (const auto& item : generics.params)
    if (item.value.kind == syntax::GenericParamKind::Lifetime) return true;
  return false;
}

bool is_deprecated(const Vec<syntax::Attribute>& attrs) {
  for (const syntax::Attribute& a : attrs)
    if (a.path_is("deprecated")) return true;
  return false;
}

// For a derive that does not read the attributes of fields (a tuple struct's FromRow).
Result<KelpChildAttributes> attributes_not_read(const Vec<syntax::Attribute>&) { return KelpChildAttributes{}; }

// One record per variant or field with its attributes as `read` gives them; notes
// `#[deprecated]` on them.
void add_children(const syntax::DeriveInput& input, DeriveContext& cx,
                  Result<KelpChildAttributes> (*read)(const Vec<syntax::Attribute>&)) {
  if (input.kind == syntax::DataKind::Enum) {
    cx.children.reserve(input.variants.size());
    for (const syntax::Variant& v : input.variants) {
      cx.children.push_back(ChildRecord{nullptr, &v, read(v.attrs)});
      cx.deprecated = cx.deprecated || is_deprecated(v.attrs);
    }
    return;
  }
  cx.children.reserve(input.fields.fields.size());
  for (const syntax::Field& f : input.fields.fields) {
    cx.children.push_back(ChildRecord{&f, nullptr, read(f.attrs)});
    cx.deprecated = cx.deprecated || is_deprecated(f.attrs);
  }
}

// Gives each fixed name that the item also uses a fresh one.
void rename_clashes(DeriveContext& cx, std::initializer_list<std::string_view> lifetimes,
                    std::initializer_list<std::string_view> idents) {
  ItemNames names{lifetimes, idents, {}, {}};
  names.start();
  names.add(cx.input->range.begin, cx.input->range.end);
  for (const ChildRecord& child : cx.children)
    if (child.attrs.ok() && child.attrs->try_from)
      names.add(child.attrs->try_from->tokens().begin(), child.attrs->try_from->tokens().end());
  names.finish();
  for (std::string_view name : lifetimes)
    if (ItemNames::has(names.lifetimes, name)) cx.names.rename_lifetime(name, ItemNames::fresh(names.lifetimes, name));
  for (std::string_view name : idents)
    if (ItemNames::has(names.idents, name)) cx.names.rename_ident(name, ItemNames::fresh(names.idents, name));
}

// The non_snake_case lint's reading of a name: outer underscores aside, no uppercase letter
// and no two underscores in a row.
bool is_snake_case(std::string_view name) {
  const char* begin = name.data();
  const char* end = begin + name.size();
  while (begin < end && *begin == '_') ++begin;
  while (end > begin && end[-1] == '_') --end;
  bool after_underscore = false;
  for (const char* p = begin; p < end;) {
    char c = *p;
    if (c == '_') {
      if (after_underscore) return false;
      after_underscore = true;
      ++p;
      continue;
    }
    after_underscore = false;
    if (static_cast<unsigned char>(c) < 0x80) {  // ASCII: only A to Z are uppercase
      if (c >= 'A' && c <= 'Z') return false;
      ++p;
      continue;
    }
    std::size_t i = static_cast<std::size_t>(p - name.data());
    if (is_uppercase(decode_utf8(name, i))) return false;
    p = name.data() + i;
  }
  return true;
}

}  // namespace derive_context_detail

using derive_context_detail::error_spanning;

TokenStream impl_lint_attributes(const DeriveContext& cx) {
  static const Template allow(derive_template("context.allow_deprecated"));
  if (!cx.deprecated) return TokenStream{};
  return allow();
}

TokenStream from_row_lint_attributes(const DeriveContext& cx) {
  static const Template allow(derive_template("context.allow_non_snake_case"));
  for (const ChildRecord& child : cx.children)
    if (child.field != nullptr && child.field->ident != nullptr &&
        !derive_context_detail::is_snake_case(child.field->ident->text))
      return allow();
  return TokenStream{};
}

Result<DeriveContext> type_derive_context(const syntax::DeriveInput& input) {
  DeriveContext cx;
  cx.input = &input;
  KELP_TRY(container, parse_container_attributes(input.attrs));
  cx.container = std::move(container);
  switch (input.kind) {
    case syntax::DataKind::Struct:
      switch (input.fields.kind) {
        case syntax::FieldsKind::Unnamed:
          if (input.fields.fields.size() != 1)
            return error_spanning(input.range, "structs with zero or more than one unnamed field are not supported");
          cx.shape = DeriveShape::Transparent;
          break;
        case syntax::FieldsKind::Unit: return error_spanning(input.range, "unit structs are not supported");
        case syntax::FieldsKind::Named: cx.shape = DeriveShape::Struct; break;
      }
      break;
    case syntax::DataKind::Enum:
      cx.shape = cx.container.repr ? DeriveShape::WeakEnum : DeriveShape::StrongEnum;
      break;
    case syntax::DataKind::Union: return error_spanning(input.range, "unions are not supported");
  }
  cx.deprecated = derive_context_detail::is_deprecated(input.attrs);
  derive_context_detail::add_children(input, cx, parse_child_attributes);
  // The fixed names of the Encode, Decode and Type impls (lifetimes without their `'`).
  derive_context_detail::rename_clashes(cx, {"q", "r"}, {"DB", "buf", "value", "val", "ty"});
  return cx;
}

Result<DeriveContext> from_row_context(const syntax::DeriveInput& input) {
  DeriveContext cx;
  cx.input = &input;
  switch (input.kind) {
    case syntax::DataKind::Struct:
      switch (input.fields.kind) {
        case syntax::FieldsKind::Named: cx.shape = DeriveShape::Struct; break;
        case syntax::FieldsKind::Unnamed: cx.shape = DeriveShape::TupleStruct; break;
        case syntax::FieldsKind::Unit: return error_spanning(input.range, "unit structs are not supported");
      }
      break;
    case syntax::DataKind::Enum: return error_spanning(input.range, "enums are not supported");
    case syntax::DataKind::Union: return error_spanning(input.range, "unions are not supported");
  }
  const bool named = cx.shape == DeriveShape::Struct;
  if (named) {
    KELP_TRY(container, parse_container_attributes(input.attrs));
    cx.container = std::move(container);
  }
  cx.deprecated = derive_context_detail::is_deprecated(input.attrs);
  derive_context_detail::add_children(input, cx, named ? parse_child_attributes : derive_context_detail::attributes_not_read);
  // The fixed names of the FromRow impl; `'a` is inserted only when the struct has no lifetime.
  const bool inserts_lifetime = !derive_context_detail::has_lifetime_param(input.generics);
  derive_context_detail::rename_clashes(cx, inserts_lifetime ? std::initializer_list<std::string_view>{"a"}
                                                             : std::initializer_list<std::string_view>{},
                                        {"R", "__row", "__default", "row", "v", "e", "x", "y"});
  return cx;
}

Status check_transparent_attributes(const DeriveContext& cx) {
  const ChildRecord& field = cx.children.front();
  if (cx.container.rename_all) return error_spanning(field.range(), "unexpected #[kelp(rename_all = ..)]");
  if (!field.attrs) return field.attrs.error();
  if (field.attrs->rename) return error_spanning(field.range(), "unexpected #[kelp(rename = ..)]");
  return ok_status();
}

Status check_enum_attributes(const DeriveContext& cx) {
  if (cx.container.transparent) return error_spanning(cx.input->range, "unexpected #[kelp(transparent)]");
  return ok_status();
}

namespace derive_context_detail {

// The first child whose attributes did not read or that carries `rename`.
Status check_no_child_rename(const DeriveContext& cx) {
  for (const ChildRecord& child : cx.children) {
    if (!child.attrs) return child.attrs.error();
    if (child.attrs->rename) return error_spanning(child.range(), "unexpected #[kelp(rename = ..)]");
  }
  return ok_status();
}

}  // namespace derive_context_detail

Status check_weak_enum_attributes(const DeriveContext& cx) {
  KELP_CHECK(check_enum_attributes(cx));
  if (!cx.container.repr) return error_spanning(cx.input->range, "expected #[repr(..)]");
  if (cx.container.rename_all) return error_spanning(cx.input->range, "unexpected #[kelp(rename_all = ..)]");
  return derive_context_detail::check_no_child_rename(cx);
}

Status check_strong_enum_attributes(const DeriveContext& cx) {
  KELP_CHECK(check_enum_attributes(cx));
  if (cx.container.repr) return error_spanning(cx.input->range, "unexpected #[repr(..)]");
  return ok_status();
}

Status check_struct_attributes(const DeriveContext& cx) {
  if (cx.container.transparent) return error_spanning(cx.input->range, "unexpected #[kelp(transparent)]");
  if (cx.container.rename_all) return error_spanning(cx.input->range, "unexpected #[kelp(rename_all = ..)]");
  if (cx.container.repr) return error_spanning(cx.input->range, "unexpected #[repr(..)]");
  return derive_context_detail::check_no_child_rename(cx);
}

Status check_children_read(const DeriveContext& cx) {
  for (const ChildRecord& child : cx.children)
    if (!child.attrs) return child.attrs.error();
  return ok_status();
}

Status check_type_derive_attributes(const DeriveContext& cx) {
  switch (cx.shape) {
    case DeriveShape::Transparent: return check_transparent_attributes(cx);
    case DeriveShape::WeakEnum: return check_weak_enum_attributes(cx);
    case DeriveShape::StrongEnum:
      KELP_CHECK(check_strong_enum_attributes(cx));
      return check_children_read(cx);
    case DeriveShape::Struct: return check_struct_attributes(cx);
    case DeriveShape::TupleStruct: break;
  }
  return ok_status();
}

}  // namespace kelp
