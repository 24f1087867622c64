#pragma once
// Telling a stalled agent from a quiet one. An agent is stalled when it has
// made no progress for a whole window and its processes used less than a
// small share of one core over that window: an agent waiting on a silent
// stream idles, a build that prints nothing keeps a core busy.
#include <chrono>
#include <deque>
#include <functional>

namespace run {

/// The share of one core under which an agent without progress counts as idle.
inline constexpr double STALL_CPU_SHARE = 0.02;

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;
  /// `window`: how long without progress; `cpu_seconds`: the agent's processor
  /// time so far, read at most every window/10 (at least every 200 ms, at most
  /// every 10 s), so the watch costs little.
  StallWatch(std::chrono::milliseconds window, std::function<double()> cpu_seconds,
             Clock::time_point start);

  /// The agent made progress (an answer, a tool result, its result).
  void progress(Clock::time_point now);

  /// Takes a sample when one is due; true once the agent is stalled.
  bool stalled(Clock::time_point now);

 private:
  struct Sample {
    Clock::time_point at;
    double cpu;
  };
  std::chrono::milliseconds window_;
  std::chrono::milliseconds every_;
  std::function<double()> cpu_seconds_;
  Clock::time_point last_progress_;
  std::deque<Sample> samples_;  // oldest first, none older than needed
};

}  // namespace run
