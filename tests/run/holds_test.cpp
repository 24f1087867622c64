// Holds on automatic runs after a run: what starts them, when they end, the
// notifications that mark them, retries after server errors, and that the
// worker leaves the queue alone meanwhile except for runs started by hand.
#include "run/holds.hpp"

#include <gtest/gtest.h>

#include "history/history.hpp"
#include "run/engine.hpp"
#include "util/clock.hpp"
#include "workspace_test.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;

// Keeps the event names in the order they came, so a test can check both what was sent and that
// nothing else was.
class RecordingNotifier : public run::Notifier {
 public:
  void notify(const run::Notification& note) override { events.push_back(note.event); }
  std::vector<std::string> events;
};

class HoldsTest : public run_test::WorkspaceTest {
 protected:
  // Has no agent set up, so it suits tests that only report runs and move the time; those that let
  // the worker run use make_app.
  app::App make_state() {
    app::Inner inner;
    inner.root = root_;
    return app::App(std::move(inner));
  }
  // A finished run as after_run receives it. Its start is the present, so its cost counts for
  // today, and its session is the one a cut-off task would resume.
  static run::Run ended(const std::string& status, const std::string& task = "t-a") {
    run::Run r;
    r.id = 1;
    r.task_id = task;
    r.status = status;
    r.session = "sess-1";
    r.start = util::rfc3339_local(util::Clock::now());
    return r;
  }
  // Returns a copy, so the lock is released before the caller goes on.
  static std::optional<app::Hold> hold_of(const app::App& state) { return state.lock()->hold; }

  RecordingNotifier notes_;
  // Read once per test, so all times in it are reckoned from the same second.
  const int64_t now_ = util::unix_seconds(util::Clock::now());
};

// A minute is added to the named reset: 600 seconds ahead gives a hold until 660, and the tick at
// 659 must not lift it.
TEST_F(HoldsTest, UsageLimitHoldsUntilTheResetThenTheCutOffTaskGoesFirst) {
  app::App state = make_state();
  state.lock()->queue = {"t-b", "t-c"};
  run::after_run(state, ended("limited"), now_ + 600, now_, notes_);
  EXPECT_EQ(hold_of(state), (app::Hold{"limit", now_ + 660}));
  EXPECT_EQ(notes_.events, std::vector<std::string>{"hold_started"});
  // A run started by hand meets the limit again: no second hold, its own note.
  run::after_run(state, ended("limited"), now_ + 600, now_, notes_);
  EXPECT_EQ(notes_.events, (std::vector<std::string>{"hold_started", "run_limited"}));
  // Drops the second note, so the next check shows only what the ticks add.
  notes_.events = {"hold_started"};

  run::hold_tick(state, now_ + 659, notes_);
  EXPECT_TRUE(hold_of(state)) << "not before the reset and its minute";
  run::hold_tick(state, now_ + 660, notes_);
  EXPECT_FALSE(hold_of(state));
  EXPECT_EQ(notes_.events, (std::vector<std::string>{"hold_started", "hold_ended"}));
  app::Locked in = state.lock();
  // The cut-off task goes ahead of those already waiting, and its session is kept for the worker
  // to resume.
  EXPECT_EQ(in->queue, (std::deque<std::string>{"t-a", "t-b", "t-c"}));
  EXPECT_EQ(in->resume_session, "sess-1");
}

// Without a named reset the wait doubles with each limit in a row: 15, 30, 60, 120, then 120 again
// at the cap.
TEST_F(HoldsTest, UnnamedResetWaitsFifteenMinutesDoublingToTwoHours) {
  app::App state = make_state();
  const int64_t waits[] = {15, 30, 60, 120, 120};
  for (int64_t minutes : waits) {
    run::after_run(state, ended("limited"), std::nullopt, now_, notes_);
    EXPECT_EQ(hold_of(state)->until, now_ + minutes * 60);
    // The hold has to be lifted before the next round, since a limit met during a hold starts no
    // new one and would leave the time unchanged.
    run::hold_tick(state, now_ + minutes * 60, notes_);
  }
  run::after_run(state, ended("ok"), std::nullopt, now_, notes_);
  run::after_run(state, ended("limited"), std::nullopt, now_, notes_);
  EXPECT_EQ(hold_of(state)->until, now_ + 15 * 60) << "a good run starts the doubling afresh";
}

// A hold without an end is not touched by time, here a whole year. clear_hold lifts it and tells
// whether there was one, so the second call returns false.
TEST_F(HoldsTest, SignInHoldsWithoutEndUntilLifted) {
  app::App state = make_state();
  run::after_run(state, ended("signin"), std::nullopt, now_, notes_);
  EXPECT_EQ(hold_of(state), (app::Hold{"signin", std::nullopt}));
  run::hold_tick(state, now_ + 365 * 86400, notes_);
  EXPECT_TRUE(hold_of(state));
  run::after_run(state, ended("signin"), std::nullopt, now_, notes_);
  EXPECT_EQ(notes_.events, std::vector<std::string>{"hold_started"}) << "one note per hold";
  EXPECT_TRUE(state.clear_hold());
  EXPECT_FALSE(hold_of(state));
  EXPECT_FALSE(state.clear_hold());
}

