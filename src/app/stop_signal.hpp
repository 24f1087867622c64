#pragma once
// A broadcast that reaches only those waiting at the moment it is sent: every
// current waiter wakes, and a signal with nobody waiting is lost.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace app {

class StopSignal {
 public:
  /// Marks a point in time; a signal sent after it counts for `signalled_since`
  /// and `wait_for(ticket, ...)`. Lets a waiter that also watches other events
  /// (child output, a time limit) miss no signal between two waits.
  using Ticket = uint64_t;

  /// Wakes every thread waiting now.
  void notify_all();

  Ticket ticket();
  /// True when a signal was sent after `ticket` was taken.
  bool signalled_since(Ticket ticket);

  /// Blocks until the next signal.
  void wait();
  /// Blocks until the next signal or the time runs out; true when signalled.
  bool wait_for(std::chrono::milliseconds timeout);
  /// Blocks until a signal sent after `ticket`, or the time runs out; true when
  /// signalled (at once if one was already sent).
  bool wait_for(Ticket ticket, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t generation_ = 0;
};

}  // namespace app
