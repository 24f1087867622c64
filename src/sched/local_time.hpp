#pragma once
// Local calendar dates and clock times in the machine's time zone.
#include <chrono>

#include "util/clock.hpp"

namespace sched {

/// A time of day on the local clock: hour 0-23, minute 0-59, seconds zero.
struct ClockTime {
  int hour = 0;
  int minute = 0;
  bool operator==(const ClockTime&) const = default;
};

using LocalDate = std::chrono::year_month_day;

/// The local calendar date of `t`.
LocalDate local_date(util::Instant t);

/// True from Monday to Friday.
bool is_weekday(LocalDate d);

/// The instant at which the local clock shows `time` on date `d`. A time the clock
/// shows twice (set back) gives the earlier instant; a time it skips (set forward)
/// gives the instant of the jump, the first valid local time after the gap.
util::Instant at(LocalDate d, ClockTime time);

/// `at` on the local date of `day`.
util::Instant at(util::Instant day, ClockTime time);

}  // namespace sched
