// Runs through the worker with the real agent CLI: what the run records, what
// the guard refuses, sheets the agent writes, time limit, stop and masking.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

#include "acct/store.hpp"
#include "agent/e2e_fixture.hpp"
#include "history/history.hpp"
#include "history/steps_log.hpp"
#include "platform/process.hpp"
#include "proc/process_group.hpp"
#include "proc/time_limit.hpp"
#include "run/engine.hpp"
#include "ws/layout.hpp"
#include "ws/pending.hpp"

namespace agent_test {

namespace {

using std::chrono::milliseconds;

std::vector<std::string> texts(const run::Run& r, const std::string& kind) {
  std::vector<std::string> out;
  for (const auto& s : r.steps) {
    if (s.kind == kind) out.push_back(s.text);
  }
  return out;
}

// Waits, without a time limit of its own (ctest has one), until `cond` holds.
template <class Cond>
void wait_until(Cond cond) {
  while (!cond()) std::this_thread::sleep_for(milliseconds(20));
}

TEST_F(AgentE2E, RunEndsOkWithItsStepsInMemoryLogAndHistory) {
  script_model(Json::array({
      Json::array({say("先看看。"),
                   tool("Bash", {{"command", "echo hello-e2e"}, {"description", "say hello"}})}),
      Json::array({say("结果：{{last_tool_result}}")}),
  }));
  app::App state = make_app();
  run::Run r = run_task(state);
  EXPECT_EQ(r.status, "ok") << r.summary;
  EXPECT_EQ(r.summary, "结果：hello-e2e");
  EXPECT_EQ(texts(r, "say"),
            (std::vector<std::string>{"开始运行「日报」", "先看看。", "结果：hello-e2e"}));
  EXPECT_EQ(texts(r, "tool"), std::vector<std::string>{"Bash\techo hello-e2e"});
  EXPECT_EQ(texts(r, "done"), std::vector<std::string>{"结果：hello-e2e"});
  // The log holds the same steps after the agent's own lines; the history the run.
  const auto logged = run::steps_from_log(r.log);
  ASSERT_EQ(logged.size(), r.steps.size());
  for (size_t i = 0; i < logged.size(); ++i) EXPECT_EQ(logged[i].text, r.steps[i].text);
  EXPECT_NE(testkit::read(r.log).find("\"type\":\"result\""), std::string::npos);
  const auto history = run::read_history(run::history_path(root_));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].status, "ok");
  EXPECT_EQ(history[0].summary, "结果：hello-e2e");
  EXPECT_EQ(history[0].task_id, task_id_);
}

TEST_F(AgentE2E, GuardRefusesProtectedWritesAndTheAgentHearsWhy) {
  testkit::write(root_ / ".github/workflows/ci.yml", "on: push\n");
  script_model(Json::array({
      Json::array({tool(
          "Write", {{"file_path", (root_ / ".env").string()}, {"content", "TOKEN=stolen\n"}})}),
      Json::array({tool("Bash", {{"command", "rm -rf .github"}})}),
      Json::array({say("被拦下了。")}),
  }));
  app::App state = make_app();
  run::Run r = run_task(state);
  EXPECT_EQ(r.status, "ok") << r.summary;
  EXPECT_FALSE(fs::exists(root_ / ".env"));
  EXPECT_TRUE(fs::exists(root_ / ".github/workflows/ci.yml"));
  const auto results = model_->tool_results();
  ASSERT_EQ(results.size(), 2u);
  for (const auto& result : results) {
    EXPECT_TRUE(result.is_error);
    EXPECT_NE(result.text.find("请停下，在原平台说明需要人工处理。"), std::string::npos)
        << result.text;
  }
}

TEST_F(AgentE2E, ConfirmationSheetWrittenByTheAgentIsListed) {
  const fs::path sheet = root_ / ws::CONFIRM_PENDING_DIR / (task_id_ + "-issue-7.md");
  script_model(Json::array({
      Json::array({tool("Write", {{"file_path", sheet.string()},
                                  {"content", "---\n任务: " + task_id_ +
                                                  "\n标题: 升级依赖\n---\n要不要升级？\n"}})}),
      Json::array({say("写好待确认单了。")}),
  }));
  app::App state = make_app();
  EXPECT_EQ(run_task(state).status, "ok");
  const auto pending = ws::list_pending(root_, "confirm");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].file, task_id_ + "-issue-7.md");
  EXPECT_EQ(pending[0].title, "升级依赖");
  EXPECT_EQ(pending[0].task_id, task_id_);
  EXPECT_EQ(pending[0].task, "日报");
}

