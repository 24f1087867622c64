// The notify command: what its environment holds, how its failures read, that
// it is ended with its whole group at the limit, that runs never overlap and
// that a failure is kept for Settings and never retried.
#include "run/notify_command.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <thread>

#include "i18n/i18n.hpp"
#include "testkit/own_vars.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const run::Notification NOTE{"sheet_waiting", "日报 等待确认",
                             "删除 \"旧\" 分支 $HOME `id`\n第二行", "日报"};

// Quoted for the shell: the path inside single quotes.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

class NotifyCommand : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set("en"); }
  void TearDown() override { i18n::set("zh"); }
  testkit::TempDir dir;
};

TEST_F(NotifyCommand, GetsTheNotificationInItsEnvironmentAndNoneOfFerrulesOwnVariables) {
  apptest::OwnVars own;
  apptest::ScopedEnv env;
  // A variable of the same name in ferrule's own environment must not win.
  env.set("FERRULE_EVENT", "stale");
  const std::string command =
      "printf %s \"$FERRULE_EVENT\" > " + q(dir / "event") + "; printf %s \"$FERRULE_TITLE\" > " +
      q(dir / "title") + "; printf %s \"$FERRULE_BODY\" > " + q(dir / "body") +
      "; printf %s \"$FERRULE_TASK\" > " + q(dir / "task") + "; env > " + q(dir / "env");
  ASSERT_TRUE(run::run_notify_command(command, NOTE).ok());
  EXPECT_EQ(testkit::read(dir / "event"), NOTE.event);
  EXPECT_EQ(testkit::read(dir / "title"), NOTE.title);
  EXPECT_EQ(testkit::read(dir / "body"), NOTE.body);
  EXPECT_EQ(testkit::read(dir / "task"), NOTE.task);
  const std::string all = testkit::read(dir / "env");
  apptest::expect_child_env(all);
  EXPECT_EQ(all.find("stale"), std::string::npos) << all;
}

TEST_F(NotifyCommand, FailuresSayWhatWentWrong) {
  struct Case {
    const char* command;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"echo 'to stdout'; echo 'no route to host' >&2; exit 3",
       {"exit code 3", "no route to host"}},
      {"echo 'only on stdout'; exit 1", {"exit code 1", "only on stdout"}},
      {"no-such-program-here", {"exit code 127", "not found"}},
      {"echo dying >&2; kill -KILL $$", {"ended by a signal", "dying"}},
  };
  for (const Case& c : cases) {
    const util::Status st = run::run_notify_command(c.command, NOTE);
    ASSERT_FALSE(st.ok()) << c.command;
    for (const std::string& part : c.said) {
      EXPECT_NE(st.error().find(part), std::string::npos) << c.command << ": " << st.error();
    }
  }
}

TEST_F(NotifyCommand, IsEndedWithItsWholeGroupAtTheLimit) {
  // A command that leaves a child behind and never ends itself.
  const fs::path pid_file = dir / "child.pid";
  const std::string command = "sleep 600 & echo $! > " + q(pid_file) + "; wait";
  const util::Status st = run::run_notify_command(command, NOTE, 500ms);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("did not finish within its limit of 1 s"), std::string::npos) << st.error();
  const pid_t child = std::stoi(testkit::read(pid_file));
  // Ended and reaped by init, or at most a zombie: it runs no more.
  const std::string stat = testkit::read("/proc/" + std::to_string(child) + "/stat");
  EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
}

// Submits and waits for the outcome.
util::Status submitted(run::NotifyCommands& runner, const std::string& command) {
  auto done = std::make_shared<std::promise<util::Status>>();
  auto ended = done->get_future();
  EXPECT_TRUE(runner.submit(command, NOTE, [done](const util::Status& s) { done->set_value(s); }));
  return ended.get();
}

TEST_F(NotifyCommand, RunsOneAtATimeKeepsTheLastFailureAndNeverRetries) {
  run::NotifyCommands runner;
  EXPECT_FALSE(runner.submit("", NOTE)) << "an empty command runs nothing";
  // Each run holds a lock folder while it works: a second run inside it notes an overlap.
  const fs::path lock = dir / "lock", log = dir / "log";
  const std::string command = "mkdir " + q(lock) + " || echo overlap >> " + q(log) +
                              "; sleep 0.2; rmdir " + q(lock) + "; echo run >> " + q(log);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(runner.submit(command, NOTE));
  EXPECT_TRUE(submitted(runner, command).ok());
  EXPECT_EQ(testkit::read(log), "run\nrun\nrun\nrun\n");
  EXPECT_TRUE(runner.status_json()["error"].is_null());

  const fs::path tries = dir / "tries";
  EXPECT_FALSE(submitted(runner, "echo try >> " + q(tries) + "; echo refused >&2; exit 2").ok());
  // The next run starts only after the failed one: had it been retried, the
  // retry would have run before.
  EXPECT_TRUE(submitted(runner, "true").ok());
  EXPECT_EQ(testkit::read(tries), "try\n");
}

TEST_F(NotifyCommand, StatusShowsTheLastFailureUntilARunSucceeds) {
  run::NotifyCommands runner;
  EXPECT_FALSE(submitted(runner, "echo 'bad token' >&2; exit 4").ok());
  const util::Json failed = runner.status_json();
  EXPECT_NE(failed["error"].get<std::string>().find("bad token"), std::string::npos) << failed;
  EXPECT_TRUE(failed["failed_at"].is_number()) << failed;
  EXPECT_FALSE(failed["busy"].get<bool>());
  EXPECT_TRUE(submitted(runner, "true").ok());
  EXPECT_TRUE(runner.status_json()["error"].is_null());
}

}  // namespace
