#include "sched/local_time.hpp"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <optional>

namespace sched {

namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;

constexpr long long kDay = 86400;

long long floor_seconds(util::Instant t) {
  return std::chrono::floor<seconds>(t).time_since_epoch().count();
}

// Clamps instead of overflowing the nanosecond count near its range ends.
util::Instant from_seconds(long long s) {
  using Duration = util::Instant::duration;
  constexpr long long limit = std::chrono::duration_cast<seconds>(Duration::max()).count();
  if (s > limit) return util::Instant::max();
  if (s < -limit) return util::Instant::min();
  return util::Instant(std::chrono::duration_cast<Duration>(seconds(s)));
}

bool local_tm(long long secs, std::tm& tm) {
  const std::time_t t = static_cast<std::time_t>(secs);
  return localtime_r(&t, &tm) != nullptr;
}

LocalDate date_of(const std::tm& tm) {
  return LocalDate{std::chrono::year(tm.tm_year + 1900),
                   std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                   std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
}

long long midnight_seconds(LocalDate d) {
  return std::chrono::duration_cast<seconds>(sys_days(d).time_since_epoch()).count();
}

// What the local clock shows at instant `secs`, counted as if that reading were UTC.
long long wall_seconds(long long secs) {
  std::tm tm{};
  if (!local_tm(secs, tm)) return secs;  // beyond the C library's years: read as UTC
  return midnight_seconds(date_of(tm)) + tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
}

long long offset_at(long long secs) { return wall_seconds(secs) - secs; }

// `wall` lies in a gap between `lo` (clock still before it) and `hi` (clock already
// past it); narrows down to the first second at which the clock is past it.
long long end_of_gap(long long wall, long long lo, long long hi) {
  if (wall_seconds(lo) > wall || wall_seconds(hi) < wall) return hi;
  while (hi - lo > 1) {
    const long long mid = lo + (hi - lo) / 2;
    (wall_seconds(mid) > wall ? hi : lo) = mid;
  }
  return hi;
}

}  // namespace

LocalDate local_date(util::Instant t) {
  std::tm tm{};
  if (!local_tm(floor_seconds(t), tm)) return LocalDate{std::chrono::floor<days>(t)};
  return date_of(tm);
}

bool is_weekday(LocalDate d) {
  const std::chrono::weekday w{sys_days(d)};
  return w != std::chrono::Saturday && w != std::chrono::Sunday;
}

util::Instant at(LocalDate d, ClockTime time) {
  const long long wall = midnight_seconds(d) + time.hour * 3600LL + time.minute * 60LL;
  // Every offset in force within a day either side gives a candidate instant; those
  // the clock really shows as `wall` are the answers, the earliest wins.
  std::optional<long long> best;
  long long min_offset = 0, max_offset = 0;
  std::optional<long long> last_offset;
  for (const long long probe : {wall - kDay, wall, wall + kDay}) {
    const long long offset = offset_at(probe);
    if (!last_offset) min_offset = max_offset = offset;
    min_offset = std::min(min_offset, offset);
    max_offset = std::max(max_offset, offset);
    if (offset == last_offset) continue;
    last_offset = offset;
    const long long candidate = wall - offset;
    if (wall_seconds(candidate) == wall && (!best || candidate < *best)) best = candidate;
  }
  if (best) return from_seconds(*best);
  return from_seconds(end_of_gap(wall, wall - max_offset, wall - min_offset));
}

util::Instant at(util::Instant day, ClockTime time) { return at(local_date(day), time); }

}  // namespace sched
