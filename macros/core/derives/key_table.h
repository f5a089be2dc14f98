// derives/key_table.h - a key grammar as a table: each key of a `#[name(...)]` list, the reader
// that consumes what follows it, and the places (item, field, ...) where it is allowed.
#ifndef KELP_DERIVES_KEY_TABLE_H
#define KELP_DERIVES_KEY_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "syntax/attribute.h"

namespace kelp {

template <class Target>
struct KeyRule {
  std::string_view key;
  std::uint8_t places;  // one bit per place where the key is allowed
  Status (*read)(syntax::NestedMeta& meta, Target& target);
};

// The rule of `rules` for the key of `meta` at `place`, or nullptr when none.
template <class Target, std::size_t N>
const KeyRule<Target>* find_key_rule(const KeyRule<Target> (&rules)[N], const syntax::NestedMeta& meta,
                                     std::uint8_t place) {
  for (const KeyRule<Target>& rule : rules)
    if ((rule.places & place) != 0 && meta.path_is(rule.key)) return &rule;
  return nullptr;
}

}  // namespace kelp

#endif
