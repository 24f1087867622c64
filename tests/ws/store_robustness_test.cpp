// Bad input and overlapping readings: nothing crashes, hangs, or loses or
// re-identifies another file.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "testkit/temp_dir.hpp"
#include "util/files.hpp"
#include "ws/front_matter.hpp"
#include "ws/layout.hpp"
#include "ws/project.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;

std::string header_id(const fs::path& file) {
  const ws::Front front = ws::split_front(testkit::read(file));
  const std::string* id = ws::header_value(front.header, "ID");
  return id == nullptr ? "" : *id;
}

TEST(StoreRobustness, UnreadableAndOddFilesAreSkippedOrKept) {
  testkit::TempDir dir;
  fs::create_directories(dir / "任务/folder.md");
  fs::create_directories(dir / "项目/folder.md");
  testkit::write(dir / "任务/empty.md", "");
  testkit::write(dir / "任务/\xff.md", "\xfe body\n");
  testkit::write(dir / "任务/open.md", "---\nID: t-00000001\nnever closed");
  testkit::write(dir / "任务/bom.md", "\xEF\xBB\xBF\xEF\xBB\xBF");
  testkit::write(dir / "项目/p.md", "\xfe\n");

  const auto projects = ws::load_projects(dir.path());
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].body, "\xfe\n");

  const auto tasks = ws::load_tasks(dir.path());
  std::vector<std::string> names;
  for (const auto& t : tasks) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"bom", "empty", "open", "\xEF\xBF\xBD"}));
  for (const auto& t : tasks) {
    EXPECT_EQ(t.id.size(), 10u) << t.name;
    EXPECT_NO_THROW(ws::to_json(t).dump());
  }
  // The never-closed header is body, so the file gets a fresh identifier and
  // keeps its whole text; bodies keep their bytes.
  EXPECT_NE(tasks[2].id, "t-00000001");
  EXPECT_EQ(tasks[2].body, "---\nID: t-00000001\nnever closed");
  EXPECT_EQ(ws::split_front(testkit::read(dir / "任务/open.md")).body,
            "---\nID: t-00000001\nnever closed\n");
  EXPECT_EQ(ws::split_front(testkit::read(dir / "任务/\xff.md")).body, "\xfe body\n");
  EXPECT_TRUE(fs::is_directory(dir / "任务/folder.md"));
}

TEST(StoreRobustness, HugeTaskFileIsListedWhole) {
  testkit::TempDir dir;
  std::string body;
  body.reserve(50u << 20);
  while (body.size() < (50u << 20)) body += "一行很长的说明，里面有 --- 和 ID: t-1 之类的文字\n";
  testkit::write(dir / "任务/big.md", body);
  testkit::write(dir / "任务/small.md", "small\n");

  const auto tasks = ws::load_tasks(dir.path());
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].body.size(), body.size());
  EXPECT_EQ(tasks[1].body, "small\n");
  EXPECT_EQ(ws::split_front(testkit::read(dir / "任务/big.md")).body, body);
  EXPECT_EQ(ws::task_path(dir.path(), tasks[0].id), dir / "任务/big.md");
}

TEST(StoreRobustness, HugeHeaderIsReadToItsLastLine) {
  testkit::TempDir dir;
  std::string text = "---\n";
  while (text.size() < (50u << 20)) text += "备注: 一行又一行\n";
  text += "ID: t-0000abcd\n定时: 每 5 分钟\n---\nbody\n";
  testkit::write(dir / "任务/h.md", text);
  testkit::write(dir / "项目/p.md", text);

  const auto tasks = ws::load_tasks(dir.path());
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].id, "t-0000abcd");
  EXPECT_EQ(tasks[0].schedule, "每 5 分钟");
  EXPECT_EQ(tasks[0].body, "body\n");
  EXPECT_EQ(ws::project_path(dir.path(), "t-0000abcd"), dir / "项目/p.md");
}

// Two readers racing over files that have no identifier yet must agree on
// one identifier per file, and it must be the one the file ends up holding.
TEST(StoreRobustness, OverlappingReadingsGiveEachFileOneIdentifier) {
  testkit::TempDir dir;
  fs::create_directories(dir / "任务");
  fs::create_directories(dir / "项目");
  constexpr int ROUNDS = 30;
  constexpr int FILES = 3;
  for (int round = 0; round < ROUNDS; ++round) {
    for (int i = 0; i < FILES; ++i) {
      const std::string n = std::to_string(i);
      testkit::write(dir / ("任务/t" + n + ".md"), "task " + n + "\n");
      testkit::write(dir / ("项目/p" + n + ".md"), "project " + n + "\n");
    }
    std::vector<ws::Task> seen[2];
    std::latch start(2);
    auto reader = [&](int who) {
      start.arrive_and_wait();
      seen[who] = ws::load_tasks(dir.path());
    };
    std::thread a(reader, 0);
    std::thread b(reader, 1);
    a.join();
    b.join();
    const auto projects = ws::load_projects(dir.path());
    ASSERT_EQ(projects.size(), size_t{FILES});
    for (int i = 0; i < FILES; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(projects[i].id, header_id(dir / ("项目/p" + n + ".md")));
      const std::string id = header_id(dir / ("任务/t" + n + ".md"));
      for (const auto& list : seen) {
        ASSERT_EQ(list.size(), size_t{FILES});
        EXPECT_EQ(list[i].id, id) << "round " << round << " file " << n;
        EXPECT_EQ(list[i].body, "task " + n + "\n");
      }
    }
  }
}

// A reading that overlaps a save must not undo the save.
TEST(StoreRobustness, ReadingNeverBringsBackARenamedTask) {
  testkit::TempDir dir;
  fs::create_directories(dir / "任务");
  fs::create_directories(dir / "项目");
  testkit::write(dir / "项目/proj.md", "---\nID: p-00000001\n---\n");
  for (int round = 0; round < 100; ++round) {
    for (const auto& f : ws::md_files(dir / "任务")) fs::remove(f);
    testkit::write(dir / "任务/a.md", "---\nID: t-00000001\n相关项目: proj\n---\n");
    std::latch start(2);
    std::thread reader([&] {
      start.arrive_and_wait();
      (void)ws::load_tasks(dir.path());
    });
    ws::Task renamed{"t-00000001", "b", "", true, {"p-00000001"}, 60, "confirm", ""};
    start.arrive_and_wait();
    const auto saved = ws::save_task(dir.path(), renamed);
    reader.join();
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(ws::md_files(dir / "任务").size(), 1u) << "round " << round;
  }
}

}  // namespace
