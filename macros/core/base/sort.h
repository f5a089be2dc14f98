// base/sort.h - a stable sort written once for every element type.
// The core is compiled in every clean build of a user's package: a sort that moves elements as
// bytes needs neither <algorithm> nor a sort instantiated per element type and comparison.
#ifndef KELP_BASE_SORT_H
#define KELP_BASE_SORT_H

#include <cstddef>
#include <type_traits>

#include "base/vec.h"

namespace kelp {
namespace sort_detail {

using ByteLess = bool (*)(const void* a, const void* b, const void* context);

// Stable merge sort of `count` elements of `size` bytes at `data`, ordered by `less`.
void sort_bytes(void* data, std::size_t count, std::size_t size, ByteLess less, const void* context);

}  // namespace sort_detail

// Sorts `v` by `less`, keeping the order of equal elements; O(n log n).
template <class T>
void stable_sort(Vec<T>& v, std::type_identity_t<bool (*)(const T&, const T&)> less) {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");
  sort_detail::sort_bytes(
      v.data(), v.size(), sizeof(T),
      [](const void* a, const void* b, const void* context) {
        auto compare = *static_cast<bool (*const*)(const T&, const T&)>(context);
        return compare(*static_cast<const T*>(a), *static_cast<const T*>(b));
      },
      &less);
}

// Removes each element equal to the one before it (a sorted `v` keeps one of each value).
template <class T>
void erase_adjacent_duplicates(Vec<T>& v) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (kept == 0 || !(v[kept - 1] == v[i])) v[kept++] = v[i];
  v.resize(kept);
}

// Sorts `v` by `<` and keeps one element of each value.
template <class T>
void sort_unique(Vec<T>& v) {
  stable_sort(v, [](const T& a, const T& b) { return a < b; });
  erase_adjacent_duplicates(v);
}

// The index of the first element of the sorted `v` that is not less than `value`.
template <class T>
std::size_t lower_bound_index(const Vec<T>& v, const T& value) {
  std::size_t lo = 0, hi = v.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (v[mid] < value) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Whether the sorted `v` holds `value`.
template <class T>
bool sorted_contains(const Vec<T>& v, const T& value) {
  std::size_t i = lower_bound_index(v, value);
  return i < v.size() && !(value < v[i]);
}

}  // namespace kelp

#endif
