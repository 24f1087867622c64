/*
 * Exercises the application state without a worker or an agent: queue, run list, settings file and
 * change of workspace. A run in progress is imitated by a record with status "running" whose id is
 * put into `current`. The fixture points the settings file into a temporary folder, and saved()
 * reads it back from disk, so the checks see what was really written. Language, accept flag and
 * working directory are process-wide, so they are put back for later tests.
 */
#include "app/app.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/flags.hpp"
#include "app/settings.hpp"
#include "history/history.hpp"
#include "history/steps_log.hpp"
#include "i18n/i18n.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"
#include "util/clock.hpp"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The last digit of the id becomes the second of the start time: run 3 starts at 09:00:03. Ids
// from 1 to 9 thus start in the order of their numbers, while 10 would fall back to 09:00:00.
run::Run make_run(uint64_t id, std::string task_id, std::string status = "ok") {
  run::Run r;
  r.id = id;
  r.task_id = std::move(task_id);
  r.task = "name of " + r.task_id;
  r.start = "2026-01-02T09:00:0" + std::to_string(id % 10) + "+08:00";
  r.status = std::move(status);
  return r;
}

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    // Set before a test builds its App, so that saving goes to the temporary folder and not to the
    // settings of whoever runs the tests.
    env_.set("WORKHAND_SETTINGS", (dir_ / "settings.json").string());
    i18n::set("zh");
  }
  ~AppTest() override { i18n::set("zh"); }

  // Runs are passed oldest first. The workspace folder is named here but not created.
  app::App make_app(std::vector<run::Run> runs = {}) {
    app::Inner inner;
    inner.root = dir_ / "ws";
    inner.runs = std::move(runs);
    return app::App(std::move(inner));
  }
  app::Settings saved() { return app::parse_settings(testkit::read(dir_ / "settings.json")); }

  testkit::TempDir dir_;
  apptest::ScopedEnv env_;
};

TEST_F(AppTest, EnqueueRefusesTheRunningTaskAndQueuedIdsOnly) {
  app::App state = make_app({make_run(1, "t-run", "running")});
  // `current` holds a run id, not a task id: enqueue() has to go through run 1 to learn that
  // "t-run" is busy.
  state.lock()->current = 1;
  EXPECT_FALSE(state.enqueue("t-run"));
  EXPECT_TRUE(state.enqueue("t-other"));
  EXPECT_FALSE(state.enqueue("t-other"));
  // Whether the task exists is not checked when it is queued.
  EXPECT_TRUE(state.enqueue("no such task"));
  // The record still says "running", yet the task can be queued again: `current` decides, not the
  // status of the record.
  state.lock()->current.reset();
  EXPECT_TRUE(state.enqueue("t-run"));
  EXPECT_EQ(state.lock()->queue, (std::deque<std::string>{"t-other", "no such task", "t-run"}));
  // With a zero timeout this asks whether the signal was already given, without waiting for it.
  EXPECT_TRUE(state.wake().wait_for(milliseconds(0))) << "the worker is woken";
}

TEST_F(AppTest, DequeueTakesOnlyTheNamedTaskOutAndKeepsTheOrder) {
  app::App state = make_app();
  for (const char* id : {"t-1", "t-2", "t-3"}) ASSERT_TRUE(state.enqueue(id));
  EXPECT_TRUE(state.dequeue("t-2"));
  // A second removal reports false and leaves the queue alone, just like an id that was never
  // queued.
  EXPECT_FALSE(state.dequeue("t-2"));
  EXPECT_FALSE(state.dequeue("never queued"));
  EXPECT_EQ(state.lock()->queue, (std::deque<std::string>{"t-1", "t-3"}));
  EXPECT_TRUE(state.enqueue("t-2")) << "a task taken out can be queued again, at the end";
  EXPECT_EQ(state.lock()->queue, (std::deque<std::string>{"t-1", "t-3", "t-2"}));
}

TEST_F(AppTest, CopiesShareOneState) {
  app::App a = make_app();
  app::App b = a;
  EXPECT_TRUE(a.enqueue("t-1"));
  // Refused because the id queued through `a` is already in the queue `b` sees.
  EXPECT_FALSE(b.enqueue("t-1"));
  b.stop().notify_all();  // same signal objects: nothing to assert beyond no crash
  EXPECT_EQ(&a.wake(), &b.wake());
}

