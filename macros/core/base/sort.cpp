// base/sort.cpp - bottom-up merge sort on bytes.
#include "base/sort.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kelp::sort_detail {

void sort_bytes(void* data, std::size_t count, std::size_t size, ByteLess less, const void* context) {
  if (count < 2) return;
  auto* scratch = static_cast<unsigned char*>(std::malloc(count * size));
  if (scratch == nullptr) throw std::bad_alloc();
  unsigned char* from = static_cast<unsigned char*>(data);
  unsigned char* to = scratch;
  // Runs of `width` elements, merged pairwise into the other buffer, until one run is left.
  for (std::size_t width = 1; width < count; width *= 2) {
    for (std::size_t lo = 0; lo < count; lo += 2 * width) {
      std::size_t mid = lo + width < count ? lo + width : count;
      std::size_t hi = mid + width < count ? mid + width : count;
      std::size_t a = lo, b = mid, k = lo;
      while (a < mid && b < hi) {
        // The right element goes first only when it is strictly less: equal ones keep order.
        if (less(from + b * size, from + a * size, context)) {
          std::memcpy(to + k++ * size, from + b++ * size, size);
        } else {
          std::memcpy(to + k++ * size, from + a++ * size, size);
        }
      }
      std::memcpy(to + k * size, from + a * size, (mid - a) * size);
      k += mid - a;
      std::memcpy(to + k * size, from + b * size, (hi - b) * size);
    }
    unsigned char* t = from;
    from = to;
    to = t;
  }
  if (from != data) std::memcpy(data, from, count * size);
  std::free(scratch);
}

}  // namespace kelp::sort_detail
