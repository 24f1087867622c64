// The scheduler's look at the tasks, the worker's order, run notifications and
// log file names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "history/history.hpp"
#include "i18n/i18n.hpp"
#include "proc/agent_record.hpp"
#include "proc/spawn.hpp"
#include "run/engine.hpp"
#include "testkit/short_memory.hpp"
#include "testkit/temp_dir.hpp"
#include "util/clock.hpp"
#include "util/files.hpp"
#include "workspace_test.hpp"
#include "ws/layout.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;

class EngineTest : public run_test::WorkspaceTest {
 protected:
  // Returns the new id, or an empty string after a failed save. The failure is recorded but does
  // not stop the test, so later checks may fail as well.
  std::string add_task(const std::string& name, const std::string& schedule, bool enabled) {
    ws::Task t;
    t.name = name;
    t.schedule = schedule;
    t.enabled = enabled;
    t.mode = "auto";
    auto id = ws::save_task(root_, t);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : "";
  }

  /// State whose agent reads its prompt and reports success.
  app::App make_app(bool paused = false) {
    return WorkspaceTest::make_app(
        stand_in("cat >/dev/null\necho '{\"type\":\"result\",\"result\":\"ok\"}'"), paused);
  }
};

// b is saved before a, yet a must be queued first: the order of the task list counts, not that of
// saving. The task with an unreadable schedule is passed over without keeping the others from the
// queue.
TEST_F(EngineTest, SchedulerQueuesEnabledDueTasksInListOrderUnlessPaused) {
  const std::string b = add_task("b", "每 5 分钟", true);
  const std::string a = add_task("a", "每 10 分钟", true);
  add_task("off", "每 5 分钟", false);
  add_task("broken", "whenever you like", true);
  const auto now = util::Clock::now();

  app::App paused = make_app(true);
  run::schedule_once(paused, now);
  EXPECT_TRUE(paused.lock()->queue.empty());

  app::App state = make_app();
  run::schedule_once(state, now);
  EXPECT_EQ(state.lock()->queue, (std::deque<std::string>{a, b}));
  run::schedule_once(state, now);  // already queued: not twice
  EXPECT_EQ(state.lock()->queue.size(), 2u);

  // Run both, one after the other; just started, neither is due again.
  run::NoNotifier none;
  // Each call takes one job, and the third finds the queue empty and returns false.
  EXPECT_TRUE(run::work_once(state, none));
  EXPECT_TRUE(run::work_once(state, none));
  EXPECT_FALSE(run::work_once(state, none));
  const auto history = run::read_history(run::history_path(root_));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].task_id, a);
  EXPECT_EQ(history[1].task_id, b);
  EXPECT_LT(history[0].id, history[1].id);
  // Looks with a fresh time, after the runs have started: a schedule of 5 or 10 minutes counts
  // from those starts, so nothing is due.
  run::schedule_once(state, util::Clock::now());
  EXPECT_TRUE(state.lock()->queue.empty());
}

// While the worker is busy between taking a job and recording its run (here:
// ending an agent a dead application left, which takes the full TERM grace),
// the user switches the workspace. The job belonged to the old workspace's
// queue, which the switch dropped: no run of it may land in the new history.
TEST_F(EngineTest, LookAndJobSurviveRunningOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a limited address space";
#endif
  const std::string id = add_task("a", "每 5 分钟", true);
  // A task file as large as a whole read allows (sparse): reading the tasks
  // needs more memory than there is.
  const fs::path huge = root_ / ws::TASKS_DIR / "huge.md";
  // The header makes it a task file before it is stretched; growing it by truncate adds zeros
  // without writing them to disk.
  testkit::write(huge, "---\n定时: 每 5 分钟\n---\n");
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(util::MAX_WHOLE_FILE)), 0);
  // The expected summary is Japanese, so the failure message must still get translated when memory
  // has run out.
  i18n::set("ja");
  app::App state = make_app();
  // The lambda returns the first thing that went wrong, or an empty string, and one expectation
  // outside checks it. The allowance is 8 MiB.
  const std::string failure = testkit::in_short_memory(size_t{8} << 20, [&]() -> std::string {
    try {
      run::schedule_once(state, util::Clock::now());
    } catch (const std::exception& e) {
      return std::string("the look threw ") + e.what();
    }
    state.enqueue(id);
    run::NoNotifier notifier;
    try {
      // The job must count as taken even though it fails: the error becomes a failed run and does
      // not escape from the worker.
      if (!run::work_once(state, notifier)) return "no job taken";
    } catch (const std::exception& e) {
      return std::string("the job threw ") + e.what();
    }
    app::Locked in = state.lock();
    if (in->runs.size() != 1) return "runs: " + std::to_string(in->runs.size());
    // Both marks must be cleared on the failure path too, or the state would go on showing a job
    // in progress.
    if (in->current || in->working) return "the worker still holds the job";
    const std::string want = "実行中に内部エラーが発生しました：std::bad_alloc";
    if (in->runs[0].status != "failed" || in->runs[0].summary != want)
      return in->runs[0].status + ": " + in->runs[0].summary;
    return "";
  });
  EXPECT_EQ(failure, "");
}

