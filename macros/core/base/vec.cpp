// base/vec.cpp - the untyped growth of Vec.
#include "base/vec.h"

namespace kelp::vec_detail {

void* grow(void* data, std::size_t size, std::size_t& capacity, std::size_t needed, std::size_t element_size,
           Relocate relocate) {
  std::size_t grown = capacity < 4 ? 4 : capacity * 2;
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
