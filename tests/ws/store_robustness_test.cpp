// Bad input and overlapping readings: nothing crashes, hangs, or loses or
// re-identifies another file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "testkit/temp_dir.hpp"
#include "util/files.hpp"
#include "ws/decide.hpp"
#include "ws/front_matter.hpp"
#include "ws/layout.hpp"
#include "ws/pending.hpp"
#include "ws/project.hpp"
#include "ws/tasks.hpp"
#include "ws/trash.hpp"

namespace {

namespace fs = std::filesystem;

template <class Item>
std::vector<std::string> names_of(const std::vector<Item>& items) {
  std::vector<std::string> names;
  for (const Item& item : items) names.push_back(item.name);
  return names;
}

template <class Item>
std::vector<std::string> ids_of(const std::vector<Item>& items) {
  std::vector<std::string> ids;
  for (const Item& item : items) ids.push_back(item.id);
  return ids;
}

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

// A file far larger than any real one (a sparse 200 GiB file costs no disk) counts
// as unreadable: every listing skips it and the process keeps its memory.
TEST(StoreRobustness, FilesOverTheSizeLimitAreSkippedByEveryListing) {
  struct Case {
    const char* big;    // the oversized file
    const char* small;  // a normal file beside it, which must still be listed
    std::vector<std::string> (*listed)(const fs::path& root);
  } cases[] = {
      {"任务/big.md", "任务/small.md",
       [](const fs::path& root) { return names_of(ws::load_tasks(root)); }},
      {"项目/big.md", "项目/small.md",
       [](const fs::path& root) { return names_of(ws::load_projects(root)); }},
      {"确认/待确认/big.md", "确认/待确认/small.md",
       [](const fs::path& root) {
         std::vector<std::string> titles;
         for (const auto& sheet : ws::list_pending(root, "confirm")) titles.push_back(sheet.title);
         return titles;
       }},
      // An order file that cannot be read is an empty order: names sort by bytes.
      {".workhand/order.json", "任务/small.md",
       [](const fs::path& root) { return names_of(ws::load_tasks(root)); }},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    ASSERT_TRUE(ws::ensure(dir.path()).ok());
    testkit::write(dir / c.small, "small\n");
    testkit::write(dir / c.big, "");
    ASSERT_EQ(::truncate((dir / c.big).c_str(), static_cast<off_t>(uint64_t{200} << 30)), 0);
    const std::vector<std::string> listed = c.listed(dir.path());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "small"), listed.end()) << c.big;
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "big"), listed.end()) << c.big;
    EXPECT_EQ(fs::file_size(dir / c.big), uint64_t{200} << 30) << c.big << " is left alone";
  }
}

// A file copied by hand holds its original's identifier. The copy, the one that
// comes later in reading order, gets an identifier of its own; the first keeps its.
TEST(StoreRobustness, ACopiedFileGetsAnIdentifierOfItsOwn) {
  struct Case {
    const char* folder;
    const char* header;  // the header both copies share
    std::vector<std::string> (*ids)(const fs::path& root);
  } cases[] = {
      {"任务", "---\nID: t-0000000a\n定时: 每 5 分钟\n---\n",
       [](const fs::path& root) { return ids_of(ws::load_tasks(root)); }},
      {"项目", "---\nID: p-0000000a\n---\n",
       [](const fs::path& root) { return ids_of(ws::load_projects(root)); }},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    const fs::path folder = dir / c.folder;
    for (const char* name : {"A.md", "B.md", "C.md"})
      testkit::write(folder / name, std::string(c.header) + "body of " + name + "\n");
    const std::vector<std::string> ids = c.ids(dir.path());
    ASSERT_EQ(ids.size(), 3u) << c.folder;
    EXPECT_EQ(ids[0], header_id(folder / "A.md")) << c.folder;
    EXPECT_EQ(ids[0].substr(2), "0000000a") << c.folder << ": the first file keeps its identifier";
    EXPECT_NE(ids[1], ids[0]) << c.folder;
    EXPECT_NE(ids[2], ids[0]) << c.folder;
    EXPECT_NE(ids[2], ids[1]) << c.folder;
    EXPECT_EQ(ids[1], header_id(folder / "B.md")) << c.folder << ": the new identifier is written";
    EXPECT_EQ(ids[2], header_id(folder / "C.md")) << c.folder;
    EXPECT_NE(testkit::read(folder / "B.md").find("body of B.md"), std::string::npos) << c.folder;
    EXPECT_EQ(c.ids(dir.path()), ids) << c.folder << ": the next reading agrees";
  }
}