TEST_F(AppTest, LastStartIsTheNewestRunOfTheTaskWhateverItsStatus) {
  std::vector<run::Run> runs = {make_run(1, "t-a"), make_run(2, "t-b"),
                                make_run(3, "t-a", "failed"), make_run(4, "t-c")};
  // This is the one run of "t-c", so there is no older start to fall back on and the answer is
  // empty.
  runs[3].start = "not a time";
  app::App state = make_app(runs);
  // Of runs 1 and 3 the later one counts although it failed, so the answer is 09:00:03, not
  // 09:00:01.
  EXPECT_EQ(state.last_start("t-a"), util::parse_rfc3339(runs[2].start));
  EXPECT_FALSE(state.last_start("t-c").has_value()) << "unreadable start";
  EXPECT_FALSE(state.last_start("t-none").has_value());
}

TEST_F(AppTest, ListRunsNewestFirstFilteredAndLimitedWithoutSteps) {
  std::vector<run::Run> runs = {make_run(1, "t-a"), make_run(2, "t-b"), make_run(3, "t-a"),
                                make_run(4, "t-a")};
  // Gives one run a step, since the check for empty steps below would otherwise pass whatever
  // list_runs() did.
  runs[3].steps.push_back({"09:00:00", "say", "hi"});
  app::App state = make_app(runs);
  struct Case {
    std::optional<std::string> task;
    size_t limit;
    std::vector<uint64_t> want;
  };
  // "t-a" has runs 4, 3 and 1, so a limit of 2 leaves out run 1. A limit of 0 gives nothing, it
  // does not mean unlimited.
  const Case cases[] = {
      {std::nullopt, 100, {4, 3, 2, 1}},
      {"t-a", 2, {4, 3}},
      {"t-a", 0, {}},
      {"t-none", 100, {}},
      {"t-b", 100, {2}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> got;
    for (const auto& r : state.list_runs(c.task, c.limit)) {
      got.push_back(r.id);
      EXPECT_TRUE(r.steps.empty());
    }
    EXPECT_EQ(got, c.want) << c.task.value_or("<all>") << " " << c.limit;
  }
}

TEST_F(AppTest, RunStepsComeFromMemoryOrTheLogAndSkipTheFirstFrom) {
  std::vector<run::Run> runs = {make_run(1, "t-a"), make_run(2, "t-a"), make_run(3, "t-a")};
  runs[0].log = (dir_ / "one.jsonl").string();
  // A line of the agent's own sits between the two steps. `from` counts steps, not lines, so from
  // 1 gives "b" although that is on the third line.
  testkit::write(runs[0].log, run::step_log_line({"1", "say", "a"}) + "agent line\n" +
                                  run::step_log_line({"2", "done", "b"}));
  // The file does not exist: the run has no steps, and this is not an error.
  runs[1].log = (dir_ / "never-written.jsonl").string();
  runs[2].log = runs[0].log;  // memory wins over the log
  runs[2].steps = {{"3", "say", "live 1"}, {"4", "say", "live 2"}};
  app::App state = make_app(runs);
  struct Case {
    uint64_t id;
    size_t from;
    std::vector<std::string> want;
  };
  // A start at or past the end, such as 2 or 9 with two steps, gives an empty list, and so does
  // the unknown run 99.
  const Case cases[] = {
      {1, 0, {"a", "b"}}, {1, 1, {"b"}},      {1, 2, {}}, {1, 9, {}},
      {2, 0, {}},         {3, 1, {"live 2"}}, {3, 2, {}}, {99, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& s : state.run_steps(c.id, c.from)) got.push_back(s.text);
    EXPECT_EQ(got, c.want) << c.id << " from " << c.from;
  }
}

TEST_F(AppTest, SettingsFollowPauseAcceptAndLanguage) {
  app::App state = make_app();
  state.set_paused(true);
  EXPECT_TRUE(saved().paused);
  // Changing one setting writes the others too, here the workspace.
  EXPECT_EQ(saved().root, (dir_ / "ws").string());
  state.set_accept(true);
  EXPECT_TRUE(run::ACCEPT.load());
  EXPECT_TRUE(saved().accept);
  int rebuilt = 0;
  // Fails on purpose, to show that a failing menu neither undoes the new language nor keeps it
  // from being saved.
  state.set_menu_rebuilder([&]() -> util::Status {
    ++rebuilt;
    return util::fail("menu failed");
  });
  const util::Status st = state.set_lang("en");
  EXPECT_EQ(st.error(), "menu failed") << "only the menu can fail";
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(saved().lang, "en") << "the language is saved before the menu is built";
  EXPECT_EQ(i18n::lang(), "en");
  // Takes the failing rebuilder away, so that the next change of language can succeed.
  state.set_menu_rebuilder(nullptr);
  EXPECT_TRUE(state.set_lang("").ok());
  EXPECT_EQ(saved().lang, "");
  // The flag is global to the program and would otherwise stay on for the tests that follow.
  state.set_accept(false);
  EXPECT_FALSE(run::ACCEPT.load());
}

TEST_F(AppTest, SetRootWhileARunIsExecutingIsRefusedAndChangesNothing) {
  app::App state = make_app({make_run(1, "t-a", "running")});
  state.lock()->current = 1;
  state.enqueue("t-b");
  // The folders are made before the check for a running task, and that check comes before root,
  // queue and runs are touched. Hence the new folders exist although everything else is as it was.
  const util::Status st = state.set_root((dir_ / "other").string());
  EXPECT_EQ(st.error(), "有任务正在运行，停下后再换工作区");
  EXPECT_EQ(state.root(), dir_ / "ws");
  EXPECT_EQ(state.lock()->queue.size(), 1u);
  EXPECT_EQ(state.lock()->runs.size(), 1u);
  EXPECT_TRUE(fs::is_directory(dir_ / "other" / "任务")) << "the prepared folders stay";
}

TEST_F(AppTest, SetRootToTheSameFolderReloadsHistoryAndEmptiesTheQueue) {
  app::App state = make_app({make_run(1, "t-a")});
  const fs::path root = dir_ / "ws";
  // The file holds runs 5 and 6 while memory holds run 1, so the ids read below show that the list
  // is replaced, not merged.
  testkit::write(run::history_path(root), run::history_line(make_run(5, "t-x", "running")) +
                                              run::history_line(make_run(6, "t-y")));
  state.enqueue("t-b");
  ASSERT_TRUE(state.set_root(root.string()).ok());
  EXPECT_TRUE(state.lock()->queue.empty());
  std::vector<uint64_t> ids;
  for (const auto& r : state.lock()->runs) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<uint64_t>{5, 6}));
  EXPECT_EQ(state.lock()->runs[0].status, "running") << "only start-up repairs";
  EXPECT_EQ(saved().root, root.string());
}

