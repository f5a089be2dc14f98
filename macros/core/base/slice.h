// base/slice.h - Slice<T>: a view of elements in a row that a function only reads (an array's, a
// vector's): a pointer and a count, iterable.
#ifndef KELP_BASE_SLICE_H
#define KELP_BASE_SLICE_H

#include <cstddef>

#include "base/bounds.h"

namespace kelp {

template <class T>
class Slice {
 public:
  constexpr Slice() = default;
  constexpr Slice(T* data, std::size_t size) : data_(data), size_(size) {}
  template <std::size_t N>
  constexpr Slice(T (&array)[N]) : data_(array), size_(N) {}

  [[nodiscard]] constexpr T* begin() const { return data_; }
  [[nodiscard]] constexpr T* end() const { return data_ + size_; }
  [[nodiscard]] constexpr std::size_t size() const { return size_; }
  [[nodiscard]] constexpr bool empty() const { return size_ == 0; }
  constexpr T& operator[](std::size_t i) const {
    KELP_BOUNDS("Slice[]", i, size_);
    return data_[i];
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kelp

#endif
