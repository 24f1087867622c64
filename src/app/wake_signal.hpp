#pragma once
// A wake-up for one waiter that is never lost: a notify with nobody waiting is
// kept (at most one) and ends the next wait at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace app {

class WakeSignal {
 public:
  /// Wakes one waiter; with none waiting, remembers one wake-up for the next wait.
  /// Several notifies while nobody waits still count as one.
  void notify();

  /// Returns at once if a wake-up is pending (consuming it), else blocks until notified.
  void wait();

  /// `wait` with a time limit: true when woken, false when the time ran out.
  bool wait_for(std::chrono::milliseconds timeout);

 private:
  bool take_locked();

  std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;  // a wake-up kept for the next wait
  size_t waiting_ = 0;    // threads blocked in a wait
  size_t handed_ = 0;     // wake-ups given to blocked waiters, not yet taken
};

}  // namespace app
