// base/counted.h - Counted<T>: one heap value shared by its copies and freed with the last of
// them; the count is atomic, so copies may live on different threads. It stands in for
// shared_ptr, whose header costs every unit of the core a large share of its compile time.
#ifndef KELP_BASE_COUNTED_H
#define KELP_BASE_COUNTED_H

#include <cstddef>
#include <utility>

namespace kelp {

template <class T>
class Counted {
 public:
  Counted() = default;  // empty
  // A new value built from `args`, with one owner.
  template <class... Args>
  static Counted make(Args&&... args) {
    Counted c;
    c.box_ = new Box(std::forward<Args>(args)...);
    return c;
  }

  Counted(const Counted& other) noexcept : box_(other.box_) {
    // Relaxed: a new owner comes from an existing one, which keeps the value alive meanwhile.
    if (box_ != nullptr) __atomic_fetch_add(&box_->owners, 1, __ATOMIC_RELAXED);
  }
  Counted(Counted&& other) noexcept : box_(other.box_) { other.box_ = nullptr; }
  Counted& operator=(Counted other) noexcept {
    Box* b = box_;
    box_ = other.box_;
    other.box_ = b;
    return *this;
  }
  ~Counted() {
    // Acquire-release: the last owner sees every other owner's use of the value before freeing it.
    if (box_ != nullptr && __atomic_sub_fetch(&box_->owners, 1, __ATOMIC_ACQ_REL) == 0) delete box_;
  }

  explicit operator bool() const { return box_ != nullptr; }
  [[nodiscard]] T* get() const { return box_ == nullptr ? nullptr : &box_->value; }
  T& operator*() const { return box_->value; }
  T* operator->() const { return &box_->value; }

 private:
  struct Box {
    template <class... Args>
    explicit Box(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
    std::size_t owners = 1;
  };
  Box* box_ = nullptr;
};

}  // namespace kelp

#endif
