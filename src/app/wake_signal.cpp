/*
 * Counts blocked waiters and the wake-ups handed to them under one mutex.
 */
#include "app/wake_signal.hpp"

namespace app {

void WakeSignal::notify() {
  {
    std::lock_guard lock(mutex_);
    // With one waiter already handed a wake-up, a second notify becomes pending.
    if (waiting_ > handed_) {
      ++handed_;
    } else {
      pending_ = true;
    }
  }
  cv_.notify_one();
}

bool WakeSignal::take_locked() {
  if (handed_ == 0) return false;
  --handed_;
  return true;
}

void WakeSignal::wait() {
  std::unique_lock lock(mutex_);
  if (pending_) {
    pending_ = false;
    return;
  }
  ++waiting_;
  cv_.wait(lock, [&] { return handed_ > 0; });
  --waiting_;
  take_locked();
}

bool WakeSignal::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (pending_) {
    pending_ = false;
    return true;
  }
  ++waiting_;
  cv_.wait_for(lock, timeout, [&] { return handed_ > 0; });
  --waiting_;
  // A wake-up handed over right at the timeout still counts.
  return take_locked();
}

}  // namespace app
