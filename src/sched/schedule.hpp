#pragma once
// A task's schedule: reading it from the user's text and deciding when it runs.
// Every operation is a pure function of its arguments; the current time is passed in.
#include <chrono>
#include <optional>
#include <string_view>
#include <variant>

#include "sched/local_time.hpp"
#include "util/clock.hpp"
#include "util/result.hpp"

namespace sched {

/// Runs at a fixed interval, measured from one start to the next.
struct Every {
  std::chrono::minutes interval{1};  ///< at least one minute
  bool operator==(const Every&) const = default;
};

/// Runs once a day at a local clock time, optionally Monday to Friday only.
struct Daily {
  ClockTime time;
  bool weekdays = false;
  bool operator==(const Daily&) const = default;
};

using Schedule = std::variant<Every, Daily>;

/// The longest interval `parse` accepts: the most the instant type can hold.
inline constexpr std::chrono::minutes kMaxInterval =
    std::chrono::duration_cast<std::chrono::minutes>(util::Instant::duration::max());

/// Reads a schedule in Chinese, English or Japanese ("每 5 分钟", "every 2 hours",
/// "毎日 9:00", "工作日 每天 18:30"). On failure the error is the localised message
/// quoting `text` as given.
util::Result<Schedule> parse(std::string_view text);

/// Whether the task should start at `now`, given the start of its most recent run
/// (none when it never ran or that start is unknown).
bool due(const Schedule& schedule, std::optional<util::Instant> last_start, util::Instant now);

/// When the task will next start: `now` when it is due, otherwise the next
/// occurrence; `now` as well when no occurrence is found within eight days.
/// An interval reaching past the instant type's range gives Instant::max().
util::Instant next(const Schedule& schedule, std::optional<util::Instant> last_start,
                   util::Instant now);

}  // namespace sched
