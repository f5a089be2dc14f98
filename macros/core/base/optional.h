// base/optional.h - Optional<T>: a value or nothing, for the whole core.
// Users compile the core unoptimised in every clean build, and there std::optional emits a score
// of functions for each type it holds. Optional's accessors are inlined even unoptimised, and
// one holding a trivially copyable type is itself a plain value copied as bytes. An accessor
// that reads an empty Optional ends the macro with an internal-error panic.
#ifndef KELP_BASE_OPTIONAL_H
#define KELP_BASE_OPTIONAL_H

#include <new>
#include <optional>
#include <type_traits>

#include "base/inline.h"
#include "base/result.h"

namespace kelp {

namespace optional_detail {

// A trivially copyable value: a default value and a flag, copied as bytes.
template <class T, bool = std::is_trivially_copyable_v<T>&& std::is_default_constructible_v<T>>
struct Storage {
  T value_{};
  bool has_ = false;

  KELP_INLINE Storage() {}
  KELP_INLINE void put(T&& value) {
    value_ = static_cast<T&&>(value);
    has_ = true;
  }
  KELP_INLINE void clear() { has_ = false; }
};

// Any other value: constructed in place when present.
template <class T>
struct Storage<T, false> {
  union {
    T value_;
  };
  bool has_ = false;

  KELP_INLINE Storage() {}
  Storage(const Storage& other) {
    if (other.has_) new (&value_) T(other.value_), has_ = true;
  }
  Storage(Storage&& other) noexcept {
    if (other.has_) new (&value_) T(static_cast<T&&>(other.value_)), has_ = true;
  }
  Storage& operator=(Storage other) noexcept {
    clear();
    if (other.has_) new (&value_) T(static_cast<T&&>(other.value_)), has_ = true;
    return *this;
  }
  ~Storage() { clear(); }

  void put(T&& value) {
    clear();
    new (&value_) T(static_cast<T&&>(value));
    has_ = true;
  }
  KELP_INLINE void clear() {
    if (has_) value_.~T(), has_ = false;
  }
};

}  // namespace optional_detail

template <class T>
class Optional : optional_detail::Storage<T> {
  using Base = optional_detail::Storage<T>;

 public:
  KELP_INLINE Optional() {}
  KELP_INLINE Optional(std::nullopt_t) {}
  Optional(T value) { Base::put(static_cast<T&&>(value)); }
  Optional& operator=(std::nullopt_t) {
    Base::clear();
    return *this;
  }

  [[nodiscard]] KELP_INLINE bool has_value() const { return this->has_; }
  KELP_INLINE explicit operator bool() const { return this->has_; }
  KELP_INLINE T& value() { return this->has_ ? this->value_ : (result_misuse(), this->value_); }
  KELP_INLINE const T& value() const { return this->has_ ? this->value_ : (result_misuse(), this->value_); }
  KELP_INLINE T& operator*() { return value(); }
  KELP_INLINE const T& operator*() const { return value(); }
  KELP_INLINE T* operator->() { return &value(); }
  KELP_INLINE const T* operator->() const { return &value(); }
  KELP_INLINE void reset() { Base::clear(); }
  // Makes the value `value`, replacing any held.
  T& emplace(T value) {
    Base::put(static_cast<T&&>(value));
    return this->value_;
  }

  [[nodiscard]] bool operator==(std::nullopt_t) const { return !this->has_; }
  [[nodiscard]] bool operator==(const T& other) const { return this->has_ && this->value_ == other; }
  [[nodiscard]] bool operator==(const Optional& other) const {
    return this->has_ == other.has_ && (!this->has_ || this->value_ == other.value_);
  }
};

}  // namespace kelp

#endif
