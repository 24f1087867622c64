/*
 * Fills missing task ids into past runs, both in the loaded vector and in the history file, by
 * looking up each run's task name among the workspace's task files. Each test writes task files
 * and a history, calls fill_task_ids, and compares the history and its backup byte for byte. The
 * backup holds the text as it was before the rewrite.
 */
#include "app/fill_task_ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "history/history.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Start and status are fixed, so two runs made from the same arguments give the same history line
// and expected text can be rebuilt at will.
run::Run make_run(uint64_t id, std::string task_id, std::string task) {
  run::Run r;
  r.id = id;
  r.task_id = std::move(task_id);
  r.task = std::move(task);
  r.start = "2026-01-02T09:00:00+08:00";
  r.status = "ok";
  return r;
}

// Goes through history_line, so the expected text has the same form as the lines under test.
std::string history_of(const std::vector<run::Run>& runs) {
  std::string text;
  for (const auto& r : runs) text += run::history_line(r);
  return text;
}

// The file name carries the task name that runs are matched on, and the ID entry is the value they
// receive.
void write_task(const fs::path& root, const std::string& name, const std::string& id) {
  testkit::write(root / "任务" / (name + ".md"), "---\nID: " + id + "\n---\nbody\n");
}

TEST(FillTaskIds, EveryRunWithAnIdLeavesHistoryAndBackupUntouched) {
  testkit::TempDir root;
  std::vector<run::Run> runs = {make_run(1, "t-00000001", "a")};
  // This text is no run line, so a rewrite built from `runs` would show up as a difference.
  testkit::write(run::history_path(root.path()), "original\n");
  app::fill_task_ids(root.path(), runs);
  EXPECT_EQ(testkit::read(run::history_path(root.path())), "original\n");
  EXPECT_FALSE(fs::exists(run::history_backup_path(root.path())));
}

TEST(FillTaskIds, FillsIdsByExactNameAndKeepsEveryOtherLine) {
  testkit::TempDir root;
  write_task(root.path(), "构建", "t-0000000b");
  write_task(root.path(), "发布", "t-0000000c");
  // Run 2 carries an id other than the one in its task's file, and run 3's name ends in a space,
  // so a lookup that overwrote ids or trimmed names would fail here.
  std::vector<run::Run> runs = {make_run(1, "", "构建"), make_run(2, "t-0000000a", "构建"),
                                make_run(3, "", "发布 "), make_run(4, "", "发布")};
  // Taken before the call because fill_task_ids changes `runs` in place; the same history_of(runs)
  // afterwards gives the filled text.
  const std::string before = history_of(runs) + "damaged line\n";
  testkit::write(run::history_path(root.path()), before);
  app::fill_task_ids(root.path(), runs);
  EXPECT_EQ(runs[0].task_id, "t-0000000b");
  EXPECT_EQ(runs[1].task_id, "t-0000000a") << "existing ids stay";
  EXPECT_EQ(runs[2].task_id, "") << "names match byte for byte";
  EXPECT_EQ(runs[3].task_id, "t-0000000c");
  EXPECT_EQ(testkit::read(run::history_backup_path(root.path())), before);
  EXPECT_EQ(testkit::read(run::history_path(root.path())), history_of(runs) + "damaged line\n");
}

// The history file and its backup after start-up. The file keeps every line, also
// those older than the loaded part, and is written only when an id was found; the
// backup is never replaced by a shorter file.
TEST(FillTaskIds, HistoryKeepsEveryLineAndTheBackupNeverShrinks) {
  struct Case {
    const char* what;
    size_t lines;              // runs in the file; the last 1000 are loaded
    std::vector<size_t> bare;  // runs (1-based) written without a task id
    const char* task;          // the task name of every run; only "x" exists
    size_t backup_lines;       // lines of a backup already there (0: none)
    bool rewritten;            // whether the bare runs end with the id
    bool backed_up;            // whether the backup ends as the file was
  } cases[] = {
      {"ids filled, old lines kept", 1500, {100, 1400}, "x", 0, true, true},
      {"task gone: nothing written", 1500, {1400}, "gone", 0, false, false},
      {"task gone, earlier backup stays", 20, {3}, "gone", 1500, false, false},
      {"longer backup stays", 20, {3, 19}, "x", 1500, true, false},
      {"shorter backup replaced", 1500, {1400}, "x", 1000, true, true},
  };
  for (const auto& c : cases) {
    testkit::TempDir root;
    write_task(root.path(), "x", "t-0000000x");
    std::vector<run::Run> all;
    for (size_t id = 1; id <= c.lines; ++id) {
      const bool bare = std::find(c.bare.begin(), c.bare.end(), id) != c.bare.end();
      all.push_back(make_run(id, bare ? "" : "t-00000001", c.task));
    }
    const std::string before = history_of(all);
    testkit::write(run::history_path(root.path()), before);
    std::string older_backup;
    for (size_t i = 0; i < c.backup_lines; ++i) older_backup += "an older line\n";
    if (c.backup_lines > 0) testkit::write(run::history_backup_path(root.path()), older_backup);

    // With 1500 lines the loaded runs are 501 to 1500, so bare run 100 is missing from `runs` and
    // its id has to be filled in the file itself.
    std::vector<run::Run> runs = run::read_history(run::history_path(root.path()));
    app::fill_task_ids(root.path(), runs);

    std::vector<run::Run> want = all;
    if (c.rewritten)
      for (size_t id : c.bare) want[id - 1].task_id = "t-0000000x";
    EXPECT_EQ(testkit::read(run::history_path(root.path())), history_of(want)) << c.what;
    // Three outcomes: the file's text before the call, the earlier backup unchanged, or no backup
    // at all, for which testkit::read is expected to give this marker.
    const std::string backup = c.backed_up ? before : c.backup_lines > 0 ? older_backup : "<missing>";
    EXPECT_EQ(testkit::read(run::history_backup_path(root.path())), backup) << c.what;
  }
}

TEST(FillTaskIds, FailedBackupLeavesTheHistoryAsItWas) {
  testkit::TempDir root;
  write_task(root.path(), "x", "t-0000000x");
  std::vector<run::Run> runs = {make_run(1, "", "x")};
  testkit::write(run::history_path(root.path()), "older lines\n" + history_of(runs));
  // A folder with something in it occupies the backup path, so no backup file can be put there.
  fs::create_directories(run::history_backup_path(root.path()) / "in-the-way");
  app::fill_task_ids(root.path(), runs);
  // Built from a fresh run rather than from `runs`, which the call may have changed in memory.
  EXPECT_EQ(testkit::read(run::history_path(root.path())), "older lines\n" + history_of({make_run(1, "", "x")}));
}

}  // namespace
