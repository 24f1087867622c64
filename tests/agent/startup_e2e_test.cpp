// The ferrule executable on its own: start-up finds the agent through the
// login shell's search path and the home folder, and the scheduler and the
// worker run a due task without anyone asking.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "agent/e2e_fixture.hpp"
#include "run/agent_spawn.hpp"
#include "run/history.hpp"

namespace agent_test {

namespace {

TEST_F(AgentE2E, FerruleRunsADueTaskByItself) {
  script_model(Json::array({Json::array({say("定时任务做完了。")})}));
  const fs::path settings = dir_ / "settings.json";
  testkit::write(settings, Json{{"root", root_.string()}}.dump());
  std::vector<std::string> env;
  for (const auto& [name, value] : run::own_environment()) {
    if (name != "WORKHAND_SETTINGS" && name != "SHELL") env.push_back(name + "=" + value);
  }
  env.push_back("WORKHAND_SETTINGS=" + settings.string());
  env.push_back("SHELL=/bin/sh");
  auto ferrule = run::spawn({FERRULE_EXE, {}, dir_.path(), env});
  ASSERT_TRUE(ferrule.ok()) << ferrule.error();

  // The task has never run, so its schedule makes it due at the first look.
  std::vector<run::Run> history;
  while (history.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    history = run::read_history(run::history_path(root_));
    ASSERT_FALSE(run::has_exited(ferrule->pid)) << "ferrule ended early";
  }
  ::kill(ferrule->pid, SIGTERM);
  run::reap(ferrule->pid);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].task_id, task_id_);
  EXPECT_EQ(history[0].status, "ok") << history[0].summary;
  EXPECT_EQ(history[0].summary, "定时任务做完了。");
  EXPECT_NE(testkit::read(settings).find("\"root\""), std::string::npos);
}

}  // namespace

}  // namespace agent_test