// Every change made to the copy through its listed identifier acts on the copy.
TEST(StoreRobustness, ChangingACopiedTaskLeavesTheOriginalAlone) {
  testkit::TempDir dir;
  const std::string original = "---\nID: t-0000000a\n定时: \n开启: true\n相关项目: []\n超时: 60 分钟\n"
                               "模式: 敏感需确认\n---\nA\n";
  testkit::write(dir / "任务/A.md", original);
  testkit::write(dir / "任务/B.md", original);
  const auto tasks = ws::load_tasks(dir.path());
  ASSERT_EQ(tasks.size(), 2u);
  ASSERT_EQ(tasks[1].name, "B");
  ws::Task copy = tasks[1];
  ASSERT_TRUE(ws::set_enabled(dir.path(), copy.id, false).ok());
  copy.name = "B2";
  copy.version.clear();  // saved over the switch above, as a save without a version may
  ASSERT_TRUE(ws::save_task(dir.path(), copy).ok());
  ASSERT_TRUE(ws::delete_item(dir.path(), "task", copy.id).ok());
  EXPECT_EQ(testkit::read(dir / "任务/A.md"), original);
  EXPECT_EQ(ws::md_files(dir / "任务"), std::vector<fs::path>{dir / "任务/A.md"});
}

// Temporary files have short names of their own, so the longest names the file
// system takes can be saved, and nothing else is left in the folder.
TEST(StoreRobustness, ItemsWithTheLongestLegalNamesCanBeSaved) {
  const std::string name = [] {
    std::string n;
    for (int i = 0; i < 81; ++i) n += "任";  // 243 bytes, 246 with ".md"
    return n;
  }();
  struct Case {
    const char* folder;
    util::Status (*save)(const fs::path& root, const std::string& name);
  } cases[] = {
      {"任务",
       [](const fs::path& root, const std::string& n) -> util::Status {
         const auto saved = ws::save_task(root, ws::Task{"", n, "", true, {}, 60, "confirm", "x"});
         return saved ? util::Status() : util::fail(saved.error());
       }},
      {"项目",
       [](const fs::path& root, const std::string& n) -> util::Status {
         const auto saved = ws::save_project(root, "", n, "x");
         return saved ? util::Status() : util::fail(saved.error());
       }},
      {"确认/已确认",
       [](const fs::path& root, const std::string& n) -> util::Status {
         testkit::write(root / "确认/待确认" / (n + ".md"), "sheet\n");
         const auto decided = ws::decide(root, "confirm", n + ".md", "同意做", "");
         return decided ? util::Status() : util::fail(decided.error());
       }},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    ASSERT_TRUE(ws::ensure(dir.path()).ok());
    fs::remove_all(dir / "项目");
    fs::create_directories(dir / "项目");
    const util::Status saved = c.save(dir.path(), name);
    EXPECT_TRUE(saved.ok()) << c.folder << ": " << saved.error();
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(dir / c.folder)) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{name + ".md"}) << c.folder;
  }
}

TEST(StoreRobustness, HugeHeaderIsReadToItsLastLine) {
  testkit::TempDir dir;
  // As large as a file read whole may be.
  std::string text = "---\n";
  while (text.size() < util::MAX_WHOLE_FILE - 100) text += "备注: 一行又一行\n";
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
