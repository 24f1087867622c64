// Agent groups left behind by an application process that died are ended at
// the next start, and nothing that is not provably theirs is ever signalled.
#include "proc/agent_record.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "platform/process.hpp"
#include "proc/process_group.hpp"
#include "proc/spawn.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class AgentRecordTest : public ::testing::Test {
 protected:
  fs::path records() const { return root_ / ".workhand" / "agents"; }

  run::Command agent(const std::string& body, const std::string& mark) {
    auto path = root_ / "agent.sh";
    testkit::write(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return run::Command{path, {}, root_.path(), {"PATH=/usr/bin:/bin", mark}};
  }

  // Plays an application process that starts an agent, records it and dies
  // without cleaning up. Returns the agent's group id.
  pid_t start_agent_and_die(const std::string& body) {
    mark_ = run::new_agent_mark();
    const std::string& mark = mark_;
    run::Command cmd = agent(body, mark);
    const pid_t app = fork();
    if (app == 0) {
      auto child = run::spawn(cmd);
      if (child) run::record_agent(root_.path(), run::describe_agent(child->pid, mark));
      _exit(child ? 0 : 1);
    }
    int status = 0;
    waitpid(app, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const auto& e : fs::directory_iterator(records())) return std::stoi(e.path().stem());
    return -1;
  }

  // Nothing a failed case started outlives the test.
  void TearDown() override {
    if (!mark_.empty()) run::end_group(0, mark_, std::chrono::milliseconds(0));
  }

  static bool eventually(const std::function<bool()>& cond) {
    for (int i = 0; i < 100 && !cond(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return cond();
  }

  testkit::TempDir root_;
  std::string mark_;
};

TEST_F(AgentRecordTest, GroupOfDeadApplicationIsEndedAtNextStart) {
  // One child leaves the group for a session of its own, as the agent's shell
  // tool does with every command; it still carries the run's mark.
  const pid_t group = start_agent_and_die("sleep 1000 & setsid sleep 1002 & sleep 1000");
  ASSERT_GT(group, 1);
  ASSERT_TRUE(eventually(
      [&] { return platform::processes_with_env(mark_).size() == 4; }));  // sh and 3 sleeps
  run::end_stray_agents(root_.path());
  EXPECT_TRUE(eventually([&] { return !run::group_alive(group, mark_); }));
  EXPECT_TRUE(fs::is_empty(records()));
}

TEST_F(AgentRecordTest, MembersOutlivingTheirLeaderAreEndedOnlyWhenMarked) {
  // The leader exits at once; one child keeps the run's mark, one is started
  // without it and so cannot be told from an unrelated process.
  const pid_t group =
      start_agent_and_die("sleep 1000 & env -u FERRULE_AGENT_MARK sleep 1001 & exit 0");
  ASSERT_GT(group, 1);
  ASSERT_TRUE(eventually([&] { return platform::group_members(group).size() == 2; }));
  // While the leader's exit is unreaped it still proves the group is ours.
  ASSERT_TRUE(eventually([&] { return !platform::process_info(group); }));
  run::end_stray_agents(root_.path());
  EXPECT_TRUE(platform::processes_with_env(mark_).empty());
  auto left = platform::group_members(group);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(platform::started_with_env(left[0].pid, mark_));
  kill(left[0].pid, SIGKILL);
  EXPECT_TRUE(fs::is_empty(records()));
}

TEST_F(AgentRecordTest, ProcessNotProvablyTheRecordedOneIsNeverSignalled) {
  struct Case {
    const char* what;
    std::function<void(run::AgentRecord&)> change;
    bool record_kept;
  };
  const std::vector<Case> cases = {
      {"the number now belongs to another process, without the run's mark",
       [](run::AgentRecord& r) {
         r.start += 1;
         r.mark = run::new_agent_mark();
         r.owner_pid = 0;
       },
       false},
      {"the record comes from another boot",
       [](run::AgentRecord& r) {
         r.boot = "another-boot";
         r.owner_pid = 0;
       },
       false},
      {"the application that recorded it still runs", [](run::AgentRecord&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string mark = run::new_agent_mark();
    auto child = run::spawn(agent("exec sleep 1000", mark));
    ASSERT_TRUE(child.ok()) << child.error();
    run::AgentRecord rec = run::describe_agent(child->pid, mark);
    c.change(rec);
    run::record_agent(root_.path(), rec);
    run::end_stray_agents(root_.path());
    EXPECT_TRUE(run::group_alive(child->pid));
    EXPECT_EQ(fs::exists(records() / (std::to_string(child->pid) + ".json")), c.record_kept);
    run::forget_agent(root_.path(), child->pid);
    run::end_group(child->pid, "", std::chrono::milliseconds(0));
    run::reap(child->pid);
  }
}

// The pid and start of an application process that has ended.
std::pair<int, uint64_t> dead_process() {
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  std::optional<platform::ProcessInfo> info;
  while (!(info = platform::process_info(pid)))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return {pid, info->start};
}

TEST_F(AgentRecordTest, ForgedRecordsSignalNothingTheyCannotProveTheirs) {
  // The records lie in the workspace, where the agent can write.
  struct Case {
    const char* what;
    bool victim_first;  // the victim starts before the recording application
    std::function<std::string(const std::string& unique)> victim_entry;
    std::function<void(run::AgentRecord&, pid_t victim, const std::string& entry)> forge;
  };
  const std::vector<Case> cases = {
      {"a mark naming another variable of the user's session", false,
       [](const std::string& u) { return "HOME=/home/u-" + u; },
       [](run::AgentRecord& r, pid_t, const std::string& entry) { r.mark = entry; }},
      {"a mark of the right name but another form", false,
       [](const std::string& u) { return "FERRULE_AGENT_MARK=" + u + "-x"; },
       [](run::AgentRecord& r, pid_t, const std::string& entry) { r.mark = entry; }},
      {"a well-formed mark carried by a process older than the application", true,
       [](const std::string&) { return run::new_agent_mark(); },
       [](run::AgentRecord& r, pid_t, const std::string& entry) {
         r.start = 1;
         r.mark = entry;
       }},
      {"a group leader older than the application", true,
       [](const std::string&) { return run::new_agent_mark(); },
       [](run::AgentRecord& r, pid_t victim, const std::string& entry) {
         r.pid = victim;
         r.start = platform::process_info(victim)->start;
         r.mark = entry;
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string entry = c.victim_entry(std::to_string(getpid()) + "-" + std::to_string(n++));
    std::optional<run::ChildProcess> victim;
    auto start_victim = [&] {
      auto child = run::spawn(agent("exec sleep 1000", entry));
      ASSERT_TRUE(child.ok()) << child.error();
      victim = std::move(*child);
    };
    if (c.victim_first) {
      start_victim();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // start times in ticks
    }
    const auto [owner, owner_start] = dead_process();
    if (!c.victim_first) start_victim();
    ASSERT_TRUE(victim);
    // A leader that is long gone; the record names its start one tick later.
    run::AgentRecord rec{owner, owner_start + 1, "", owner, owner_start, platform::boot_id()};
    c.forge(rec, victim->pid, entry);
    run::record_agent(root_.path(), rec);
    run::end_stray_agents(root_.path());
    EXPECT_TRUE(run::group_alive(victim->pid)) << "the victim was signalled";
    EXPECT_TRUE(fs::is_empty(records()));
    run::end_group(victim->pid, "", std::chrono::milliseconds(0));
    run::reap(victim->pid);
  }
}

TEST_F(AgentRecordTest, DamagedRecordIsDropped) {
  testkit::write(records() / "123.json", "{not json");
  run::end_stray_agents(root_.path());
  EXPECT_TRUE(fs::is_empty(records()));
}

}  // namespace