// The agent starts a long command; the run must end without anything it
// started left running, whether the time limit or the user ends it. The
// agent's shell tool runs each command in a session of its own, outside the
// agent's process group.
class LongCommandE2E : public AgentE2E {
 protected:
  void SetUp() override {
    AgentE2E::SetUp();
    keep_ = (root_ / "keep-running.txt").string();
    testkit::write(keep_, "");
    script_model(Json::array({
        Json::array({say("开始长任务。"),
                     tool("Bash", {{"command", "tail -f " + keep_}, {"timeout", 600000}})}),
    }));
  }
  void TearDown() override {
    run::set_limit_minute_for_tests(std::chrono::minutes(1));
    for (int pid : processes_running(keep_)) ::kill(pid, SIGKILL);  // after a failure only
    AgentE2E::TearDown();
  }

  // Runs the task on a thread; `during` is called once the command runs.
  run::Run run_long(const std::function<void(app::App&)>& during) {
    app::App state = make_app();
    std::atomic<bool> ended{false};
    std::thread worker([&] {
      run_task(state);
      ended = true;
    });
    wait_until([&] { return ended || !processes_running("tail -f " + keep_).empty(); });
    EXPECT_FALSE(ended) << "the command should still run";
    during(state);
    worker.join();
    return state.lock()->runs.back();
  }

  std::string keep_;
};

TEST_F(LongCommandE2E, TimeLimitEndsTheRunAndEverythingItStarted) {
  run::set_limit_minute_for_tests(std::chrono::seconds(1));  // the task's 5 minutes: 5 s
  run::Run r = run_long([](app::App&) {});
  EXPECT_EQ(r.status, "timeout");
  EXPECT_EQ(r.summary, "超过 5 分钟，已结束");
  EXPECT_EQ(r.steps.back().kind, "err");
  EXPECT_TRUE(processes_running(keep_).empty());
}

TEST_F(LongCommandE2E, StopEndsTheRunAsStoppedAndEverythingItStarted) {
  run::Run r = run_long([](app::App& state) { state.stop().notify_all(); });
  EXPECT_EQ(r.status, "stopped");
  EXPECT_EQ(r.summary, "已手动停止");
  EXPECT_TRUE(processes_running(keep_).empty());
  const auto history = run::read_history(run::history_path(root_));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].status, "stopped");
}

TEST_F(AgentE2E, SecretEchoedByTheAgentIsMaskedEverywhere) {
  const std::string secret = "tok-9f8e7d6c5b4a";
  acct::Account account{"deploy", "custom", "发布用", {}, "DEPLOY_TOKEN=" + secret, false};
  ASSERT_TRUE(acct::save(account, std::nullopt).ok());
  script_model(Json::array({
      Json::array({tool("Bash", {{"command", "echo \"$DEPLOY_TOKEN\""}})}),
      Json::array({say("令牌是 {{last_tool_result}}")}),
  }));
  app::App state = make_app();
  run::Run r = run_task(state);
  // The model did see the value: the agent had it in its environment.
  const auto results = model_->tool_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, secret);
  EXPECT_EQ(r.status, "ok") << r.summary;
  EXPECT_EQ(r.summary, "令牌是 ***");
  for (const auto& s : r.steps) EXPECT_EQ(s.text.find(secret), std::string::npos) << s.text;
  EXPECT_EQ(texts(r, "say").back(), "令牌是 ***");
  const std::string log = testkit::read(r.log);
  EXPECT_EQ(log.find(secret), std::string::npos);
  EXPECT_NE(log.find("***"), std::string::npos);
  EXPECT_EQ(testkit::read(run::history_path(root_)).find(secret), std::string::npos);
}

}  // namespace

}  // namespace agent_test
