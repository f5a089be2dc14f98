// sys/lock.h - a mutex that notices when a holder was abandoned: its guard, destroyed while an
// exception unwinds the holder (a panicking expansion), marks the lock, and the next holder
// learns of it (Guarded<T> then starts again from an empty value).
#ifndef KELP_SYS_LOCK_H
#define KELP_SYS_LOCK_H

#ifndef _WIN32
#include <pthread.h>
#endif

#include <utility>

namespace kelp {

class AbandonableLock {
 public:
  class Guard {
   public:
    explicit Guard(AbandonableLock& lock);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // True when the previous holder was unwound while holding the lock. The mark is cleared
    // as soon as it is taken, so only this holder sees it.
    [[nodiscard]] bool found_abandoned() const { return found_abandoned_; }

   private:
    AbandonableLock* lock_;
    int exceptions_at_entry_;
    bool found_abandoned_;
  };

  AbandonableLock() = default;
  AbandonableLock(const AbandonableLock&) = delete;
  AbandonableLock& operator=(const AbandonableLock&) = delete;
  ~AbandonableLock();

 private:
  // A plain POSIX mutex: <mutex> costs every unit of the core much more compile time. On
  // Windows an SRWLOCK, one pointer that is null when unlocked, held as such so that this
  // header needs no <windows.h>.
#ifdef _WIN32
  void* srw_lock_ = nullptr;
#else
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
#endif
  bool abandoned_ = false;  // guarded by the lock
};

// A value behind an AbandonableLock; a holder that finds the lock abandoned gets `T{}` in place
// of whatever the unwound holder left.
template <class T>
class Guarded {
 public:
  class Access {
   public:
    explicit Access(Guarded& g) : guard_(g.lock_), value_(&g.value_) {
      if (guard_.found_abandoned()) *value_ = T{};
    }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    [[nodiscard]] bool found_abandoned() const { return guard_.found_abandoned(); }

   private:
    AbandonableLock::Guard guard_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  // Takes the lock (blocking) until the Access is destroyed.
  Access lock() { return Access(*this); }

 private:
  AbandonableLock lock_;
  T value_{};
};

}  // namespace kelp

#endif
