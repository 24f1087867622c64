/*
 * Turns minute counts into milliseconds using an atomic minute length.
 */
#include "proc/time_limit.hpp"

#include <algorithm>
#include <atomic>

namespace run {

namespace {

std::atomic<int64_t> minute_ms{60'000};
constexpr uint64_t MAX_MINUTES = uint64_t{100} * 365 * 24 * 60;

}  // namespace

std::chrono::milliseconds limit_minute() { return std::chrono::milliseconds(minute_ms.load()); }

void set_limit_minute_for_tests(std::chrono::milliseconds length) {
  minute_ms.store(std::max<int64_t>(1, length.count()));
}

std::chrono::milliseconds limit_for(uint64_t minutes) {
  // Zero counts as 1. The cap is 52,560,000 minutes, about 3.15e12 ms at the normal length, well
  // within int64_t.
  const uint64_t n = std::clamp<uint64_t>(minutes, 1, MAX_MINUTES);
  return limit_minute() * static_cast<int64_t>(n);
}

}  // namespace run
