// The stall watchdog's judgement on a scripted clock and processor time:
// idle without progress for a whole window is a stall; progress, a busy
// window or a window not yet covered is not.
#include "proc/stall_watch.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "proc/process_group.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = run::StallWatch::Clock;

struct Script {
  Clock::time_point start = Clock::now();
  double cpu = 0;
};

// Steps the watch every second for `secs` seconds, using `cpu_per_s` of a core;
// the second it first answered stalled, or -1.
int first_stall(run::StallWatch& watch, Script& s, int from, int secs, double cpu_per_s) {
  for (int t = from; t <= from + secs; ++t) {
    if (t > from) s.cpu += cpu_per_s;
    if (watch.stalled(s.start + seconds(t))) return t;
  }
  return -1;
}

TEST(StallWatch, IdleForAWholeWindowIsAStallAndNotBefore) {
  Script s;
  run::StallWatch watch(
      seconds(60), [&] { return s.cpu; }, s.start);
  EXPECT_EQ(first_stall(watch, s, 0, 120, 0.002), 60) << "0.2 % of a core, as a CLI waiting";
}

TEST(StallWatch, BusyQuietWorkIsNeverAStall) {
  Script s;
  run::StallWatch watch(
      seconds(60), [&] { return s.cpu; }, s.start);
  EXPECT_EQ(first_stall(watch, s, 0, 600, 0.5), -1) << "a build printing nothing";
  EXPECT_EQ(first_stall(watch, s, 600, 600, 0.03), -1) << "3 % is above the line";
}

TEST(StallWatch, StartUpWorkSlidesOutOfTheWindow) {
  Script s;
  run::StallWatch watch(
      seconds(60), [&] { return s.cpu; }, s.start);
  EXPECT_EQ(first_stall(watch, s, 0, 5, 0.8), -1);  // starting up
  const int t = first_stall(watch, s, 5, 120, 0.0);
  EXPECT_GE(t, 65);
  EXPECT_LE(t, 72) << "once the busy start has left the window";
}

TEST(StallWatch, ProgressStartsTheWindowAgain) {
  Script s;
  run::StallWatch watch(
      seconds(60), [&] { return s.cpu; }, s.start);
  EXPECT_EQ(first_stall(watch, s, 0, 50, 0.0), -1);
  watch.progress(s.start + seconds(50));
  EXPECT_EQ(first_stall(watch, s, 50, 100, 0.0), 110);
}

TEST(StallWatch, ProcessorTimeThatDropsIsWork) {
  // A process that ended takes its time with it: that is no idle agent.
  Script s;
  s.cpu = 5;
  run::StallWatch watch(
      seconds(60), [&] { return s.cpu; }, s.start);
  EXPECT_EQ(first_stall(watch, s, 0, 30, 0.0), -1);
  s.cpu = 1;
  EXPECT_EQ(first_stall(watch, s, 30, 40, 0.0), -1);
  EXPECT_GT(first_stall(watch, s, 70, 120, 0.0), 70);
}

TEST(GroupCpu, CountsTheProcessorTimeOfTheGroup) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    for (;;) {
    }
  }
  setpgid(child, child);
  const double before = run::group_cpu_seconds(child);
  std::this_thread::sleep_for(milliseconds(500));
  const double after = run::group_cpu_seconds(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_GT(after - before, 0.1) << "a busy loop uses most of a core";
}

}  // namespace
