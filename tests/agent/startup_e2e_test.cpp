// The ferrule executable on its own: start-up finds the agent through the
// login shell's search path and the home folder, and the scheduler and the
// worker run a due task without anyone asking.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "agent/e2e_fixture.hpp"
#include "history/history.hpp"
#include "proc/agent_spawn.hpp"
#include "ws/tasks.hpp"

namespace agent_test {

namespace {

// The environment ferrule is started with: this test's, with its settings file
// and a plain login shell.
std::vector<std::string> ferrule_env(const fs::path& settings) {
  std::vector<std::string> env;
  for (const auto& [name, value] : run::own_environment()) {
    if (name != "WORKHAND_SETTINGS" && name != "SHELL" && name != "WORKHAND_WEB")
      env.push_back(name + "=" + value);
  }
  env.push_back("WORKHAND_SETTINGS=" + settings.string());
  env.push_back("WORKHAND_WEB=127.0.0.1:0");  // the page on a free port, whatever the display
  env.push_back("SHELL=/bin/sh");
  return env;
}

template <class Cond>
void wait_until(Cond cond) {
  while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(AgentE2E, FerruleRunsADueTaskByItself) {
  script_model(Json::array({Json::array({say("定时任务做完了。")})}));
  const fs::path settings = dir_ / "settings.json";
  testkit::write(settings, Json{{"root", root_.string()}}.dump());
  auto ferrule = run::spawn({FERRULE_EXE, {}, dir_.path(), ferrule_env(settings)});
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

TEST_F(AgentE2E, AgentLeftByAKilledFerruleIsEndedAtTheNextStart) {
  const std::string keep = (root_ / "keep-running.txt").string();
  testkit::write(keep, "");
  struct KillLeftovers {  // after a failure only
    std::string needle;
    ~KillLeftovers() {
      for (int pid : processes_running(needle)) ::kill(pid, SIGKILL);
    }
  } leftovers{"tail -f " + keep};
  script_model(Json::array({Json::array({tool("Bash", {{"command", "tail -f " + keep}})})}));
  const fs::path settings = dir_ / "settings.json";
  testkit::write(settings, Json{{"root", root_.string()}}.dump());
  auto first = run::spawn({FERRULE_EXE, {}, dir_.path(), ferrule_env(settings)});
  ASSERT_TRUE(first.ok()) << first.error();
  wait_until([&] { return !processes_running("tail -f " + keep).empty(); });
  ::kill(first->pid, SIGKILL);  // dies without any clean-up
  run::reap(first->pid);
  ASSERT_FALSE(processes_running("tail -f " + keep).empty()) << "the agent's command outlives it";

  ASSERT_TRUE(ws::set_enabled(root_, task_id_, false).ok());  // no new run meanwhile
  auto second = run::spawn({FERRULE_EXE, {}, dir_.path(), ferrule_env(settings)});
  ASSERT_TRUE(second.ok()) << second.error();
  wait_until([&] { return processes_running("tail -f " + keep).empty(); });
  wait_until([&] { return fs::is_empty(root_ / ".workhand/agents"); });
  ::kill(second->pid, SIGTERM);
  run::reap(second->pid);
}

}  // namespace

}  // namespace agent_test
