// Runs with the real agent CLI that end in ways an unattended schedule must
// understand: what a run cost, a usage limit, a refused sign-in, a silent API
// stream, and the daily budget.
#include <gtest/gtest.h>

#include <sstream>

#include "agent/e2e_fixture.hpp"
#include "history/history.hpp"
#include "proc/time_limit.hpp"
#include "run/engine.hpp"
#include "util/clock.hpp"

namespace agent_test {

namespace {

// The result line the agent wrote into the run's log.
Json result_line(const run::Run& r) {
  // Reads the log again on every call, so it has to be called after the run has ended.
  std::istringstream lines(testkit::read(r.log));
  Json found;
  for (std::string line; std::getline(lines, line);) {
    // With exceptions off, a line that is not JSON parses to a discarded value, and is_object()
    // turns that away before value() could throw on it.
    const Json j = Json::parse(line, nullptr, false);
    // A later result line replaces an earlier one. With none the caller gets null, so callers
    // assert is_object() before reading members.
    if (j.is_object() && j.value("type", "") == "result") found = j;
  }
  return found;
}

class AccountingE2E : public AgentE2E {
 protected:
  void TearDown() override {
    // The length of a minute is process-wide. Without this reset the 10 s minute of the stall test
    // would carry over into later tests of the same program.
    run::set_limit_minute_for_tests(std::chrono::minutes(1));
    AgentE2E::TearDown();
  }
  // The worker takes no automatic job now: the queue keeps the task.
  static void expect_no_automatic_run(app::App& state, const std::string& task_id) {
    // Call it with no other task queued: the last check wants the queue to hold exactly this id,
    // which also shows that the refused job was not taken out and lost.
    run::NoNotifier none;
    state.enqueue(task_id);
    EXPECT_FALSE(run::work_once(state, none));
    EXPECT_EQ(state.lock()->queue, std::deque<std::string>{task_id});
  }
};

TEST_F(AccountingE2E, NormalRunRecordsExactlyTheCostAndTokensTheAgentReported) {
  // The tool call forces a second model turn, so the totals compared below cover more than one
  // request.
  script_model(Json::array({
      Json::array({tool("Bash", {{"command", "echo counted"}})}),
      Json::array({say("好了")}),
  }));
  app::App state = make_app();
  const run::Run r = run_task(state);
  ASSERT_EQ(r.status, "ok") << r.summary;
  const Json result = result_line(r);
  ASSERT_TRUE(result.is_object());
  ASSERT_TRUE(r.cost_usd);
  // Exact equality of doubles is intended: the recorded cost has to be the reported number itself,
  // not one worked out again from the tokens.
  EXPECT_EQ(*r.cost_usd, result.at("total_cost_usd").get<double>());
  EXPECT_GT(*r.cost_usd, 0.0);
  run::Tokens sum;
  // Usage is reported per model, while a run keeps one total, so the counts are added over the
  // models; a missing count adds 0.
  for (const auto& [model, use] : result.at("modelUsage").items()) {
    sum.input += use.value("inputTokens", 0);
    sum.output += use.value("outputTokens", 0);
    sum.cache_read += use.value("cacheReadInputTokens", 0);
    sum.cache_write += use.value("cacheCreationInputTokens", 0);
  }
  EXPECT_EQ(r.tokens, sum);
  // Without this, two all-zero totals would compare equal and prove nothing.
  EXPECT_GT(sum.input, 0u);
  EXPECT_EQ(r.turns, result.at("num_turns").get<int64_t>());
  EXPECT_EQ(r.session, result.at("session_id").get<std::string>());
  EXPECT_FALSE(r.api_error);
  EXPECT_FALSE(r.estimate) << "an API key is billed, not estimated";
  // The history keeps the same, and the overview counts it for today.
  const auto history = run::read_history(run::history_path(root_));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].cost_usd, r.cost_usd);
  EXPECT_EQ(history[0].tokens, r.tokens);
  EXPECT_DOUBLE_EQ(app::today_cost(*state.lock(), util::unix_seconds(util::Clock::now())),
                   *r.cost_usd);
}