TEST_F(AppTest, SetRootThatCannotBeCreatedKeepsTheOldWorkspace) {
  app::App state = make_app();
  // A regular file in the place of a parent folder makes creation fail even for a user whom
  // permissions would not stop.
  testkit::write(dir_ / "file", "x");
  const util::Status st = state.set_root((dir_ / "file" / "ws").string());
  ASSERT_FALSE(st.ok());
  EXPECT_FALSE(st.error().empty());
  EXPECT_EQ(state.root(), dir_ / "ws");
}

// In web mode the new workspace is typed into a prompt: "~/my-ws" must not become
// a folder "~" in whatever folder ferrule was started from.
TEST_F(AppTest, SetRootExpandsTheHomeAndRefusesRelativeAndEmptyPaths) {
  const fs::path home = dir_ / "home";
  const fs::path cwd = dir_ / "cwd";
  fs::create_directories(home);
  fs::create_directories(cwd);
  env_.set("HOME", home.string());
  const fs::path started_in = fs::current_path();
  // Relative paths would resolve in this empty folder, so a path wrongly accepted as relative
  // leaves a trace there for the check at the end.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  i18n::set("en");
  const std::string relative = "Give the workspace as a full path (starting with / or ~/): ";
  // A case with a root must succeed and one without must fail with the given text. "~" counts as
  // the home folder alone or before a slash, so "~/my-ws" becomes my-ws under HOME while
  // "~other/x" is refused like a relative path.
  struct Case {
    std::string typed;
    std::optional<fs::path> root;  // none: refused with `error`
    std::string error;
  } cases[] = {
      {"~/my-ws", home / "my-ws", ""},
      {"~", home, ""},
      {(dir_ / "abs").string(), dir_ / "abs", ""},
      {"", std::nullopt, "The workspace path is empty."},
      {"  ", std::nullopt, "The workspace path is empty."},
      {"my-ws", std::nullopt, relative + "my-ws"},
      {"./my-ws", std::nullopt, relative + "./my-ws"},
      {"~other/x", std::nullopt, relative + "~other/x"},
  };
  app::App state = make_app();
  for (const Case& c : cases) {
    const util::Status st = state.set_root(c.typed);
    if (c.root) {
      ASSERT_TRUE(st.ok()) << c.typed << ": " << st.error();
      EXPECT_EQ(state.root(), *c.root) << c.typed;
      EXPECT_TRUE(fs::is_directory(*c.root / "任务")) << c.typed;
      EXPECT_EQ(saved().root, c.root->string()) << c.typed;
    } else {
      // The message repeats the path as typed, "./my-ws" and not a tidied form; blanks alone count
      // as empty.
      EXPECT_EQ(st.error(), c.error) << c.typed;
    }
  }
  EXPECT_TRUE(fs::is_empty(cwd)) << "nothing made where ferrule was started";
  // Leaves the temporary folder before it is removed, and gives later tests their old working
  // directory.
  ASSERT_EQ(::chdir(started_in.c_str()), 0);
}

}  // namespace
