// base/vec.h - Vec<T>: the growable array of the whole core.
// Users compile the core unoptimised in every clean build, and there std::vector emits some sixty
// functions for each element type. Vec keeps its growth in one untyped function and emits per
// element type only the moves, copies and destruction the type needs: none for a trivially
// copyable type, whose elements move as bytes.
#ifndef KELP_BASE_VEC_H
#define KELP_BASE_VEC_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "base/inline.h"

namespace kelp {

namespace vec_detail {

// Moves `count` elements from `from` into the raw storage `to` and ends the old ones.
using Relocate = void (*)(void* to, void* from, std::size_t count);

// New storage for at least `needed` elements of `element_size` bytes (capacity doubling from 4)
// holding the `size` elements of `data`, which is freed; `relocate` null moves them as bytes.
// Throws std::bad_alloc when there is no memory.
void* grow(void* data, std::size_t size, std::size_t& capacity, std::size_t needed, std::size_t element_size,
           Relocate relocate);

}  // namespace vec_detail

template <class T>
class Vec {
  static constexpr bool kBytes = std::is_trivially_copyable_v<T>;

 public:
  KELP_INLINE Vec() {}
  Vec(std::initializer_list<T> items) { append(items.begin(), items.size()); }
  Vec(const Vec& other) { append(other.data_, other.size_); }
  KELP_INLINE Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Vec& operator=(Vec other) noexcept {
    T* data = data_;
    std::size_t size = size_, capacity = capacity_;
    data_ = other.data_, size_ = other.size_, capacity_ = other.capacity_;
    other.data_ = data, other.size_ = size, other.capacity_ = capacity;
    return *this;
  }
  ~Vec() {
    destroy(data_, size_);
    std::free(data_);
  }

  [[nodiscard]] KELP_INLINE std::size_t size() const { return size_; }
  [[nodiscard]] KELP_INLINE bool empty() const { return size_ == 0; }
  [[nodiscard]] KELP_INLINE std::size_t capacity() const { return capacity_; }
  [[nodiscard]] KELP_INLINE T* data() { return data_; }
  [[nodiscard]] KELP_INLINE const T* data() const { return data_; }
  [[nodiscard]] KELP_INLINE T* begin() { return data_; }
  [[nodiscard]] KELP_INLINE T* end() { return data_ + size_; }
  [[nodiscard]] KELP_INLINE const T* begin() const { return data_; }
  [[nodiscard]] KELP_INLINE const T* end() const { return data_ + size_; }
  [[nodiscard]] KELP_INLINE T& operator[](std::size_t i) { return data_[i]; }
  [[nodiscard]] KELP_INLINE const T& operator[](std::size_t i) const { return data_[i]; }
  [[nodiscard]] KELP_INLINE T& front() { return data_[0]; }
  [[nodiscard]] KELP_INLINE const T& front() const { return data_[0]; }
  [[nodiscard]] KELP_INLINE T& back() { return data_[size_ - 1]; }
  [[nodiscard]] KELP_INLINE const T& back() const { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }
  // Takes `value` by value, so pushing an element of this same Vec is safe.
  void push_back(T value) {
    if (size_ == capacity_) grow(size_ + 1);
    new (data_ + size_) T(static_cast<T&&>(value));
    ++size_;
  }
  // Appends a default-constructed element and returns it.
  T& emplace_back() {
    if (size_ == capacity_) grow(size_ + 1);
    T* t = new (data_ + size_) T();
    ++size_;
    return *t;
  }
  // Inserts `value` before the element at `index` (at most size()).
  void insert(std::size_t index, T value) {
    if constexpr (kBytes) {
      if (size_ == capacity_) grow(size_ + 1);
      std::memmove(static_cast<void*>(data_ + index + 1), data_ + index, (size_ - index) * sizeof(T));
      new (data_ + index) T(static_cast<T&&>(value));
      ++size_;
    } else {
      push_back(static_cast<T&&>(value));
      for (std::size_t i = size_ - 1; i > index; --i) swap_elements(data_[i], data_[i - 1]);
    }
  }
  // Appends copies of the `count` elements at `first`, which must not be in this Vec.
  void append(const T* first, std::size_t count) {
    if (count == 0) return;
    reserve(size_ + count);
    if constexpr (kBytes) {
      std::memcpy(static_cast<void*>(data_ + size_), first, count * sizeof(T));
      size_ += count;
    } else {
      for (std::size_t i = 0; i < count; ++i, ++size_) new (data_ + size_) T(first[i]);
    }
  }
  // Ends elements past `n`, or appends default-constructed ones up to `n`.
  void resize(std::size_t n) {
    if (n > capacity_) grow(n);
    if (n < size_) {
      destroy(data_ + n, size_ - n);
      size_ = n;
    }
    for (; size_ < n; ++size_) new (data_ + size_) T();
  }
  void pop_back() {
    --size_;
    data_[size_].~T();
  }
  void clear() {
    destroy(data_, size_);
    size_ = 0;
  }

 private:
  static void relocate(void* to, void* from, std::size_t count) {
    T* dst = static_cast<T*>(to);
    T* src = static_cast<T*>(from);
    for (std::size_t i = 0; i < count; ++i) {
      new (dst + i) T(static_cast<T&&>(src[i]));
      src[i].~T();
    }
  }
  KELP_INLINE static void destroy(T* first, std::size_t count) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (std::size_t i = 0; i < count; ++i) first[i].~T();
    }
  }
  static void swap_elements(T& a, T& b) {
    T tmp(static_cast<T&&>(a));
    a = static_cast<T&&>(b);
    b = static_cast<T&&>(tmp);
  }
  KELP_INLINE void grow(std::size_t needed) {
    data_ = static_cast<T*>(vec_detail::grow(data_, size_, capacity_, needed, sizeof(T), kBytes ? nullptr : &relocate));
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kelp

#endif
