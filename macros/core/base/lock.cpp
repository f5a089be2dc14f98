// base/lock.cpp - the guard of AbandonableLock.
#include "base/lock.h"

#include <exception>

namespace kelp {

AbandonableLock::Guard::Guard(AbandonableLock& lock)
    : lock_(&lock), exceptions_at_entry_(std::uncaught_exceptions()), found_abandoned_(false) {
  lock_->mutex_.lock();
  found_abandoned_ = lock_->abandoned_;
  lock_->abandoned_ = false;
}

AbandonableLock::Guard::~Guard() {
  // More exceptions in flight than when the lock was taken: this holder is being unwound.
  if (std::uncaught_exceptions() > exceptions_at_entry_) lock_->abandoned_ = true;
  lock_->mutex_.unlock();
}

}  // namespace kelp
