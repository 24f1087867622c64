// Supervision of a real child process: a small shell script stands in for the
// agent, so that each way an agent can end or misbehave is exercised for real.
#include "proc/agent_process.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <vector>

#include "proc/agent_record.hpp"
#include "proc/process_group.hpp"
#include "testkit/temp_dir.hpp"

namespace {

using std::chrono::milliseconds;

// What one run produced: how it ended, its lines per stream, and the pid, which stays -1 if the
// start was never reported.
struct Outcome {
  run::AgentEnd end;
  std::vector<std::string> out, err;
  pid_t pid = -1;
};

class AgentProcessTest : public ::testing::Test {
 protected:
  // Each call gets a numbered file of its own, so one test can hold several scripts. Without the
  // executable bit the script serves as a program that cannot be started.
  std::filesystem::path script(const std::string& body, bool executable = true) {
    auto path = dir_ / ("agent-" + std::to_string(++count_) + ".sh");
    testkit::write(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  // Nothing a failed case started outlives the test.
  void TearDown() override { run::end_group(0, mark_, std::chrono::milliseconds(0)); }

  // The mark is passed as an environment entry, so processes the agent starts inherit it and can
  // be recognised even after leaving its group.
  run::Command cmd(const std::filesystem::path& program) {
    return run::Command{program, {}, dir_.path(), {"PATH=/usr/bin:/bin", mark_}};
  }

  // Runs the script; `stop_on` makes the stop request true a few looks after
  // that stdout line is seen (by then the script has done its next step).
  Outcome run(const std::filesystem::path& program, const std::string& input, milliseconds limit,
              const std::string& stop_on = "") {
    Outcome o;
    std::atomic<bool> stop{false};
    int looks_after = 0;
    run::Supervision sup;
    sup.limit = limit;
    sup.mark = mark_;
    // The counter moves only once `stop` is set, because && skips the right side before that. The
    // first three looks after it still answer false; the fourth requests the stop.
    sup.stop_requested = [&] { return stop && ++looks_after > 3; };
    sup.on_start = [&](pid_t pid) { o.pid = pid; };
    sup.on_out = [&](std::string_view line) {
      // The line is copied, since the view need not stay valid after the handler returns.
      o.out.emplace_back(line);
      if (!stop_on.empty() && line == stop_on) stop = true;
    };
    sup.on_err = [&](std::string_view line) { o.err.emplace_back(line); };
    auto end = run::run_agent(cmd(program), input, sup);
    // ASSERT cannot be used in a function that returns a value, so a failed start is reported here
    // and the outcome keeps its defaults.
    EXPECT_TRUE(end.ok()) << end.error();
    if (end) o.end = *end;
    return o;
  }

  testkit::TempDir dir_;
  int count_ = 0;
  // GoogleTest builds a new fixture object for each test, so each test has its own mark and its
  // clean-up cannot reach another test's processes.
  std::string mark_ = run::new_agent_mark();
};

// One way for an agent to end. `stop_on` is the output line that triggers a stop request, empty
// for none; `code` has no value when the agent did not exit by itself.
struct EndingCase {
  const char* what;
  const char* body;
  int limit_ms;
  const char* stop_on;
  run::StopReason stop;
  std::optional<int> code;
  std::vector<std::string> out;
};

// Every case must also leave no process of the agent's group behind.
TEST_F(AgentProcessTest, EndingsAreClassifiedAndLeaveNoProcessBehind) {
  // The cases separate the reason from the exit code. A time limit or stop request sets the reason
  // and leaves no code; an agent killed by a foreign signal has neither. Limits of 300 ms are
  // meant to expire, while 60000 only keeps a hanging test from running forever.
  const std::vector<EndingCase> cases = {
      {"exit code and lines in order, CR LF and a last line without line feed",
       "printf 'a\\r\\nb\\n\\npartial'; exit 3",
       60000,
       "",
       run::StopReason::none,
       3,
       {"a", "b", "", "partial"}},
      {"time limit ends an agent that ignores SIGTERM (children included)",
       "trap '' TERM; echo started; while :; do sleep 1; done",
       300,
       "",
       run::StopReason::timeout,
       std::nullopt,
       {"started"}},
      {"stop request ends the agent whatever it printed",
       "echo hi; sleep 1000; echo never",
       60000,
       "hi",
       run::StopReason::stopped,
       std::nullopt,
       {"hi"}},
      {"children that keep the output open do not hold the run past the agent's exit",
       "sleep 1000 & echo bye; exit 0",
       60000,
       "",
       run::StopReason::none,
       0,
       {"bye"}},
      {"children left running in the background end with the run",
       "sleep 1000 >/dev/null 2>&1 & exit 4",
       60000,
       "",
       run::StopReason::none,
       4,
       {}},
      {"an agent that closed its outputs stays under the time limit",
       "echo last; exec >&- 2>&-; sleep 1000",
       300,
       "",
       run::StopReason::timeout,
       std::nullopt,
       {"last"}},
      {"an agent that closed its outputs can still be stopped",
       "echo last; exec >&- 2>&-; sleep 1000",
       60000,
       "last",
       run::StopReason::stopped,
       std::nullopt,
       {"last"}},
      {"an agent killed by a signal has no exit code",
       "kill -9 $$",
       60000,
       "",
       run::StopReason::none,
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = run(script(c.body), "", milliseconds(c.limit_ms), c.stop_on);
    EXPECT_EQ(o.end.stop, c.stop);
    EXPECT_EQ(o.end.exit_code, c.code);
    EXPECT_EQ(o.out, c.out);
    // Checked before the group is looked up, because -1 is no process id to search for.
    ASSERT_GT(o.pid, 0);
    EXPECT_FALSE(run::group_alive(o.pid, mark_));
  }
}

// The script puts one child in a session of its own, outside the agent's group, so ending the
// group alone would miss it. The exception must reach the caller, but only after both are gone.
TEST_F(AgentProcessTest, HandlerThatThrowsLeavesNoProcessBehind) {
  pid_t pid = -1;
  run::Supervision sup;
  sup.mark = mark_;
  // The pid is saved here because a call that throws returns no result to take it from.
  sup.on_start = [&](pid_t p) { pid = p; };
  sup.on_out = [](std::string_view) { throw std::runtime_error("handler failed"); };
  EXPECT_THROW(run::run_agent(cmd(script("setsid sleep 1000 & echo hi; sleep 1000")), "", sup),
               std::runtime_error);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(run::group_alive(pid, mark_));
}

TEST_F(AgentProcessTest, LargeInputIsFedWhileOutputIsRead) {
  // `cat` answers as it reads: writing the whole input before reading would
  // deadlock once both pipes are full.
  std::string input;
  // The numbered lines come to 1,088,890 bytes, far more than a pipe usually holds, and the
  // numbers would show a lost or reordered line.
  for (int i = 0; i < 100000; ++i) input += "line " + std::to_string(i) + "\n";
  Outcome o = run(script("exec cat"), input, milliseconds(60000));
  ASSERT_EQ(o.out.size(), 100000u);
  EXPECT_EQ(o.out.front(), "line 0");
  EXPECT_EQ(o.out.back(), "line 99999");
  EXPECT_EQ(o.end.exit_code, 0);
}

// The script exits without reading, and 8 MiB cannot fit in the pipe, so part of the input is
// still unwritten at that moment.
TEST_F(AgentProcessTest, AgentThatNeverReadsItsInputEndsNormally) {
  // The unread input meets a closed pipe: EPIPE, never a SIGPIPE that would end this process.
  Outcome o = run(script("echo ok; exit 0"), std::string(8 << 20, 'x'), milliseconds(60000));
  EXPECT_EQ(o.out, std::vector<std::string>{"ok"});
  EXPECT_EQ(o.end.exit_code, 0);
}

TEST_F(AgentProcessTest, StderrFloodDoesNotBlockStdout) {
  // About 2.4 MB goes to stderr between the two stdout lines. If stderr were not drained
  // meanwhile, the script would block and "second" would never be printed.
  Outcome o = run(script("echo first; yes errline | head -n 300000 >&2; echo second"), "",
                  milliseconds(60000));
  EXPECT_EQ(o.out, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(o.err.size(), 300000u);
  EXPECT_EQ(o.err.back(), "errline");
}

TEST_F(AgentProcessTest, MultiMegabyteLinesAndInvalidUtf8ArriveWhole) {
  // The first line is six million letters and arrives over many reads, yet must be delivered as
  // one line. The second holds two bytes that are never valid UTF-8 and must come through
  // unaltered.
  Outcome o = run(script("head -c 6000000 /dev/zero | tr '\\0' a; echo; printf '\\377\\376 x\\n'"),
                  "", milliseconds(60000));
  ASSERT_EQ(o.out.size(), 2u);
  EXPECT_EQ(o.out[0], std::string(6000000, 'a'));
  EXPECT_EQ(o.out[1], "\xff\xfe x");
}

// A failed start is returned as an error holding the bare system message, and the start handler is
// not called, so no caller ever sees a pid for it.
TEST_F(AgentProcessTest, ProgramThatCannotStartGivesTheSystemsText) {
  struct Case {
    const char* what;
    std::filesystem::path program;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"missing program", dir_ / "no-such-agent", "No such file or directory"},
      {"not executable", script("exit 0", false), "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool started = false;
    run::Supervision sup;
    sup.on_start = [&](pid_t) { started = true; };
    auto end = run::run_agent(cmd(c.program), "prompt", sup);
    ASSERT_FALSE(end.ok());
    EXPECT_EQ(end.error(), c.text);
    EXPECT_FALSE(started);
  }
}

TEST_F(AgentProcessTest, AgentRunsInItsFolderWithExactlyTheGivenEnvironment) {
  auto program = script("pwd; env | sort");
  run::Command s = cmd(program);
  // Replaces the fixture's environment completely, mark included, so the comparison below can be
  // exact.
  s.env = {"PATH=/usr/bin:/bin", "ONLY=this"};
  std::vector<std::string> out;
  run::Supervision sup;
  sup.on_out = [&](std::string_view l) { out.emplace_back(l); };
  ASSERT_TRUE(run::run_agent(s, "", sup).ok());
  ASSERT_FALSE(out.empty());
  // A temporary folder may be reached through a symbolic link, so the expected path is resolved
  // before the comparison.
  EXPECT_EQ(std::filesystem::path(out[0]), std::filesystem::canonical(dir_.path()));
  std::vector<std::string> env(out.begin() + 1, out.end());
  // The shell sets these three by itself, so they say nothing about what was passed to it.
  std::erase_if(env, [](const std::string& v) {
    return v.starts_with("PWD=") || v.starts_with("SHLVL=") || v.starts_with("_=");
  });
  EXPECT_EQ(env, (std::vector<std::string>{"ONLY=this", "PATH=/usr/bin:/bin"}));
}

}  // namespace
