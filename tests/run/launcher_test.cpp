// A run from the queue to the history file, with a shell script standing in
// for the agent: how each ending is classified and recorded, what the agent is
// given, and that secrets never reach the log, the steps or the summary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "acct/store.hpp"
#include "app/app.hpp"
#include "app/exit_hook.hpp"
#include "app/flags.hpp"
#include "history/history.hpp"
#include "history/steps_log.hpp"
#include "i18n/i18n.hpp"
#include "platform/dynlib.hpp"
#include "proc/time_limit.hpp"
#include "run/engine.hpp"
#include "stream/stream.hpp"
#include "testkit/own_vars.hpp"
#include "testkit/short_memory.hpp"
#include "testkit/temp_dir.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "workspace_test.hpp"
#include "ws/layout.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Keeps the notifications in the order they come instead of showing them. There is no lock: in the
// tests that run the worker on its own thread, `shown` is read only after that thread has been
// joined.
class RecordingNotifier : public run::Notifier {
 public:
  void notify(const run::Notification& note) override { shown.push_back(note); }
  std::vector<run::Notification> shown;
};

// A stream-json line of the agent.
std::string say_line(const std::string& text) {
  // The text is pasted into the JSON as it stands, so a caller passes it already JSON-escaped. It
  // must not hold a single quote either, because print() puts the line between single quotes for
  // the shell. Backslashes survive, since printf's %s leaves its argument alone.
  return R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + text + R"("}]}})";
}
// Both values go in unescaped, under the same conditions as the text of say_line().
std::string tool_line(const std::string& name, const std::string& command) {
  return R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":")" + name +
         R"(","input":{"command":")" + command + R"("}}]}})";
}
// The line that sets the run's summary. `error` fills is_error, which is only half of the verdict:
// the exit code can still turn a clean result into a failure.
std::string result_line(const std::string& text, bool error) {
  return R"({"type":"result","result":")" + text + R"(","is_error":)" + (error ? "true" : "false") +
         "}";
}
// Shell text that prints `line` followed by a line feed.
std::string print(const std::string& line) { return "printf '%s\\n' '" + line + "'\n"; }

