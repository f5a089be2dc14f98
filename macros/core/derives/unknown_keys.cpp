// derives/unknown_keys.cpp - warnings for the ignored keys of fields and variants.
#include "derives/unknown_keys.h"

#include "derives/templates.h"
#include "quote/quote.h"

namespace kelp {
namespace derive_unknown_keys_detail {

// The keys a field or variant may carry, and those of the item itself.
constexpr std::string_view kFieldKeys[] = {"rename", "default", "flatten", "try_from", "skip", "json"};
constexpr std::string_view kItemKeys[] = {"transparent", "rename_all", "type_name", "no_pg_array"};

// Keys longer than this are not compared: no known key is near them.
constexpr std::size_t kMaxCompared = 32;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The optimal string alignment distance of ASCII-case-folded `a` and `b` (both at most
// kMaxCompared bytes): insertions, deletions, substitutions and swaps of neighbours.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::size_t rows[3][kMaxCompared + 1];  // the two rows before the current one, and it
  std::size_t* before = rows[0];
  std::size_t* previous = rows[1];
  std::size_t* current = rows[2];
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      std::size_t best = previous[j - 1] + (same ? 0 : 1);
      if (previous[j] + 1 < best) best = previous[j] + 1;
      if (current[j - 1] + 1 < best) best = current[j - 1] + 1;
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]) &&
          before[j - 2] + 1 < best)
        best = before[j - 2] + 1;
      current[j] = best;
    }
    std::size_t* oldest = before;
    before = previous;
    previous = current;
    current = oldest;
  }
  return previous[b.size()];
}

bool is_item_key(std::string_view key) {
  for (std::string_view known : kItemKeys)
    if (key == known) return true;
  return false;
}

}  // namespace derive_unknown_keys_detail

std::string_view nearest_field_key(std::string_view key) {
  using namespace derive_unknown_keys_detail;
  if (key.empty() || key.size() > kMaxCompared) return {};
  // As rustc suggests names: within a third of the key's length, and at least one edit.
  const std::size_t limit = key.size() / 3 > 1 ? key.size() / 3 : 1;
  std::string_view best;
  std::size_t best_distance = limit + 1;
  for (std::string_view known : kFieldKeys) {
    const std::size_t d = edit_distance(key, known);
    if (d < best_distance) {
      best = known;
      best_distance = d;
    }
  }
  return best;
}

std::string unknown_key_note(const UnknownChildKey& key, bool on_variant) {
  std::string note = on_variant ? "unknown variant key `" : "unknown field key `";
  note += key.key;
  note += "` is ignored";
  if (!key.single) return note;
  if (derive_unknown_keys_detail::is_item_key(key.key)) {
    note += "; `" + key.key + "` is a key of the struct or enum, not of its ";
    note += on_variant ? "variants" : "fields";
    return note;
  }
  std::string_view near = nearest_field_key(key.key);
  if (!near.empty()) {
    note += "; did you mean `";
    note += near;
    note += "`?";
  }
  return note;
}

void emit_unknown_key_warnings(const DeriveContext& cx, TokenStream& out) {
  static const Template warning(derive_template("unknown_keys.warning"));
  TokenStream lints;  // built once, on the first unknown key
  bool lints_built = false;
  for (const ChildRecord& child : cx.children) {
    if (!child.attrs) continue;
    for (const UnknownChildKey& key : child.attrs->unknown_keys) {
      if (!lints_built) {
        // Not `expect`: the warning item would fulfil or miss the item's own expectations.
        for (const syntax::Attribute& attr : cx.input->attrs)
          if (attr.path_is("allow") || attr.path_is("warn") || attr.path_is("deny") || attr.path_is("forbid"))
            lints.append(attr.range.begin, attr.range.end);
        lints_built = true;
      }
      warning.emit(out, {{"lints", lints},
                         QuoteArg::string("note", unknown_key_note(key, child.variant != nullptr)),
                         QuoteArg::ident("key", "unknown_kelp_key", key.span)});
    }
  }
}

}  // namespace kelp
