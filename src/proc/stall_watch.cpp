#include "proc/stall_watch.hpp"

#include <algorithm>

namespace run {

using std::chrono::milliseconds;

StallWatch::StallWatch(milliseconds window, std::function<double()> cpu_seconds,
                       Clock::time_point start)
    : window_(window),
      every_(std::clamp(window / 10, milliseconds(200), milliseconds(10'000))),
      cpu_seconds_(std::move(cpu_seconds)),
      last_progress_(start) {}

void StallWatch::progress(Clock::time_point now) { last_progress_ = now; }

bool StallWatch::stalled(Clock::time_point now) {
  if (samples_.empty() || now - samples_.back().at >= every_)
    samples_.push_back({now, cpu_seconds_()});
  // Keep one sample at or before the window's start, none older.
  const auto window_start = now - window_;
  while (samples_.size() > 1 && samples_[1].at <= window_start) samples_.pop_front();
  if (now - last_progress_ < window_) return false;
  const Sample& first = samples_.front();
  if (first.at > window_start) return false;  // the window is not covered yet
  const Sample& last = samples_.back();
  const double seconds = std::chrono::duration<double>(last.at - first.at).count();
  if (seconds <= 0) return false;
  // A drop means a process ended with its time: it was working.
  const double used = last.cpu - first.cpu;
  return used >= 0 && used < STALL_CPU_SHARE * seconds;
}

}  // namespace run
