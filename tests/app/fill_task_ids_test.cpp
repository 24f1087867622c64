#include "app/fill_task_ids.hpp"

#include <gtest/gtest.h>

#include "history/history.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

run::Run make_run(uint64_t id, std::string task_id, std::string task) {
  run::Run r;
  r.id = id;
  r.task_id = std::move(task_id);
  r.task = std::move(task);
  r.start = "2026-01-02T09:00:00+08:00";
  r.status = "ok";
  return r;
}

std::string history_of(const std::vector<run::Run>& runs) {
  std::string text;
  for (const auto& r : runs) text += run::history_line(r);
  return text;
}

void write_task(const fs::path& root, const std::string& name, const std::string& id) {
  testkit::write(root / "任务" / (name + ".md"), "---\nID: " + id + "\n---\nbody\n");
}

TEST(FillTaskIds, EveryRunWithAnIdLeavesHistoryAndBackupUntouched) {
  testkit::TempDir root;
  std::vector<run::Run> runs = {make_run(1, "t-00000001", "a")};
  testkit::write(run::history_path(root.path()), "original\n");
  app::fill_task_ids(root.path(), runs);
  EXPECT_EQ(testkit::read(run::history_path(root.path())), "original\n");
  EXPECT_FALSE(fs::exists(run::history_backup_path(root.path())));
}

TEST(FillTaskIds, FillsIdsByExactNameAndRewritesAfterBackup) {
  testkit::TempDir root;
  write_task(root.path(), "构建", "t-0000000b");
  write_task(root.path(), "发布", "t-0000000c");
  std::vector<run::Run> runs = {make_run(1, "", "构建"), make_run(2, "t-0000000a", "构建"),
                                make_run(3, "", "发布 "), make_run(4, "", "发布")};
  const std::string before = history_of(runs) + "damaged line\n";
  testkit::write(run::history_path(root.path()), before);
  app::fill_task_ids(root.path(), runs);
  EXPECT_EQ(runs[0].task_id, "t-0000000b");
  EXPECT_EQ(runs[1].task_id, "t-0000000a") << "existing ids stay";
  EXPECT_EQ(runs[2].task_id, "") << "names match byte for byte";
  EXPECT_EQ(runs[3].task_id, "t-0000000c");
  EXPECT_EQ(testkit::read(run::history_backup_path(root.path())), before);
  EXPECT_EQ(testkit::read(run::history_path(root.path())), history_of(runs));
}

TEST(FillTaskIds, NoMatchingTaskStillBacksUpAndRewrites) {
  testkit::TempDir root;
  std::vector<run::Run> runs = {make_run(1, "", "gone")};
  testkit::write(run::history_path(root.path()), history_of(runs) + "junk\n");
  testkit::write(run::history_backup_path(root.path()), "older backup");
  app::fill_task_ids(root.path(), runs);
  EXPECT_EQ(runs[0].task_id, "");
  EXPECT_EQ(testkit::read(run::history_backup_path(root.path())), history_of(runs) + "junk\n");
  EXPECT_EQ(testkit::read(run::history_path(root.path())), history_of(runs));
}

TEST(FillTaskIds, LongHistoryBackupKeepsEverythingRewriteOnlyTheLoadedRuns) {
  testkit::TempDir root;
  std::vector<run::Run> all;
  for (uint64_t id = 1; id <= 1500; ++id) all.push_back(make_run(id, id == 1400 ? "" : "t-1", "x"));
  const std::string before = history_of(all);
  testkit::write(run::history_path(root.path()), before);
  std::vector<run::Run> runs = run::read_history(run::history_path(root.path()));
  ASSERT_EQ(runs.size(), 1000u);
  app::fill_task_ids(root.path(), runs);
  EXPECT_EQ(testkit::read(run::history_backup_path(root.path())), before);
  EXPECT_EQ(testkit::read(run::history_path(root.path())),
            history_of(std::vector<run::Run>(all.begin() + 500, all.end())));
}

TEST(FillTaskIds, FailedBackupLeavesTheHistoryAsItWas) {
  testkit::TempDir root;
  std::vector<run::Run> runs = {make_run(1, "", "x")};
  testkit::write(run::history_path(root.path()), "older lines\n" + history_of(runs));
  fs::create_directories(run::history_backup_path(root.path()) / "in-the-way");
  app::fill_task_ids(root.path(), runs);
  EXPECT_EQ(testkit::read(run::history_path(root.path())), "older lines\n" + history_of(runs));
}

}  // namespace
