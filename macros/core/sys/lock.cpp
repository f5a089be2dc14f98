// sys/lock.cpp - the guard of AbandonableLock (win32/lock.cpp on Windows).
#ifndef _WIN32
#include "sys/lock.h"

#include <exception>

#include "base/result.h"

namespace kelp {

AbandonableLock::Guard::Guard(AbandonableLock& lock)
    : lock_(&lock), exceptions_at_entry_(std::uncaught_exceptions()), found_abandoned_(false) {
  // A default mutex fails to lock only when it is broken (destroyed, overwritten).
  if (pthread_mutex_lock(&lock_->mutex_) != 0) throw Panic{"kelp-macros: internal error: a lock could not be taken"};
  found_abandoned_ = lock_->abandoned_;
  lock_->abandoned_ = false;
}

AbandonableLock::Guard::~Guard() {
  // More exceptions in flight than when the lock was taken: this holder is being unwound.
  if (std::uncaught_exceptions() > exceptions_at_entry_) lock_->abandoned_ = true;
  pthread_mutex_unlock(&lock_->mutex_);
}

AbandonableLock::~AbandonableLock() { pthread_mutex_destroy(&mutex_); }

}  // namespace kelp
#endif  // !_WIN32