// Gives each test a workspace with one saved task, a notifier that records, and helpers to run a
// queued job to its end. Agents are shell scripts, so a test decides exactly what is printed, how
// long it lasts and how it exits.
class LauncherTest : public run_test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ws::Task task;
    task.name = "日报";
    // Counted in minutes whose length set_limit_minute_for_tests() sets. With a minute of 200 ms
    // this task is cut off after 200 ms, while the summary still speaks of 1 minute.
    task.timeout_min = 1;
    task.mode = "auto";
    task.body = "write the report";
    auto id = ws::save_task(root_, task);
    ASSERT_TRUE(id.ok()) << id.error();
    task_id_ = *id;
  }

  // An executable stand-in whose first step is to read the whole prompt.
  fs::path agent(const std::string& body) { return stand_in("cat >/dev/null\n" + body); }

  /// Waits until the newest run holds at least `count` steps.
  static void wait_for_steps(const app::App& state, size_t count) {
    while (true) {
      {
        // The inner block gives the lock back before the sleep, so that the worker can take it and
        // add the awaited step.
        app::Locked in = state.lock();
        if (!in->runs.empty() && in->runs.back().steps.size() >= count) return;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
  }

  // Queues `id` and lets the worker run it to its end; the run as recorded.
  run::Run run_task(app::App& state, const std::string& id) {
    // work_once() does the whole run on the calling thread, so once it returns the run must no
    // longer be current and its process id must be cleared.
    state.enqueue(id);
    EXPECT_TRUE(run::work_once(state, notifier_));
    app::Locked in = state.lock();
    EXPECT_FALSE(in->current.has_value());
    EXPECT_FALSE(in->pid.has_value());
    // The copy is made while the lock is still held, so the caller can read the run without
    // locking.
    return in->runs.back();
  }

  static std::vector<std::string> kinds(const run::Run& r) {
    std::vector<std::string> out;
    for (const auto& s : r.steps) out.push_back(s.kind);
    return out;
  }

  std::string task_id_;
  RecordingNotifier notifier_;
};

// One agent script and all that its run must leave behind. `minute_ms` is the length of a minute
// for the time limit, and an empty `notification_title` means that nothing may be shown.
struct EndingCase {
  const char* what;
  std::string script;
  int minute_ms;
  std::string status;
  std::string summary;
  std::vector<std::string> step_kinds;
  std::optional<std::string> notification_title;
};

TEST_F(LauncherTest, EachEndingIsClassifiedRecordedAndNotified) {
  std::string thirty_err_lines =
      "i=1; while [ $i -le 30 ]; do echo \"e$i\" >&2; i=$((i+1)); done\n";
  // Expected stderr quotes, joined by single spaces. The script prints e1 to e30, so the last 20
  // lines are e11 to e30; the flood gives the same word 20 times.
  std::string tail, floods;
  for (int i = 11; i <= 30; ++i) tail += (i > 11 ? " e" : "e") + std::to_string(i);
  for (int i = 0; i < 20; ++i) floods += i > 0 ? " flood" : "flood";
  // Each list of kinds begins with the "say" of the start step and closes with the step for the
  // ending, "done" or "err", so a script that prints one text and one tool call gives say, say,
  // tool, done. Stderr is quoted only where no result line came. Lines are joined by a space,
  // which is why an empty line followed by "last" reads " last". A flood without line feeds is cut
  // to 4096 characters plus an ellipsis.
  const std::vector<EndingCase> cases = {
      {"result without error and exit 0",
       print(say_line("working")) + print(tool_line("Bash", "ls -la")) +
           print(result_line("all done", false)) + "exit 0",
       60000,
       "ok",
       "all done",
       {"say", "say", "tool", "done"},
       std::nullopt},
      {"result without error but exit 1",
       print(result_line("all done", false)) + "exit 1",
       60000,
       "failed",
       "all done",
       {"say", "err"},
       "日报 失败"},
      {"result flagged as error",
       print(result_line("broke", true)) + "exit 0",
       60000,
       "failed",
       "broke",
       {"say", "err"},
       "日报 失败"},
      {"no result, exit code 2: the last 20 stderr lines",
       thirty_err_lines + "exit 2",
       60000,
       "failed",
       "Claude Code 异常退出（退出码 2）：" + tail,
       {"say", "err"},
       "日报 失败"},
      {"no result: an empty stderr line keeps its place in the tail",
       "echo >&2; echo last >&2; exit 3",
       60000,
       "failed",
       "Claude Code 异常退出（退出码 3）： last",
       {"say", "err"},
       "日报 失败"},
      {"no result, killed by a signal",
       "echo gone >&2; kill -9 $$",
       60000,
       "failed",
       "Claude Code 被结束了（没有退出码，可能是进程被系统或其他程序关掉）gone",
       {"say", "err"},
       "日报 失败"},
      {"a stderr flood of many lines quotes the last 20",
       "yes flood | head -n 200000 >&2; exit 6",
       60000,
       "failed",
       "Claude Code 异常退出（退出码 6）：" + floods,
       {"say", "err"},
       "日报 失败"},
      {"a stderr flood without line feeds quotes its start",
       "head -c 10000000 /dev/zero | tr '\\0' e >&2; exit 5",
       60000,
       "failed",
       "Claude Code 异常退出（退出码 5）：" + std::string(4096, 'e') + "…",
       {"say", "err"},
       "日报 失败"},
      {"over the time limit",
       print(say_line("slow")) + "trap '' TERM; while :; do sleep 1; done",
       200,
       "timeout",
       "超过 1 分钟，已结束",
       {"say", "say", "err"},
       "日报 超时"},
      {"lines that are not JSON, not UTF-8 or several MB long are survived",
       "printf 'not json\\n\\377\\376\\n[1,2]\\n'\n"
       "printf '{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"'\n"
       "head -c 3000000 /dev/zero | tr '\\0' b\nprintf '\"}]}}\\n'\n" +
           print(result_line("fine", false)),
       60000,
       "ok",
       "fine",
       {"say", "say", "done"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The limit is global and outlives a case, so each case sets its own: 60000 ms where the time
    // limit must not matter, 200 ms where it must strike.
    run::set_limit_minute_for_tests(milliseconds(c.minute_ms));
    // The notifier is shared by the cases, so leftovers would spoil the count of one below.
    notifier_.shown.clear();
    app::App state = make_app(agent(c.script));
    run::Run r = run_task(state, task_id_);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(kinds(r), c.step_kinds);
    ASSERT_FALSE(r.steps.empty());
    EXPECT_EQ(r.steps.front().text, "开始运行「日报」");
    // The closing step repeats the summary, so the list of steps alone tells how the run ended.
    EXPECT_EQ(r.steps.back().text, c.summary);
    // The history line holds the finished run; the log holds every step.
    auto history = run::read_history(run::history_path(root_));
    ASSERT_FALSE(history.empty());
    // The cases share one workspace and its history file grows, so this case's run is the last
    // entry.
    EXPECT_EQ(history.back().id, r.id);
    EXPECT_EQ(history.back().status, c.status);
    EXPECT_TRUE(history.back().end.has_value());
    // Steps are read back from the log alone and must match in number, so the start and closing
    // steps have to be in the log too, not just what the agent printed.
    EXPECT_EQ(run::steps_from_log(r.log).size(), r.steps.size());
    if (c.notification_title) {
      ASSERT_EQ(notifier_.shown.size(), 1u);
      EXPECT_EQ(notifier_.shown[0].title, *c.notification_title);
      // A title goes out whole but a body is shortened to 60, which matters for the flood whose
      // summary is over 4096 characters long.
      EXPECT_EQ(notifier_.shown[0].body, run::shorten(c.summary, 60));
    } else {
      EXPECT_TRUE(notifier_.shown.empty());
    }
  }
}

// Neither output is JSON, yet both must be logged whole. The lone byte \377 can't occur in UTF-8
// and is replaced, while the line of 5000000 letters must arrive unsplit, closed by the line feed
// of the final echo. The status is left unchecked because no result line is printed.
TEST_F(LauncherTest, LongLinesAndInvalidUtf8ReachTheLog) {
  app::App state =
      make_app(agent("printf 'x\\377y\\n'; head -c 5000000 /dev/zero | tr '\\0' c; echo"));
  run::Run r = run_task(state, task_id_);
  const std::string log = testkit::read(r.log);
  EXPECT_NE(log.find("x\xEF\xBF\xBDy\n"), std::string::npos) << "invalid bytes become U+FFFD";
  EXPECT_NE(log.find(std::string(5000000, 'c') + "\n"), std::string::npos);
  EXPECT_TRUE(util::is_valid_utf8(log));
}

// These runs end before a first step exists, yet each is still kept among the runs and notified
// like any other failure.
TEST_F(LauncherTest, RunsThatCannotStartFailAtOnce) {
  struct Case {
    const char* what;
    std::string task_id;
    // Path of the agent as found at start-up; nullopt stands for a search that found nothing.
    std::optional<fs::path> claude;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"no task with the id", "t-00000000", dir_ / "bin/claude", "任务文件不见了"},
      {"no agent found at start-up", task_id_, std::nullopt,
       "没找到 Claude Code（claude 命令），请在设置里检查"},
      {"the agent cannot be started", task_id_, dir_ / "no/claude",
       "启动 Claude Code 失败：No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notifier_.shown.clear();
    app::App state = make_app(c.claude);
    run::Run r = run_task(state, c.task_id);
    EXPECT_EQ(r.status, "failed");
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_TRUE(r.steps.empty());
    // The name lives in the task file, so without that file the run is listed under the bare id.
    EXPECT_EQ(r.task, c.task_id == task_id_ ? "日报" : c.task_id);
    ASSERT_EQ(notifier_.shown.size(), 1u);
    EXPECT_EQ(notifier_.shown[0].body, c.summary);
  }
}

TEST_F(LauncherTest, LogThatCannotBeCreatedFailsTheRunWithoutStartingTheAgent) {
  fs::remove_all(root_ / ws::LOGS_DIR);
  // With a plain file in place of the logs folder, no log can be created inside it.
  testkit::write(root_ / ws::LOGS_DIR, "a file where the folder belongs");
  // The script's only act is to leave a file, so the file's absence proves that the agent was
  // never started.
  app::App state = make_app(agent("touch " + (dir_ / "started").string()));
  run::Run r = run_task(state, task_id_);
  EXPECT_EQ(r.status, "failed");
  EXPECT_TRUE(r.summary.starts_with("写日志失败：")) << r.summary;
  EXPECT_FALSE(fs::exists(dir_ / "started"));
}

TEST_F(LauncherTest, StopEndsTheRunAsStoppedWithoutNotification) {
  // The sleep keeps the agent alive far beyond the test, so the run can end early only by being
  // stopped.
  app::App state = make_app(agent(print(say_line("busy")) + "sleep 1000"));
  state.enqueue(task_id_);
  // work_once() blocks until the run is over, so it needs a thread of its own for the stop to come
  // from outside.
  std::thread worker([&] { run::work_once(state, notifier_); });
  // Stop once the agent's own step shows, as the page's stop button would.
  wait_for_steps(state, 2);
  // stop() hands back the object to notify; notify_all() wakes whoever waits on it, so the request
  // is acted on at once.
  state.stop().notify_all();
  worker.join();
  run::Run r = state.lock()->runs.back();
  EXPECT_EQ(r.status, "stopped");
  EXPECT_EQ(r.summary, "已手动停止");
  EXPECT_EQ(r.steps.back().kind, "err");
  EXPECT_TRUE(notifier_.shown.empty());
}

// The script starts a child with setsid, which puts it in a session and process group of its own,
// so ending the agent's group would not reach it. The child's command line holds the path of
// `keep`, unique to this test, by which it can be found afterwards.
TEST_F(LauncherTest, QuittingKillsTheAgentAndItsEscapedChildrenAndTheRunEndsInterrupted) {
  const std::string keep = (dir_ / "keep").string();
  app::App state =
      make_app(agent("setsid tail -f " + keep + " &\n" + print(say_line("busy")) + "sleep 1000"));
  // The file must exist before the run begins, or tail would have nothing to follow and the check
  // for a surviving child would prove nothing.
  testkit::write(keep, "");
  state.enqueue(task_id_);
  std::thread worker([&] { run::work_once(state, notifier_); });
  wait_for_steps(state, 2);
  app::on_exit(state);
  worker.join();
  // The flag is global. It is put back only after the worker has ended, and before another test
  // starts a run that would otherwise count as cut off by quitting.
  run::QUITTING = false;
  run::Run r = state.lock()->runs.back();
  // The status is the same as for a manual stop; only the summary tells the two apart.
  EXPECT_EQ(r.status, "stopped");
  EXPECT_EQ(r.summary, "ferrule 退出时中断了这次运行，下次定时会重新处理");
  EXPECT_TRUE(notifier_.shown.empty());
  // Looks through the command line of each process on the system. Entries that aren't processes
  // have no cmdline to match, and a killed process that has not been reaped yet shows an empty
  // one.
  for (const auto& e : fs::directory_iterator("/proc")) {
    EXPECT_EQ(testkit::read(e.path() / "cmdline").find(keep), std::string::npos);
  }
}

TEST_F(LauncherTest, AgentGetsItsArgumentsFolderEnvironmentAndPrompt) {
  acct::Account key{"prod", "apikey", "", {{"var", "PROD_KEY"}}, "key-value-1234", false};
  ASSERT_TRUE(acct::save(key, std::nullopt).ok());
  ::setenv("CLAUDECODE", "1", 1);
  ::setenv("CLAUDE_CODE_ENTRYPOINT", "cli", 1);
  const fs::path seen = dir_ / "seen";
  fs::create_directories(seen);
  // Written by hand rather than through agent(), whose first step would throw the prompt away;
  // here it is saved for the checks.
  fs::path claude = dir_ / "bin" / "claude";
  // The script stores its stdin, its arguments one per line, its working folder and its
  // environment in four files, then reports success.
  testkit::write(claude, "#!/bin/sh\ncat > " + (seen / "prompt").string() +
                             "\nprintf '%s\\n' \"$@\" > " + (seen / "args").string() + "\npwd > " +
                             (seen / "cwd").string() + "\nenv > " + (seen / "env").string() + "\n" +
                             print(result_line("ok", false)));
  chmod(claude.c_str(), 0755);
  app::App state = make_app(claude);
  ASSERT_EQ(run_task(state, task_id_).status, "ok");
  ::unsetenv("CLAUDECODE");
  ::unsetenv("CLAUDE_CODE_ENTRYPOINT");

  const std::string settings = (root_ / ".workhand/settings.json").string();
  // The whole text is compared, so an extra, missing or reordered argument fails the test.
  EXPECT_EQ(testkit::read(seen / "args"),
            "-p\n--output-format\nstream-json\n--verbose\n"
            "--permission-mode\nbypassPermissions\n--settings\n" +
                settings + "\n");
  // pwd may print the path with symbolic links resolved, so the expected root is resolved too;
  // trim() drops the line feed.
  EXPECT_EQ(fs::path(util::trim(testkit::read(seen / "cwd"))), fs::canonical(root_));
  const std::string env = testkit::read(seen / "env");
  // The line feeds on both sides pin the complete variable: a longer name that ends in PATH, or a
  // longer value, would not match.
  EXPECT_NE(env.find("\nPATH=/usr/bin:/bin\n"), std::string::npos);
  EXPECT_NE(env.find("\nPROD_KEY=key-value-1234\n"), std::string::npos);
  EXPECT_EQ(env.find("CLAUDECODE"), std::string::npos);
  EXPECT_EQ(env.find("CLAUDE_CODE_"), std::string::npos);
  const std::string prompt = testkit::read(seen / "prompt");
  EXPECT_NE(prompt.find("write the report"), std::string::npos);
  // The accounts section comes last in the prompt and names the variable, never its value.
  EXPECT_TRUE(
      prompt.ends_with("\n# 可用账号（软件已放进环境变量，直接引用变量，不要打印值）\n"
                       "- prod（API Key）：环境变量 $PROD_KEY\n"));
  EXPECT_NE(testkit::read(settings).find("--guard"), std::string::npos);
  // The run's scratch folder goes with the run.
  EXPECT_TRUE(fs::is_empty(root_ / ".workhand/tmp"));
  // The folder for agent records may be missing or empty after the run; only a leftover record is
  // wrong.
  EXPECT_FALSE(fs::exists(root_ / ".workhand/agents") && !fs::is_empty(root_ / ".workhand/agents"));
}

TEST_F(LauncherTest, AgentNeverInheritsThisProgramsOwnVariables) {
  ASSERT_TRUE(save_ssh_key_account("box"));
  const fs::path seen = dir_ / "env";
  app::App state =
      make_app(agent("env > " + seen.string() + "\n" + print(result_line("ok", false))));
  {
    // The variables are set just for the length of the run and are gone again before the checks.
    const apptest::OwnVars vars;
    ASSERT_EQ(run_task(state, task_id_).status, "ok");
  }
  const std::string env = testkit::read(seen);
  apptest::expect_child_env(env);
  EXPECT_NE(env.find("\nWORKHAND_BOX_KEY_FILE="), std::string::npos) << "the account's variable";
}

TEST_F(LauncherTest, SecretsNeverReachLogStepsOrSummary) {
  // Holds a quote, a slash and a backslash, the characters JSON may escape, so its escaped form
  // differs from the raw one and a plain search for the secret would miss it.
  const std::string secret = "s3cr\"et/value\\42";
  acct::Account key{"prod", "custom", "", {}, "TOKEN=" + secret, false};
  ASSERT_TRUE(acct::save(key, std::nullopt).ok());
  // The agent repeats the secret raw (stderr, non-JSON line) and JSON-escaped
  // (text, tool command and result), as a careless agent would.
  const std::string escaped = "s3cr\\\"et\\/value\\\\42";
  app::App state = make_app(agent("printf '%s\\n' \"$TOKEN\" >&2\nprintf 'raw %s\\n' \"$TOKEN\"\n" +
                                  print(say_line("the token is " + escaped)) +
                                  print(tool_line("Bash", "echo " + escaped)) +
                                  print(result_line("used " + escaped, false)) + "exit 3"));
  // The result line is not flagged as an error, but exit code 3 still makes the run a failure,
  // with the result's text as its summary.
  run::Run r = run_task(state, task_id_);
  EXPECT_EQ(r.status, "failed");
  EXPECT_EQ(r.summary, "used ***");
  // "42" is the end of the secret in both forms, so a mask that covers only its beginning is
  // caught as well.
  for (const auto& s : r.steps) EXPECT_EQ(s.text.find("42"), std::string::npos) << s.text;
  // Step 0 is the start step. The raw line before the text is not JSON and adds no step, so the
  // text is step 1.
  EXPECT_EQ(r.steps[1].text, "the token is ***");
  const std::string log = testkit::read(r.log);
  // "value" reads the same raw and escaped, so this one search covers both forms in the log.
  EXPECT_EQ(log.find("value"), std::string::npos) << log;
  EXPECT_NE(log.find("raw ***"), std::string::npos);
}

TEST_F(LauncherTest, StopSentAfterTheJobWasTakenEndsTheRunAsStopped) {
  // The stop arrives while the run is still being prepared (the accounts are
  // read from the keychain): the agent is never started.
  acct::Account key{"prod", "apikey", "", {{"var", "PROD_KEY"}}, "key-value-1234", false};
  ASSERT_TRUE(acct::save(key, std::nullopt).ok());
  const fs::path started = dir_ / "started";
  app::App state =
      make_app(agent("touch " + started.string() + "\n" + print(say_line("x")) + "sleep 1000"));
  // Reading the key happens after the job was taken from the queue and before the agent starts,
  // which places the stop exactly in that gap.
  keys_.on_get = [&state] { state.stop().notify_all(); };
  run::Run r = run_task(state, task_id_);
  // The hook refers to `state`, which dies with this test body, while keys_ belongs to the fixture
  // and lives on.
  keys_.on_get = nullptr;
  EXPECT_EQ(r.status, "stopped");
  EXPECT_EQ(r.summary, "已手动停止");
  EXPECT_FALSE(fs::exists(started));
  EXPECT_TRUE(r.steps.empty());
  EXPECT_TRUE(notifier_.shown.empty());
  // A run stopped before its agent started still gets its line in the history.
  EXPECT_EQ(run::read_history(run::history_path(root_)).back().status, "stopped");
}

TEST_F(LauncherTest, QuittingTakesNoFurtherJobAndWaitsForTheCutOffRunsRecord) {
  ws::Task other;
  other.name = "周报";
  other.timeout_min = 1;
  other.body = "b";
  auto other_id = ws::save_task(root_, other);
  ASSERT_TRUE(other_id.ok());
  const fs::path starts = dir_ / "starts";
  // Both tasks have a limit of one minute, here 3 s. A run that quitting failed to cut off would
  // end as "timeout" after that time instead of sleeping for 1000 s.
  run::set_limit_minute_for_tests(milliseconds(3000));
  app::App state = make_app(
      agent("echo x >> " + starts.string() + "\n" + print(say_line("busy")) + "sleep 1000"));
  state.enqueue(task_id_);
  state.enqueue(*other_id);
  // Takes jobs until work_once() returns false. With a second task waiting, the loop would start
  // it if quitting did not hold it back.
  std::thread worker([&] {
    while (run::work_once(state, notifier_)) {
    }
  });
  wait_for_steps(state, 2);
  app::shutdown(state);
  // When the exit sequence returns, the cut-off run is in the history file.
  auto history = run::read_history(run::history_path(root_));
  // Checked before the join: shutdown() itself must wait for the record, since the process may end
  // as soon as it returns.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].task, "日报");
  EXPECT_EQ(history[0].status, "stopped");
  EXPECT_EQ(history[0].summary, "ferrule 退出时中断了这次运行，下次定时会重新处理");
  worker.join();
  run::QUITTING = false;
  EXPECT_EQ(testkit::read(starts), "x\n") << "the waiting task's agent was never started";
  app::Locked in = state.lock();
  EXPECT_EQ(in->runs.size(), 1u);
  // The second task is neither run nor dropped; it is still waiting in the queue.
  EXPECT_EQ(in->queue, std::deque<std::string>{*other_id});
}

TEST_F(LauncherTest, ExceptionInsideTheLaunchFailsOnlyThatRunWithATranslatedSummary) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a limited address space";
#endif
  // A project file as large as a whole read allows (sparse): reading it for the
  // prompt needs more memory than there is.
  const fs::path project = root_ / ws::PROJECTS_DIR / "huge.md";
  testkit::write(project, "---\nID: p-0badf11e\n---\n");
  // Lengthening the file this way adds a hole that takes up no disk space, yet a read of the whole
  // file needs memory for its full size.
  ASSERT_EQ(::truncate(project.c_str(), static_cast<off_t>(util::MAX_WHOLE_FILE)), 0);
  // A fixed language lets the summary be compared word for word.
  i18n::set("en");
  const fs::path started = dir_ / "started";
  app::App state = make_app(agent("touch " + started.string()));
  // Only 8 MiB are to be had inside, far too little for the project file. The checks run in there
  // too and hand back a text that says what went wrong; an empty one means success.
  const std::string failure = testkit::in_short_memory(size_t{8} << 20, [&]() -> std::string {
    state.enqueue(task_id_);
    // The failed allocation has to be turned into a failed run inside work_once(); an exception
    // that gets out would end the worker's loop.
    try {
      run::work_once(state, notifier_);
    } catch (const std::exception& e) {
      return std::string("the job threw ") + e.what();
    }
    app::Locked in = state.lock();
    const run::Run& r = in->runs.back();
    if (r.status != "failed" || r.summary != "Internal error during the run: std::bad_alloc")
      return r.status + ": " + r.summary;
    if (notifier_.shown.size() != 1) return "no notification";
    // The clean-up must happen on this path too: no agent record and no scratch folder may outlast
    // the failed launch.
    if (fs::exists(root_ / ".workhand/agents") && !fs::is_empty(root_ / ".workhand/agents"))
      return "an agent record stayed";
    if (!fs::is_empty(root_ / ws::TMP_DIR)) return "the scratch folder stayed";
    return "";
  });
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(fs::exists(started));
}

TEST_F(LauncherTest, EachRunHasAScratchFolderOfItsOwnRemovedWhenItEnds) {
  ASSERT_TRUE(save_ssh_key_account("box"));
  // Another start's scratch folder, such as a discussion's, with its key file.
  const fs::path others = root_ / ws::TMP_DIR / "discuss-0000" / "ssh-BOX.key";
  testkit::write(others, "key");
  const fs::path seen = dir_ / "seen";
  // The script writes the path of its key file as the first line and adds "present" only if that
  // file exists while the agent runs, so two lines mean the key was there.
  app::App state = make_app(agent("echo \"$WORKHAND_BOX_KEY_FILE\" > " + seen.string() +
                                  "\ntest -f \"$WORKHAND_BOX_KEY_FILE\" && echo present >> " +
                                  seen.string() + "\n" + print(result_line("ok", false))));
  ASSERT_EQ(run_task(state, task_id_).status, "ok");
  const std::vector<std::string> lines = util::split_lines(testkit::read(seen));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "present");
  const fs::path key_file = lines[0];
  // The key lies two levels below the scratch root: first the run's own folder, then the file.
  EXPECT_EQ(key_file.parent_path().parent_path(), root_ / ws::TMP_DIR);
  EXPECT_FALSE(fs::exists(key_file.parent_path())) << "the run's folder goes with the run";
  EXPECT_TRUE(fs::exists(others)) << "another start's folder is not the run's to clear";
}

}  // namespace
