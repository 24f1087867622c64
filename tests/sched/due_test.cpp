#include <gtest/gtest.h>

#include "sched/schedule.hpp"
#include "zone.hpp"

namespace {

using sched::ClockTime;
using sched::Daily;
using sched::Every;
using sched::Schedule;
using schedtest::instant;
using schedtest::maybe_instant;
using schedtest::show;
using std::chrono::minutes;

// 2026-12-14 is a Monday; the zone keeps +08:00 all year.
class Due : public schedtest::ZoneTest {
 protected:
  void SetUp() override {
    ZoneTest::SetUp();
    use_zone("Asia/Shanghai");
  }
};

const Schedule kNine = Daily{ClockTime{9, 0}, false};
const Schedule kWeekdayNine = Daily{ClockTime{9, 0}, true};
const Schedule kHalfHourly = Every{minutes(30)};
const Schedule kLongest = Every{sched::kMaxInterval};

struct Case {
  const char* what;
  Schedule schedule;
  const char* last_start;  // nullptr: never ran
  const char* now;
  const char* expected;  // `next` only
};

TEST_F(Due, DecidesAtTheBoundaries) {
  struct Row {
    const char* what;
    Schedule schedule;
    const char* last_start;
    const char* now;
    bool due;
  } rows[] = {
      {"never-run daily at its time", kNine, nullptr, "2026-12-14T09:00:00+08:00", true},
      {"never-run daily to the end of the window", kNine, nullptr, "2026-12-14T09:09:59.999+08:00",
       true},
      {"never-run daily after the window", kNine, nullptr, "2026-12-14T09:10:00+08:00", false},
      {"never-run daily before its time", kNine, nullptr, "2026-12-14T08:59:59+08:00", false},
      {"missed occurrence caught up", kNine, "2026-12-13T09:00:05+08:00",
       "2026-12-14T15:00:00+08:00", true},
      {"ran just after today's time", kNine, "2026-12-14T09:00:03+08:00",
       "2026-12-14T15:00:00+08:00", false},
      {"ran exactly at today's time", kNine, "2026-12-14T09:00:00+08:00",
       "2026-12-14T09:00:00+08:00", false},
      {"ran just before today's time", kNine, "2026-12-14T08:59:59+08:00",
       "2026-12-14T09:00:00+08:00", true},
      {"ran yesterday, too early today", kNine, "2026-12-13T09:00:05+08:00",
       "2026-12-14T08:59:00+08:00", false},
      {"weekday task on Saturday", kWeekdayNine, nullptr, "2026-12-19T09:00:00+08:00", false},
      {"weekday task on Sunday after Friday's run", kWeekdayNine, "2026-12-18T09:00:02+08:00",
       "2026-12-20T12:00:00+08:00", false},
      {"weekday task on Monday after Friday's run", kWeekdayNine, "2026-12-18T09:00:02+08:00",
       "2026-12-21T09:00:00+08:00", true},
      {"weekday task on Friday", kWeekdayNine, nullptr, "2026-12-18T09:00:00+08:00", true},
      // Saturday 00:30 here is still Friday in UTC: the local date decides.
      {"weekday judged by local date", kWeekdayNine, nullptr, "2026-12-18T16:30:00Z", false},
      {"interval never run", kHalfHourly, nullptr, "2026-12-14T10:00:00+08:00", true},
      {"interval not yet", kHalfHourly, "2026-12-14T10:00:00+08:00",
       "2026-12-14T10:29:59.999+08:00", false},
      {"interval reached", kHalfHourly, "2026-12-14T10:00:00+08:00", "2026-12-14T10:30:00+08:00",
       true},
      {"interval with the clock set back", kHalfHourly, "2026-12-14T10:00:00+08:00",
       "2026-12-14T09:00:00+08:00", false},
      {"longest interval never comes round", kLongest, "2026-12-14T10:00:00+08:00",
       "2262-04-11T00:00:00Z", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(sched::due(r.schedule, maybe_instant(r.last_start), instant(r.now)), r.due) << r.what;
}

TEST_F(Due, NextGivesTheComingStart) {
  const Case cases[] = {
      {"interval never run", kHalfHourly, nullptr, "2026-12-14T10:10:00+08:00",
       "2026-12-14T10:10:00+08:00"},
      {"interval pending", kHalfHourly, "2026-12-14T10:00:00+08:00", "2026-12-14T10:10:00+08:00",
       "2026-12-14T10:30:00+08:00"},
      {"interval overdue", kHalfHourly, "2026-12-14T10:00:00+08:00", "2026-12-14T11:00:00+08:00",
       "2026-12-14T11:00:00+08:00"},
      {"daily before today's time", kNine, nullptr, "2026-12-14T08:00:00+08:00",
       "2026-12-14T09:00:00+08:00"},
      {"daily due now", kNine, nullptr, "2026-12-14T09:05:00+08:00", "2026-12-14T09:05:00+08:00"},
      {"never-run daily created after its time", kNine, nullptr, "2026-12-14T09:10:00+08:00",
       "2026-12-15T09:00:00+08:00"},
      {"daily that ran today", kNine, "2026-12-14T09:00:03+08:00", "2026-12-14T12:00:00+08:00",
       "2026-12-15T09:00:00+08:00"},
      {"daily that missed today", kNine, "2026-12-13T09:00:03+08:00", "2026-12-14T12:00:00+08:00",
       "2026-12-14T12:00:00+08:00"},
      {"weekday task after Friday's run", kWeekdayNine, "2026-12-18T09:00:02+08:00",
       "2026-12-18T12:00:00+08:00", "2026-12-21T09:00:00+08:00"},
      {"weekday task on Saturday", kWeekdayNine, nullptr, "2026-12-19T10:00:00+08:00",
       "2026-12-21T09:00:00+08:00"},
      // A last start ahead of every candidate (clock set back a long way): now.
      {"last start far ahead", kNine, "2026-12-25T09:30:00+08:00", "2026-12-14T12:00:00+08:00",
       "2026-12-14T12:00:00+08:00"},
  };
  for (const auto& c : cases) {
    const auto got = sched::next(c.schedule, maybe_instant(c.last_start), instant(c.now));
    EXPECT_EQ(show(got), show(instant(c.expected))) << c.what;
  }
}

TEST_F(Due, IntervalBeyondTheInstantRangeSaturates) {
  const auto last = instant("2026-12-14T10:00:00+08:00");
  const auto now = instant("2026-12-14T11:00:00+08:00");
  EXPECT_EQ(sched::next(kLongest, last, now), util::Instant::max());
  // A schedule built in code with a broken interval is never due again, not undefined.
  EXPECT_FALSE(sched::due(Every{minutes(-5)}, last, now));
  EXPECT_FALSE(sched::due(Every{minutes(INT64_MAX)}, last, now));
}

}  // namespace
