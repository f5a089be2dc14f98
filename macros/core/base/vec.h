// base/vec.h - Vec<T>: the growable array of the whole core.
// Users compile the core unoptimised in every clean build, and there std::vector emits some sixty
// functions for each element type. Vec keeps its growth in one untyped function and emits per
// element type only the moves, copies and destruction the type needs: none for a trivially
// copyable type, whose elements move as bytes. Growth checks its sizes, follows an element of the
// Vec itself that is being pushed or appended, and storage is aligned for std::max_align_t, so a
// more aligned element type is refused at compile time.
#ifndef KELP_BASE_VEC_H
#define KELP_BASE_VEC_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "base/bounds.h"
#include "base/inline.h"

namespace kelp {

namespace vec_detail {

// Moves `count` elements from `from` into the raw storage `to` and ends the old ones.
using Relocate = void (*)(void* to, void* from, std::size_t count);

// New storage for the `size` elements of `data`, which is freed, and at least `extra` more, each of
// `element_size` bytes: capacity `first` at the first growth, then doubling. `relocate` null moves
// the elements as bytes. A count no allocation can hold (more than PTRDIFF_MAX bytes) ends the
// macro with a panic (kelp::Panic, caught at the entry); no memory throws std::bad_alloc.
void* grow(void* data, std::size_t size, std::size_t& capacity, std::size_t extra, std::size_t element_size,
           std::size_t first, Relocate relocate);

}  // namespace vec_detail

// The capacity a Vec<T> first grows to. A type whose vectors usually hold many (tokens) asks for more.
template <class T>
inline constexpr std::size_t kVecFirstCapacity = 4;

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
  KELP_INLINE ~Vec() {
    if constexpr (std::is_trivially_destructible_v<T>) std::free(data_);
    else release();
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
  [[nodiscard]] KELP_INLINE T& operator[](std::size_t i) {
    KELP_BOUNDS("Vec[]", i, size_);
    return data_[i];
  }
  [[nodiscard]] KELP_INLINE const T& operator[](std::size_t i) const {
    KELP_BOUNDS("Vec[]", i, size_);
    return data_[i];
  }
  [[nodiscard]] KELP_INLINE T& front() {
    KELP_BOUNDS("Vec::front", 0, size_);
    return data_[0];
  }
  [[nodiscard]] KELP_INLINE const T& front() const {
    KELP_BOUNDS("Vec::front", 0, size_);
    return data_[0];
  }
  [[nodiscard]] KELP_INLINE T& back() {
    KELP_BOUNDS("Vec::back", 0, size_);
    return data_[size_ - 1];
  }
  [[nodiscard]] KELP_INLINE const T& back() const {
    KELP_BOUNDS("Vec::back", 0, size_);
    return data_[size_ - 1];
  }

  void reserve(std::size_t n) {
    if (n > capacity_) grow(n - size_);
  }
  // Takes `value` by value, so pushing an element of this same Vec is safe.
  void push_back(T value) {
    if (size_ == capacity_) grow(1);
    new (data_ + size_) T(static_cast<T&&>(value));
    ++size_;
  }
  // For an element type moved as bytes, inlined: appends a copy of `value` (which may be an element
  // of this Vec) and returns it.
  KELP_INLINE T& push_bytes(const T& value) {
    static_assert(kBytes, "push_bytes copies the element as bytes");
    if (size_ == capacity_) [[unlikely]] return push_bytes_grown(value);  // a copy, made before growth
    T* slot = data_ + size_;
    std::memcpy(static_cast<void*>(slot), &value, sizeof(T));
    ++size_;
    return *slot;
  }
  // Appends a default-constructed element and returns it.
  T& emplace_back() {
    if (size_ == capacity_) grow(1);
    T* t = new (data_ + size_) T();
    ++size_;
    return *t;
  }
  // Inserts `value` before the element at `index` (at most size()).
  void insert(std::size_t index, T value) {
    KELP_BOUNDS("Vec::insert", index, size_ + 1);
    if constexpr (kBytes) {
      if (size_ == capacity_) grow(1);
      std::memmove(static_cast<void*>(data_ + index + 1), data_ + index, (size_ - index) * sizeof(T));
      new (data_ + index) T(static_cast<T&&>(value));
      ++size_;
    } else {
      push_back(static_cast<T&&>(value));
      for (std::size_t i = size_ - 1; i > index; --i) swap_elements(data_[i], data_[i - 1]);
    }
  }
  // Appends copies of the `count` elements at `first`, which may be elements of this Vec.
  void append(const T* first, std::size_t count) {
    if (count == 0) return;
    if (count > capacity_ - size_) first = grow_keeping(first, count);
    if constexpr (kBytes) {
      std::memcpy(static_cast<void*>(data_ + size_), first, count * sizeof(T));
      size_ += count;
    } else {
      for (std::size_t i = 0; i < count; ++i, ++size_) new (data_ + size_) T(first[i]);
    }
  }
  // Ends elements past `n`, or appends default-constructed ones up to `n`.
  void resize(std::size_t n) {
    if (n > capacity_) grow(n - size_);
    if (n < size_) {
      destroy(data_ + n, size_ - n);
      size_ = n;
    }
    for (; size_ < n; ++size_) new (data_ + size_) T();
  }
  void pop_back() {
    KELP_BOUNDS("Vec::pop_back", 0, size_);
    --size_;
    data_[size_].~T();
  }
  void clear() {
    destroy(data_, size_);
    size_ = 0;
  }

 private:
  T& push_bytes_grown(T value) {
    grow(1);
    T* slot = data_ + size_;
    std::memcpy(static_cast<void*>(slot), &value, sizeof(T));
    ++size_;
    return *slot;
  }
  void release() {
    destroy(data_, size_);
    std::free(data_);
  }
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

 protected:
  // A type built on a Vec (TokenStream) reaches its storage and growth directly: unoptimised, an
  // accessor inlined into its own inlined builders would cost a few instructions per token.

  // Room for at least `extra` more elements.
  KELP_INLINE void grow(std::size_t extra) {
    static_assert(alignof(T) <= alignof(std::max_align_t),
                  "Vec storage comes from malloc, aligned for std::max_align_t: no over-aligned elements");
    static_assert(sizeof(T) < (std::size_t{1} << 30), "vec_detail::grow's size check assumes smaller elements");
    data_ = static_cast<T*>(vec_detail::grow(data_, size_, capacity_, extra, sizeof(T), kVecFirstCapacity<T>,
                                             kBytes ? nullptr : &relocate));
  }
  // The same, returning where `p` is afterwards: an element of this Vec has moved with the others.
  const T* grow_keeping(const T* p, std::size_t extra) {
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(data_);
    bool inside = offset < size_ * sizeof(T);
    grow(extra);
    return inside ? data_ + offset / sizeof(T) : p;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kelp

#endif
