// base/vec.cpp - the untyped growth of Vec.
#include "base/vec.h"

#include <cstdint>
#include <string>

#include "base/result.h"

namespace kelp::vec_detail {

void* grow(void* data, std::size_t size, std::size_t& capacity, std::size_t extra, std::size_t element_size,
           std::size_t first, Relocate relocate) {
  // Pointer differences within an allocation must fit std::ptrdiff_t.
  std::size_t most = static_cast<std::size_t>(PTRDIFF_MAX) / element_size;
  if (extra > most - size) {
    throw Panic{"kelp-macros: internal error: a vector of " + std::to_string(size) + " elements of " +
                std::to_string(element_size) + " bytes cannot grow by " + std::to_string(extra) +
                ", more than an allocation can hold"};
  }
  std::size_t needed = size + extra;
  std::size_t grown = capacity < first ? first : capacity;
  while (grown < needed) grown *= 2;  // below 2 * PTRDIFF_MAX, so it does not wrap
  if (grown > most) grown = most;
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