// The order matters: the worker takes the job and gets stuck ending the stray agent, the root
// changes meanwhile, and only then can the worker go on. Its job must then leave no trace.
TEST_F(EngineTest, JobTakenBeforeAWorkspaceSwitchIsDroppedWithTheOldQueue) {
  const std::string id = add_task("a", "每 5 分钟", true);
  const fs::path flag = dir_ / "term-seen";
  const std::string mark = run::new_agent_mark();
  // The shell answers TERM by creating the flag file and loops on, so it outlives the signal and
  // keeps the worker waiting. The mark in its environment is the one its record is made with.
  auto stray = run::spawn(
      run::Command{"/bin/sh",
                   {"-c", "trap 'touch " + flag.string() + "' TERM; while :; do sleep 0.05; done"},
                   dir_.path(),
                   {"PATH=/usr/bin:/bin", mark}});
  ASSERT_TRUE(stray.ok()) << stray.error();
  run::AgentRecord rec = run::describe_agent(stray->pid, mark);
  // A child that exits at once and is waited for leaves a pid whose process is gone, which makes
  // the recorded owner a dead one.
  const pid_t dead_owner = fork();
  if (dead_owner == 0) _exit(0);
  ASSERT_EQ(waitpid(dead_owner, nullptr, 0), dead_owner);
  rec.owner_pid = dead_owner;
  // A start value of 1 keeps the record from matching a later process that happens to get the same
  // pid.
  rec.owner_start = 1;
  run::record_agent(root_, rec);

  app::App state = make_app();
  ASSERT_TRUE(state.enqueue(id));
  run::NoNotifier notifier;
  // Needs its own thread, since the call blocks while the stray agent is being ended.
  std::thread worker([&] { EXPECT_TRUE(run::work_once(state, notifier)); });
  // Waits up to 2 seconds (200 times 10 ms) for the flag. It proves that the worker is already at
  // the stray agent; switching earlier could empty the queue before the job was taken.
  for (int i = 0; i < 200 && !fs::exists(flag); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(flag)) << "the stray agent was not being ended";
  EXPECT_TRUE(state.set_root((dir_ / "other").string()).ok());
  worker.join();
  // The stray agent is a child of this process, so it has to be reaped here once the worker is
  // done with it.
  run::reap(stray->pid);

  EXPECT_TRUE(state.lock()->runs.empty());
  EXPECT_FALSE(state.lock()->current.has_value());
  EXPECT_TRUE(run::read_history(run::history_path(root_)).empty());
}

// No value means no notification. Titles follow the current language, while the source beside them
// keeps its Chinese key in each language.
TEST(RunNotificationTest, OnlyFailuresAndTimeoutsNotifyWithNameAndShortSummary) {
  struct Case {
    const char* lang;
    std::string status;
    std::string summary;
    std::optional<run::Notification> note;
  };
  // White space between the two parts shrinks to one space, and the text is cut after 60
  // characters: 50 a, the space and 9 b, then the ellipsis.
  const std::string long_summary = std::string(50, 'a') + "\n\n  " + std::string(150, 'b');
  const run::Source timed_out{"{task} 超时", {{"task", "日报"}}};
  const run::Source failed{"{task} 失败", {{"task", "日报"}}};
  const std::vector<Case> cases = {
      {"zh", "ok", "done", std::nullopt},
      {"zh", "stopped", "已手动停止", std::nullopt},
      {"zh", "timeout", "超过 5 分钟，已结束",
       run::Notification{"run_timeout", "日报 超时", "超过 5 分钟，已结束", "日报", timed_out, {}}},
      {"zh", "failed", long_summary,
       run::Notification{"run_failed",
                         "日报 失败",
                         std::string(50, 'a') + " " + std::string(9, 'b') + "…",
                         "日报",
                         failed,
                         {}}},
      {"en", "failed", "x",
       run::Notification{"run_failed", "日报 failed", "x", "日报", failed, {}}},
      {"ja", "timeout", "x",
       run::Notification{"run_timeout", "日报 タイムアウト", "x", "日报", timed_out, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + " " + c.lang);
    i18n::set(c.lang);
    run::Run r;
    r.task = "日报";
    r.status = c.status;
    r.summary = c.summary;
    EXPECT_EQ(run::run_notification(r), c.note);
  }
  // A summary of ferrule's own goes on with its source, for a page in another language.
  run::Run own;
  own.task = "日报";
  own.status = "timeout";
  own.summary = "超过 5 分钟，已结束";
  own.summary_source = {"超过 {n} 分钟，已结束", {{"n", "5"}}};
  EXPECT_EQ(run::run_notification(own)->body_source, own.summary_source);
  i18n::set("zh");
}

// Slashes and dots of an id become underscores, one for one: "../../" gives six of them and
// "etc/x" gives "etc_x". No separator is left that could lead out of the folder.
TEST(LogPathTest, LogIsNamedByStartAndTaskIdAndStaysInTheLogFolder) {
  const auto start = util::Clock::now();
  const std::string stamp = util::format_local(start, "%Y%m%d-%H%M%S");
  EXPECT_EQ(run::log_path("/w", "t-0a93f1c2", start),
            fs::path("/w/.workhand/logs/" + stamp + "-t-0a93f1c2.jsonl"));
  EXPECT_EQ(run::log_path("/w", "../../etc/x", start),
            fs::path("/w/.workhand/logs/" + stamp + "-______etc_x.jsonl"));
}

}  // namespace
