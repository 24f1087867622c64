#include <gtest/gtest.h>

#include "sched/schedule.hpp"
#include "zone.hpp"

namespace {

using sched::ClockTime;
using sched::Daily;
using sched::Schedule;
using schedtest::instant;
using schedtest::maybe_instant;
using schedtest::show;

using LocalTime = schedtest::ZoneTest;

// New York 2026: the clock jumps 02:00 -> 03:00 on 8 March and 02:00 -> 01:00 on
// 1 November.
constexpr const char* kNewYork = "America/New_York";

TEST_F(LocalTime, AtPicksTheEarlierOfTwoAndTheEndOfAGap) {
  struct Case {
    const char* zone;
    const char* day;
    ClockTime time;
    const char* expected;
  } cases[] = {
      {kNewYork, "2026-07-01T12:00:00-04:00", {9, 0}, "2026-07-01T09:00:00-04:00"},
      {kNewYork, "2026-12-14T12:00:00-05:00", {9, 0}, "2026-12-14T09:00:00-05:00"},
      // The local date counts, not the UTC one.
      {kNewYork, "2026-03-09T02:00:00Z", {9, 0}, "2026-03-08T09:00:00-04:00"},
      {kNewYork, "2026-03-08T12:00:00-04:00", {1, 59}, "2026-03-08T01:59:00-05:00"},
      {kNewYork, "2026-03-08T12:00:00-04:00", {2, 0}, "2026-03-08T03:00:00-04:00"},
      {kNewYork, "2026-03-08T12:00:00-04:00", {2, 30}, "2026-03-08T03:00:00-04:00"},
      {kNewYork, "2026-03-08T12:00:00-04:00", {3, 0}, "2026-03-08T03:00:00-04:00"},
      {kNewYork, "2026-11-01T12:00:00-05:00", {0, 59}, "2026-11-01T00:59:00-04:00"},
      {kNewYork, "2026-11-01T12:00:00-05:00", {1, 0}, "2026-11-01T01:00:00-04:00"},
      {kNewYork, "2026-11-01T12:00:00-05:00", {1, 30}, "2026-11-01T01:30:00-04:00"},
      {kNewYork, "2026-11-01T12:00:00-05:00", {2, 0}, "2026-11-01T02:00:00-05:00"},
      // Half-hour shifts: 02:00 -> 02:30 on 4 October, 02:00 -> 01:30 on 5 April.
      {"Australia/Lord_Howe", "2026-10-04T12:00:00+11:00", {2, 15}, "2026-10-04T02:30:00+11:00"},
      {"Australia/Lord_Howe", "2026-04-05T12:00:00+10:30", {1, 45}, "2026-04-05T01:45:00+11:00"},
      // Samoa skipped 30 December 2011 altogether.
      {"Pacific/Apia", "2011-12-29T12:00:00-10:00", {23, 0}, "2011-12-29T23:00:00-10:00"},
      {"Pacific/Apia", "2011-12-31T12:00:00+14:00", {9, 0}, "2011-12-31T09:00:00+14:00"},
      {"UTC", "2026-12-14T23:59:59Z", {0, 0}, "2026-12-14T00:00:00Z"},
  };
  for (const auto& c : cases) {
    use_zone(c.zone);
    const auto got = sched::at(instant(c.day), c.time);
    EXPECT_EQ(show(got), show(instant(c.expected))) << c.zone << " " << c.day;
  }
  use_zone("Pacific/Apia");
  const sched::LocalDate skipped{std::chrono::year(2011), std::chrono::December,
                                 std::chrono::day(30)};
  EXPECT_EQ(show(sched::at(skipped, ClockTime{9, 0})), "2011-12-31T00:00:00+14:00");
}

TEST_F(LocalTime, DailyTaskRunsOnceOnDaysTheClockChanges) {
  use_zone(kNewYork);
  const Schedule in_gap = Daily{ClockTime{2, 30}, false};
  const Schedule twice = Daily{ClockTime{1, 30}, false};
  struct Case {
    const char* what;
    const Schedule& schedule;
    const char* last_start;
    const char* now;
    bool due;
  } cases[] = {
      {"skipped time fires when the clock jumps", in_gap, nullptr, "2026-03-08T03:00:00-04:00",
       true},
      {"skipped time keeps its window", in_gap, nullptr, "2026-03-08T03:09:59-04:00", true},
      {"skipped time window closes", in_gap, nullptr, "2026-03-08T03:10:00-04:00", false},
      {"skipped time not before the jump", in_gap, nullptr, "2026-03-08T01:59:59-05:00", false},
      {"skipped time not again after its run", in_gap, "2026-03-08T03:00:04-04:00",
       "2026-03-08T23:00:00-04:00", false},
      {"repeated time fires the first time", twice, nullptr, "2026-11-01T01:30:00-04:00", true},
      {"repeated time not again the second time", twice, "2026-11-01T01:30:02-04:00",
       "2026-11-01T01:30:00-05:00", false},
      {"repeated time second pass outside the window", twice, nullptr, "2026-11-01T01:35:00-05:00",
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sched::due(c.schedule, maybe_instant(c.last_start), instant(c.now)), c.due) << c.what;
}

TEST_F(LocalTime, NextNeverStepsOverAShortOrLongDay) {
  use_zone(kNewYork);
  const Schedule nine = Daily{ClockTime{9, 0}, false};
  const Schedule in_gap = Daily{ClockTime{2, 30}, false};
  struct Case {
    const char* what;
    const Schedule& schedule;
    const char* last_start;
    const char* now;
    const char* expected;
  } cases[] = {
      // 24 hours after 23:30 on 7 March is already 00:30 on 9 March.
      {"before the 23-hour day", nine, "2026-03-07T09:00:05-05:00", "2026-03-07T23:30:00-05:00",
       "2026-03-08T09:00:00-04:00"},
      {"before the 25-hour day", nine, "2026-10-31T09:00:05-04:00", "2026-10-31T23:30:00-04:00",
       "2026-11-01T09:00:00-05:00"},
      {"skipped time", in_gap, "2026-03-07T02:30:05-05:00", "2026-03-08T01:00:00-05:00",
       "2026-03-08T03:00:00-04:00"},
      {"after the skipped time ran", in_gap, "2026-03-08T03:00:04-04:00",
       "2026-03-08T12:00:00-04:00", "2026-03-09T02:30:00-04:00"},
  };
  for (const auto& c : cases) {
    const auto got = sched::next(c.schedule, maybe_instant(c.last_start), instant(c.now));
    EXPECT_EQ(show(got), show(instant(c.expected))) << c.what;
  }
}

}  // namespace