TEST_F(AccountingE2E, UsageLimitIsLimitedAndHoldsTheQueue) {
  // The x-should-retry header tells the client not to try again, so the run ends on the refusal
  // instead of waiting through retries.
  script_model(Json::array(), {{"fail",
                                {{"status", 429},
                                 {"type", "rate_limit_error"},
                                 {"message", "Number of request tokens has exceeded your limit"},
                                 {"headers", {{"x-should-retry", "false"}}}}}});
  app::App state = make_app();
  const run::Run r = run_task(state);
  EXPECT_EQ(r.status, "limited") << r.summary;
  EXPECT_EQ(r.api_error, 429);
  const auto hold = state.lock()->hold;
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->reason, "limit");
  ASSERT_TRUE(hold->until);
  // 14 * 60 is 840 s. The clock is read after the hold was set, so part of the waiting time has
  // already passed by now.
  EXPECT_GT(*hold->until, util::unix_seconds(util::Clock::now()) + 14 * 60);
  // Counted after the first run has ended, so a higher number later can only come from another
  // run.
  const size_t requests = model_->requests().size();
  expect_no_automatic_run(state, task_id_);
  EXPECT_EQ(model_->requests().size(), requests) << "no second run reached the API";
}

TEST_F(AccountingE2E, RefusedSignInIsSigninAndHoldsUntilLifted) {
  script_model(Json::array(), {{"fail",
                                {{"status", 401},
                                 {"type", "authentication_error"},
                                 {"message", "invalid x-api-key"},
                                 {"headers", {{"x-should-retry", "false"}}}}}});
  app::App state = make_app();
  const run::Run r = run_task(state);
  EXPECT_EQ(r.status, "signin") << r.summary;
  // Unlike the usage limit, this hold has no end time: waiting does not lift it, clear_hold()
  // does.
  EXPECT_EQ(state.lock()->hold, (app::Hold{"signin", std::nullopt}));
  expect_no_automatic_run(state, task_id_);
  EXPECT_TRUE(state.clear_hold());
  run::NoNotifier none;
  // The helper above left the task queued, so there is a job to take without a new enqueue. Its
  // outcome is not checked.
  EXPECT_TRUE(run::work_once(state, none)) << "Try again lets the queue go";
}

TEST_F(AccountingE2E, SilentStreamIsStalledWithinTheWindow) {
  // The task's limit is 5 minutes; a minute lasts 10 s here and the stall
  // window is one minute, so the watchdog must end the run long before it.
  run::set_limit_minute_for_tests(std::chrono::seconds(10));
  script_model(Json::array(), {{"silent", true}});
  app::App state = make_app();
  // Has to be set before the run starts. One minute is 10 s here, against 5 * 10 = 50 s for the
  // task's time limit.
  state.lock()->prefs.stall_min = 1;
  const auto began = std::chrono::steady_clock::now();
  const run::Run r = run_task(state);
  EXPECT_EQ(r.status, "stalled") << r.summary;
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(50))
      << "ended before the time limit";
  EXPECT_TRUE(processes_running(std::string(AGENT_TEST_DIR) + "/node_modules/.bin/claude").empty());
}

TEST_F(AccountingE2E, SpentDailyBudgetHoldsAutomaticRunsButNotOnesStartedByHand) {
  script_model(Json::array({Json::array({say("好了")})}));
  app::App state = make_app();
  // Small enough that one run with a real cost spends it. The first run still starts, because
  // nothing has been spent before it.
  state.lock()->prefs.daily_budget_usd = 0.000001;
  ASSERT_EQ(run_task(state).status, "ok");
  const auto hold = state.lock()->hold;
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->reason, "budget");
  expect_no_automatic_run(state, task_id_);
  // The task is still queued from the refused automatic attempt; asking for it by hand is what
  // lets the worker take it past the same hold.
  state.enqueue_by_hand(task_id_);
  run::NoNotifier none;
  EXPECT_TRUE(run::work_once(state, none));
  // The first run and the one started by hand; the held attempt left no record.
  EXPECT_EQ(state.lock()->runs.size(), 2u);
}

}  // namespace

}  // namespace agent_test
