// When a task runs: `due` is asked for every task every few seconds, so both
// operations stay a handful of local-time conversions.
#include <algorithm>

#include "sched/schedule.hpp"

namespace sched {

namespace {

using util::Instant;

// A never-run task created after today's time waits for tomorrow; this window only
// absorbs the delay between the occurrence and the scheduler's next look.
constexpr std::chrono::seconds kFirstRunWindow{600};
// How many days `next` looks ahead: a week, plus today.
constexpr int kDaysExamined = 8;

// `start + interval`, or none when that lies beyond the instant type's range (or the
// interval breaks its contract of at least one minute).
std::optional<Instant> after_interval(Instant start, std::chrono::minutes interval) {
  if (interval < std::chrono::minutes(1) || interval > kMaxInterval) return std::nullopt;
  const auto step = std::chrono::duration_cast<Instant::duration>(interval);
  if (start > Instant::max() - step) return std::nullopt;
  return start + step;
}

bool due_every(const Every& every, std::optional<Instant> last_start, Instant now) {
  if (!last_start) return true;
  const auto when = after_interval(*last_start, every.interval);
  return when && now >= *when;
}

bool due_daily(const Daily& daily, std::optional<Instant> last_start, Instant now) {
  const LocalDate today = local_date(now);
  if (daily.weekdays && !is_weekday(today)) return false;
  const Instant occurrence = at(today, daily.time);
  if (now < occurrence) return false;
  if (last_start) return *last_start < occurrence;
  return now - occurrence < kFirstRunWindow;
}

Instant next_every(const Every& every, std::optional<Instant> last_start, Instant now) {
  if (!last_start) return now;
  const auto when = after_interval(*last_start, every.interval);
  return when ? std::max(now, *when) : Instant::max();
}

// Steps through calendar days rather than 24-hour spans: a day that is 23 hours long
// would otherwise be stepped over.
Instant next_daily(const Daily& daily, std::optional<Instant> last_start, Instant now) {
  if (due_daily(daily, last_start, now)) return now;
  const std::chrono::sys_days today{local_date(now)};
  for (int i = 0; i < kDaysExamined; ++i) {
    const LocalDate day{today + std::chrono::days(i)};
    if (daily.weekdays && !is_weekday(day)) continue;
    const Instant t = at(day, daily.time);
    // A time skipped so late that the jump lands on the next date never fires:
    // `due` on that date looks at that date's own occurrence.
    if (now < t && (!last_start || *last_start < t) && local_date(t) == day) return t;
  }
  return now;
}

}  // namespace

bool due(const Schedule& schedule, std::optional<Instant> last_start, Instant now) {
  if (const auto* every = std::get_if<Every>(&schedule)) return due_every(*every, last_start, now);
  return due_daily(std::get<Daily>(schedule), last_start, now);
}

Instant next(const Schedule& schedule, std::optional<Instant> last_start, Instant now) {
  if (const auto* every = std::get_if<Every>(&schedule)) return next_every(*every, last_start, now);
  return next_daily(std::get<Daily>(schedule), last_start, now);
}

}  // namespace sched
