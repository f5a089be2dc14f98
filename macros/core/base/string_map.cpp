// base/string_map.cpp - the key table of StringMap: FNV-1a hashes, linear probing.
#include "base/string_map.h"

#include <new>

namespace kelp {
namespace string_map_detail {

std::uint64_t hash_key(std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace string_map_detail

std::size_t StringIndex::slot_for(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto short_hash = static_cast<std::uint32_t>(hash);
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0 || (s.hash == short_hash && keys_[s.entry - 1] == key)) return i;
  }
}

std::size_t StringIndex::find(std::string_view key) const {
  if (slots_.empty()) return kAbsent;
  const Slot& s = slots_[slot_for(key, string_map_detail::hash_key(key))];
  return s.entry == 0 ? kAbsent : s.entry - 1;
}

std::size_t StringIndex::insert(std::string_view key, bool& added) {
  added = false;
  const std::uint64_t hash = string_map_detail::hash_key(key);
  if (!slots_.empty()) {
    const Slot& s = slots_[slot_for(key, hash)];
    if (s.entry != 0) return s.entry - 1;
  }
  // Positions are stored in 32 bits (plus the empty mark): far more keys than any map holds.
  if (keys_.size() >= 0x7FFFFFFFu) throw std::bad_alloc();
  if (2 * (keys_.size() + 1) > slots_.size()) grow();
  keys_.push_back(std::string(key));
  slots_[slot_for(key, hash)] = Slot{static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(hash)};
  added = true;
  return keys_.size() - 1;
}

void StringIndex::grow() {
  Vec<Slot> old = std::move(slots_);
  slots_.resize(old.empty() ? 8 : old.size() * 2);  // every slot empty: {0, 0}
  const std::size_t mask = slots_.size() - 1;
  // Every key is distinct: each goes to the first empty slot from its hash (whose low bits are
  // kept: the table never outgrows 32 bits of index).
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void StringIndex::clear() {
  keys_.clear();
  slots_.clear();
}

}  // namespace kelp
