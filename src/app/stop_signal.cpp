/*
 * Builds the broadcast on a counter guarded by a mutex: each signal adds one, and waiters sleep
 * until it differs from the value they hold, so spurious wake-ups do not end a wait.
 */
#include "app/stop_signal.hpp"

namespace app {

void StopSignal::notify_all() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  cv_.notify_all();
}

StopSignal::Ticket StopSignal::ticket() {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool StopSignal::signalled_since(Ticket ticket) {
  std::lock_guard lock(mutex_);
  return generation_ != ticket;
}

void StopSignal::wait() {
  std::unique_lock lock(mutex_);
  const uint64_t seen = generation_;
  cv_.wait(lock, [&] { return generation_ != seen; });
}

// Signals sent before this call do not count.
bool StopSignal::wait_for(std::chrono::milliseconds timeout) { return wait_for(ticket(), timeout); }

bool StopSignal::wait_for(Ticket ticket, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return generation_ != ticket; });
}

}  // namespace app
