// base/string_map.h - StringMap<V>: values found by a string key, kept in the order their keys
// were first inserted, through an open-addressing table of the keys' hashes. It serves the core's
// few maps (settings by package, caches by path, .env names); std::map and std::unordered_map cost
// every unit of the core far more compile time.
#ifndef KELP_BASE_STRING_MAP_H
#define KELP_BASE_STRING_MAP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/vec.h"

namespace kelp {

// The keys of a StringMap and their table, without the values (so written once for all of them).
class StringIndex {
 public:
  static constexpr std::size_t kAbsent = ~std::size_t{0};

  // The position of `key` in insertion order, or kAbsent.
  [[nodiscard]] std::size_t find(std::string_view key) const;
  // The position of `key`, added after the others when absent (then `added` is set).
  std::size_t insert(std::string_view key, bool& added);
  [[nodiscard]] std::size_t size() const { return keys_.size(); }
  [[nodiscard]] const std::string& key(std::size_t position) const { return keys_[position]; }
  void clear();

 private:
  struct Slot {
    std::uint32_t entry;  // 0: empty; else the key's position + 1
    std::uint32_t hash;   // low bits of the key's hash
  };
  // The slot that holds `key`, or the empty slot where it would go.
  [[nodiscard]] std::size_t slot_for(std::string_view key, std::uint64_t hash) const;
  void grow();

  Vec<std::string> keys_;
  Vec<Slot> slots_;  // a power of two in size, at most half full; empty before the first key
};

template <class V>
class StringMap {
 public:
  V* find(std::string_view key) {
    const std::size_t i = index_.find(key);
    return i == StringIndex::kAbsent ? nullptr : &values_[i];
  }
  const V* find(std::string_view key) const {
    const std::size_t i = index_.find(key);
    return i == StringIndex::kAbsent ? nullptr : &values_[i];
  }
  // The value of `key`: the one already there, else `value`, inserted. References to values
  // stay valid until the next insertion.
  V& emplace(std::string_view key, V value) {
    bool added = false;
    const std::size_t i = index_.insert(key, added);
    if (added) values_.push_back(std::move(value));
    return values_[i];
  }
  // Sets the value of `key` to `value`, inserting the key when absent.
  V& insert_or_assign(std::string_view key, V value) {
    bool added = false;
    const std::size_t i = index_.insert(key, added);
    if (added) values_.push_back(std::move(value));
    else values_[i] = std::move(value);
    return values_[i];
  }
  [[nodiscard]] bool empty() const { return values_.empty(); }
  [[nodiscard]] std::size_t size() const { return values_.size(); }
  void clear() {
    index_.clear();
    values_.clear();
  }

 private:
  StringIndex index_;
  Vec<V> values_;  // in the order of index_'s keys
};

}  // namespace kelp

#endif
