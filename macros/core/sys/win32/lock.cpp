// sys/win32/lock.cpp - the guard of AbandonableLock on Windows, over a slim reader/writer lock
// taken exclusively.
#ifdef _WIN32
#include "sys/lock.h"

#include <exception>

#include "sys/win32/wide.h"

namespace kelp {
namespace lock_win32_detail {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*));

// The SRWLOCK stored in `storage`: its one pointer, zero (SRWLOCK_INIT) before first use.
PSRWLOCK srw(void*& storage) { return reinterpret_cast<PSRWLOCK>(&storage); }

}  // namespace lock_win32_detail

AbandonableLock::Guard::Guard(AbandonableLock& lock)
    : lock_(&lock), exceptions_at_entry_(std::uncaught_exceptions()), found_abandoned_(false) {
  ::AcquireSRWLockExclusive(lock_win32_detail::srw(lock_->srw_lock_));
  found_abandoned_ = lock_->abandoned_;
  lock_->abandoned_ = false;
}

AbandonableLock::Guard::~Guard() {
  // More exceptions in flight than when the lock was taken: this holder is being unwound.
  if (std::uncaught_exceptions() > exceptions_at_entry_) lock_->abandoned_ = true;
  ::ReleaseSRWLockExclusive(lock_win32_detail::srw(lock_->srw_lock_));
}

// An SRWLOCK needs no release.
AbandonableLock::~AbandonableLock() = default;

}  // namespace kelp
#endif  // _WIN32
