// The watchdog over a run, with a shell script standing in for the agent: an
// idle agent without progress is stalled, a busy quiet one is not, and one
// that lingers after its result line is ended and recorded by that result.
#include <gtest/gtest.h>

#include "proc/time_limit.hpp"
#include "run/engine.hpp"
#include "workspace_test.hpp"
#include "ws/tasks.hpp"

namespace {

class RecordingNotifier : public run::Notifier {
 public:
  void notify(const run::Notification& note) override { events.push_back(note.event); }
  std::vector<std::string> events;
};

class WatchdogTest : public run_test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // A minute lasts a second: the stall window (1) and the wait after the
    // result are a second, the task's limit (30) half a minute.
    run::set_limit_minute_for_tests(std::chrono::seconds(1));
    ws::Task task;
    task.name = "夜间任务";
    task.timeout_min = 30;
    task.mode = "auto";
    auto id = ws::save_task(root_, task);
    ASSERT_TRUE(id.ok()) << id.error();
    task_id_ = *id;
  }

  run::Run run_with(const std::string& script) {
    app::App state = make_app(stand_in("cat >/dev/null\n" + script));
    state.lock()->prefs.stall_min = 1;
    state.enqueue(task_id_);
    EXPECT_TRUE(run::work_once(state, notes_));
    return state.lock()->runs.back();
  }

  RecordingNotifier notes_;
  std::string task_id_;
};

TEST_F(WatchdogTest, IdleAgentWithoutProgressIsStalled) {
  const run::Run r = run_with(
      "echo '{\"type\":\"system\",\"subtype\":\"init\",\"apiKeySource\":\"none\"}'\n"
      "echo '{\"type\":\"system\",\"subtype\":\"api_retry\",\"attempt\":1,\"max_retries\":9,"
      "\"error_status\":null,\"error\":\"unknown\"}'\n"
      "exec sleep 600");
  EXPECT_EQ(r.status, "stalled") << r.summary;
  EXPECT_EQ(r.summary, "1 分钟没有进展也几乎不占处理器，已结束（API 可能没有回应）");
  EXPECT_EQ(notes_.events, std::vector<std::string>{"run_stalled"});
  bool retry_step = false;
  for (const auto& s : r.steps) retry_step |= s.text == "API 没有回应，第 1 次重试（共 9 次）";
  EXPECT_TRUE(retry_step) << "the retry notice shows as a step";
}

TEST_F(WatchdogTest, BusyQuietAgentIsNeverStalled) {
  // Five seconds of a busy core without a line, then the result.
  const run::Run r = run_with(
      "end=$(( $(date +%s) + 5 ))\n"
      "while [ $(date +%s) -lt $end ]; do :; done\n"
      "echo '{\"type\":\"result\",\"result\":\"built\",\"is_error\":false}'");
  EXPECT_EQ(r.status, "ok") << r.summary;
  EXPECT_EQ(r.summary, "built");
}

TEST_F(WatchdogTest, AgentLingeringAfterItsResultIsEndedAndRecordedByIt) {
  const run::Run r = run_with(
      "echo '{\"type\":\"result\",\"result\":\"报告写好了\",\"is_error\":false,"
      "\"total_cost_usd\":0.25,\"session_id\":\"s-9\"}'\n"
      "exec sleep 600");
  EXPECT_EQ(r.status, "ok") << r.summary;
  EXPECT_EQ(r.summary, "报告写好了");
  EXPECT_EQ(r.cost_usd, 0.25);
  EXPECT_EQ(r.session, "s-9");
  EXPECT_TRUE(notes_.events.empty());
}

}  // namespace