TEST_F(HoldsTest, DailyBudgetHoldsUntilMidnightOnceReached) {
  app::App state = make_state();
  state.lock()->prefs.daily_budget_usd = 1.0;
  run::Run cheap = ended("ok");
  cheap.cost_usd = 0.6;
  state.lock()->runs.push_back(cheap);
  run::after_run(state, cheap, std::nullopt, now_, notes_);
  EXPECT_FALSE(hold_of(state));
  run::Run more = cheap;
  more.id = 2;
  more.cost_usd = 0.4;
  state.lock()->runs.push_back(more);
  run::after_run(state, more, std::nullopt, now_, notes_);
  EXPECT_EQ(hold_of(state), (app::Hold{"budget", app::next_local_midnight(now_)}));
  EXPECT_EQ(notes_.events, std::vector<std::string>{"hold_started"});
  EXPECT_DOUBLE_EQ(app::today_cost(*state.lock(), now_), 1.0);
}

// Each wait counts from the failure before it, so t moves along with the retries. The tick one
// second early checks that the task is not queued too soon.
TEST_F(HoldsTest, ServerErrorsAreRetriedAfterFiveFifteenAndSixtyMinutesAtMostThrice) {
  app::App state = make_state();
  run::Run failed = ended("failed");
  failed.api_error = 529;
  int64_t t = now_;
  for (int64_t minutes : {5, 15, 60}) {
    run::after_run(state, failed, std::nullopt, t, notes_);
    run::hold_tick(state, t + minutes * 60 - 1, notes_);
    EXPECT_TRUE(state.lock()->queue.empty());
    run::hold_tick(state, t + minutes * 60, notes_);
    EXPECT_EQ(state.lock()->queue, std::deque<std::string>{"t-a"});
    // Stands in for the worker taking the job; otherwise the next round would find the queue
    // already filled.
    state.lock()->queue.clear();
    t += minutes * 60;
  }
  // The fourth failure in a row has no retry left, so even a day later nothing is queued.
  run::after_run(state, failed, std::nullopt, t, notes_);
  run::hold_tick(state, t + 86400, notes_);
  EXPECT_TRUE(state.lock()->queue.empty()) << "three retries at most";
  EXPECT_TRUE(notes_.events.empty());
}

// The hold is set directly, without a run that causes it. Task a is queued the ordinary way and
// stays put; b, started by hand, is run although a was there first.
TEST_F(HoldsTest, WorkerLeavesTheQueueDuringAHoldButRunsWhatThePersonStarted) {
  ws::Task t;
  t.name = "a";
  t.mode = "auto";
  auto a = ws::save_task(root_, t);
  t.name = "b";
  auto b = ws::save_task(root_, t);
  ASSERT_TRUE(a.ok() && b.ok());
  app::App state =
      make_app(stand_in("cat >/dev/null\necho '{\"type\":\"result\",\"result\":\"ok\"}'"));
  state.lock()->hold = app::Hold{"limit", now_ + 3600};
  state.enqueue(*a);
  run::NoNotifier none;
  EXPECT_FALSE(run::work_once(state, none));
  state.enqueue_by_hand(*b);
  EXPECT_TRUE(run::work_once(state, none));
  app::Locked in = state.lock();
  EXPECT_EQ(in->queue, std::deque<std::string>{*a});
  ASSERT_EQ(in->runs.size(), 1u);
  EXPECT_EQ(in->runs[0].task_id, *b);
}

TEST_F(HoldsTest, CutOffTaskResumesItsSessionWithALineSayingToGoOn) {
  ws::Task t;
  t.name = "a";
  t.mode = "auto";
  t.body = "write the report";
  auto a = ws::save_task(root_, t);
  ASSERT_TRUE(a.ok());
  const fs::path args = dir_ / "args.txt";
  const fs::path prompt = dir_ / "prompt.txt";
  app::App state =
      make_app(stand_in("cat >'" + prompt.string() + "'\necho \"$@\" >'" + args.string() +
                        "'\necho '{\"type\":\"result\",\"result\":\"ok\"}'"));
  state.lock()->prefs.run_budget_usd = 0.5;
  run::Run cut = ended("limited", *a);
  // The reset is 60 seconds ahead and a minute is added, so the tick at 120 is the first that
  // lifts the hold and queues the task.
  run::after_run(state, cut, now_ + 60, now_, notes_);
  run::hold_tick(state, now_ + 120, notes_);
  run::NoNotifier none;
  ASSERT_TRUE(run::work_once(state, none));
  EXPECT_NE(testkit::read(args).find("--resume sess-1"), std::string::npos) << testkit::read(args);
  EXPECT_NE(testkit::read(args).find("--max-budget-usd 0.5"), std::string::npos);
  // The prompt must tell the agent not to start over, as the resumed session already holds part of
  // the work.
  EXPECT_NE(testkit::read(prompt).find("不要从头重做"), std::string::npos);
  // Once it has had its turn, the next run starts afresh.
  state.enqueue(*a);
  ASSERT_TRUE(run::work_once(state, none));
  EXPECT_EQ(testkit::read(args).find("--resume"), std::string::npos);
}

TEST_F(HoldsTest, SchedulerQueuesNothingDuringAHold) {
  ws::Task t;
  t.name = "a";
  t.mode = "auto";
  t.schedule = "每 5 分钟";
  ASSERT_TRUE(ws::save_task(root_, t).ok());
  app::App state = make_state();
  state.lock()->hold = app::Hold{"budget", now_ + 3600};
  run::schedule_once(state, util::Clock::now());
  EXPECT_TRUE(state.lock()->queue.empty());
  // The same look at the same task now queues it, which shows that the hold alone had kept it out.
  state.lock()->hold.reset();
  run::schedule_once(state, util::Clock::now());
  EXPECT_EQ(state.lock()->queue.size(), 1u);
}

}  // namespace
