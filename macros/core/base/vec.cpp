// base/vec.cpp - the untyped growth of Vec.
#include "base/vec.h"

#include <cstdint>
#include <string>

#include "base/result.h"

namespace kelp::vec_detail {

void* grow(void* data, std::size_t size, std::size_t& capacity, std::size_t extra, std::size_t element_size,
           std::size_t first, Relocate relocate) {
  // The count must not wrap, and its bytes must fit std::ptrdiff_t, as pointer differences within
  // an allocation do: always so below 2^32 elements of under 2^30 bytes (Vec's limit).
  std::size_t needed = size + extra;
  if (needed < size || (needed >> 32 != 0 && needed > static_cast<std::size_t>(PTRDIFF_MAX) / element_size)) {
    throw Panic{"kelp-macros: internal error: a vector of " + std::to_string(size) + " elements of " +
                std::to_string(element_size) + " bytes cannot grow by " + std::to_string(extra) +
                ", more than an allocation can hold"};
  }
  // Doubling stays below 2 * PTRDIFF_MAX bytes, so the size in bytes does not wrap; malloc refuses
  // more than PTRDIFF_MAX.
  std::size_t grown = capacity < first ? first : capacity;
  while (grown < needed) grown *= 2;
  void* fresh = std::malloc(grown * element_size);
  if (fresh == nullptr) throw std::bad_alloc();
  if (size != 0) {
    if (relocate == nullptr) std::memcpy(fresh, data, size * element_size);
    else relocate(fresh, data, size);
  }
  std::free(data);
  capacity = grown;
  return fresh;
}

}  // namespace kelp::vec_detail
