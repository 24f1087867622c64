/*
 * Runs the task store against a real temporary folder, where a task is one .md file in 任务 and the
 * list order is kept in .workhand/order.json. Loading is not a pure read: it gives an id to a file
 * without one, replaces project names by ids, and writes such files back. Saving finds the old
 * file by id, so a new name means a rename, and a version taken at load time guards against
 * overwriting a file that changed since. Most cases plant files by hand, call one function, then
 * read the disk again.
 */
#include "ws/tasks.hpp"

#include <gtest/gtest.h>

#include "print.hpp"
#include "testkit/temp_dir.hpp"
#include "ws/layout.hpp"
#include "ws/task.hpp"

namespace {

namespace fs = std::filesystem;

const char* const NAME_MESSAGE = "名称不能为空，也不能包含 / \\ : 或以 . 开头";

// Both folders must exist before a save, because save_task does not create 任务 itself and fails
// without it.
class Tasks : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "任务");
    fs::create_directories(dir / "项目");
  }
  fs::path task_file(const std::string& name) const { return dir / "任务" / (name + ".md"); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const ws::Task& t : ws::load_tasks(dir.path())) out.push_back(t.name);
    return out;
  }
  // Returns the task with the id that save_task reported, or an empty id when the save failed. Its
  // version stays empty, so later saves of the returned task skip the check for outside changes.
  ws::Task saved(const std::string& name, const std::string& id = "") {
    ws::Task t;
    t.id = id;
    t.name = name;
    auto s = ws::save_task(dir.path(), t);
    EXPECT_TRUE(s) << s.error();
    t.id = s ? *s : "";
    return t;
  }
  testkit::TempDir dir;
};

TEST_F(Tasks, HandWrittenTaskIsListedAndRewrittenInNormalForm) {
  testkit::write(task_file("日报"), "整理今天的 issue\n");
  const auto tasks = ws::load_tasks(dir.path());
  ASSERT_EQ(tasks.size(), 1u);
  const ws::Task& t = tasks[0];
  EXPECT_EQ(t.name, "日报");
  EXPECT_EQ(t.schedule, "");
  EXPECT_TRUE(t.enabled);
  EXPECT_EQ(t.timeout_min, 60u);
  EXPECT_EQ(t.mode, "confirm");
  EXPECT_EQ(t.body, "整理今天的 issue\n");
  EXPECT_EQ(testkit::read(task_file("日报")),
            "---\nID: " + t.id +
                "\n定时: \n开启: true\n相关项目: []\n超时: 60 分钟\n模式: 敏感需确认\n---\n"
                "整理今天的 issue\n");
  // The same id on a second load shows that it was read from the rewritten file and not made up
  // anew.
  EXPECT_EQ(ws::load_tasks(dir.path())[0].id, t.id);
}

TEST_F(Tasks, ProjectNamesBecomeIdentifiersAndUnknownEntriesStay) {
  // The task below names this project by its file name, and loading swaps that for the ID given
  // here. No project has p-1a2b3c4d, so that entry is kept as it stands.
  testkit::write(dir / "项目/示例项目.md", "---\nID: p-00c0ffee\n---\n说明\n");
  testkit::write(task_file("a"),
                 "---\nID: t-00000001\n相关项目: [\"示例项目\", p-1a2b3c4d]\n---\nx\n");
  const auto tasks = ws::load_tasks(dir.path());
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].projects, (std::vector<std::string>{"p-00c0ffee", "p-1a2b3c4d"}));
  const std::string file = testkit::read(task_file("a"));
  EXPECT_NE(file.find("\n相关项目: [p-00c0ffee, p-1a2b3c4d]\n"), std::string::npos) << file;
  EXPECT_EQ(tasks[0].id, "t-00000001");
}

// An ID and no project name to replace are enough for a file to be left alone. The byte order
// mark, CRLF line ends, unknown key and absent keys do not trigger a rewrite, which would lose the
// hand-made layout.
TEST_F(Tasks, NormalFormFilesAreNotRewritten) {
  const std::string text =
      "\xEF\xBB\xBF---\r\nID: t-0000beef\r\n定时: 每 5 分钟\r\n备注: "
      "手写\r\n---\r\nbody\r\nline2\r\n";
  testkit::write(task_file("a"), text);
  const auto tasks = ws::load_tasks(dir.path());
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].id, "t-0000beef");
  EXPECT_EQ(tasks[0].schedule, "每 5 分钟");
  EXPECT_EQ(tasks[0].body, "body\r\nline2\r\n");
  EXPECT_EQ(testkit::read(task_file("a")), text);
}

// Keys are case-sensitive: the file counts as having no ID, gets a new one, and its id line is
// gone after the rewrite.
TEST_F(Tasks, LowercaseIdKeyIsNotAnIdentifier) {
  testkit::write(task_file("a"), "---\nid: t-0a93f1c2\n---\nx\n");
  const auto tasks = ws::load_tasks(dir.path());
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_NE(tasks[0].id, "t-0a93f1c2");
  EXPECT_EQ(testkit::read(task_file("a")).find("id:"), std::string::npos);
}

// An entry may be an id or a name. With A as t-1, B as t-3 and C as t-2, ["t-2","B"] puts C and B
// first and A after them. In ["A","t-1","C","B"] the first two mean the same task, which is listed
// once. Unknown entries are skipped, but one entry that is not a string, as in ["C",1], discards
// the whole order, as do an object, broken JSON and an empty file.
TEST_F(Tasks, OrderFileListsNamedTasksFirstThenTheRestByName) {
  struct Case {
    const char* order;  // nullptr: no order file
    std::vector<std::string> names;
  } cases[] = {
      {R"(["t-2","B"])", {"C", "B", "A"}},
      {nullptr, {"A", "B", "C"}},
      {R"(["B"])", {"B", "A", "C"}},
      {R"(["A","t-1","C","B"])", {"A", "C", "B"}},
      {R"(["t-9","gone","t-3"])", {"B", "A", "C"}},
      {R"(["C",1])", {"A", "B", "C"}},
      {R"({"0":"C"})", {"A", "B", "C"}},
      {"[\"C\"", {"A", "B", "C"}},
      {"", {"A", "B", "C"}},
  };
  testkit::write(task_file("A"), "---\nID: t-1\n---\n");
  testkit::write(task_file("B"), "---\nID: t-3\n---\n");
  testkit::write(task_file("C"), "---\nID: t-2\n---\n");
  for (const auto& c : cases) {
    fs::remove_all(dir / ".workhand");
    if (c.order != nullptr) testkit::write(dir / ".workhand/order.json", c.order);
    EXPECT_EQ(names(), c.names) << (c.order ? c.order : "no file");
  }
  fs::remove_all(dir / ".workhand");
  // A folder in place of the file cannot be read, and the listing still falls back to name order.
  fs::create_directories(dir / ".workhand/order.json");
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Tasks, SetOrderWritesACompactArrayAndCreatesTheStateFolder) {
  ASSERT_TRUE(ws::set_order(dir.path(), {"t-2", "B", "任务"}));
  EXPECT_EQ(testkit::read(dir / ".workhand/order.json"), R"(["t-2","B","任务"])");
  ASSERT_TRUE(ws::set_order(dir.path(), {}));
  EXPECT_EQ(testkit::read(dir / ".workhand/order.json"), "[]");

  fs::remove_all(dir / ".workhand");
  testkit::write(dir / ".workhand", "not a folder");
  EXPECT_FALSE(ws::set_order(dir.path(), {"a"}));
}

// The first file is named like the second one's id, so a lookup that tried names first would
// return the wrong task.
TEST_F(Tasks, FindTaskPrefersIdentifierOverName) {
  testkit::write(task_file("t-00000002"), "---\nID: t-00000001\n---\n");
  testkit::write(task_file("b"), "---\nID: t-00000002\n---\n");
  EXPECT_EQ(ws::find_task(dir.path(), "t-00000002")->name, "b");
  EXPECT_EQ(ws::find_task(dir.path(), "t-00000001")->name, "t-00000002");
  EXPECT_EQ(ws::find_task(dir.path(), "b")->id, "t-00000002");
  EXPECT_EQ(ws::find_task(dir.path(), "nothing"), std::nullopt);
}

TEST_F(Tasks, SavingCreatesRenamesAndRefusesTakenNames) {
  const ws::Task a = saved("a");
  EXPECT_EQ(a.id.rfind("t-", 0), 0u);
  ws::Task b = saved("b");
  const std::string b_text = testkit::read(task_file("b"));

  b.name = "a";
  const auto taken = ws::save_task(dir.path(), b);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "已有同名任务");
  EXPECT_EQ(testkit::read(task_file("b")), b_text);

  // The id still leads to b.md, so this save writes c.md and removes the old file; the count of
  // two below is a.md and c.md.
  b.name = "c";
  b.body = "renamed\n";
  ASSERT_EQ(*ws::save_task(dir.path(), b), b.id);
  EXPECT_FALSE(fs::exists(task_file("b")));
  EXPECT_EQ(ws::parse_task("c", testkit::read(task_file("c"))), b);
  EXPECT_EQ(ws::md_files(dir / "任务").size(), 2u);

  b.body = "in place";
  ASSERT_EQ(*ws::save_task(dir.path(), b), b.id);
  EXPECT_EQ(ws::parse_task("c", testkit::read(task_file("c"))).body, "in place\n");
}

// With no version set, an id that no file has is not an error: the task is created and keeps the
// id it came with.
TEST_F(Tasks, SavingUnderAVanishedIdentifierWritesANewFileWithIt) {
  const ws::Task t = saved("x", "t-0000dead");
  EXPECT_EQ(t.id, "t-0000dead");
  EXPECT_EQ(ws::find_task(dir.path(), "x")->id, "t-0000dead");
}

TEST_F(Tasks, SavingRefusesBadNamesAndReportsWriteFailures) {
  for (const char* name : {"", "a/b", ".x", "a:b"}) {
    ws::Task t;
    t.name = name;
    const auto s = ws::save_task(dir.path(), t);
    ASSERT_FALSE(s) << name;
    EXPECT_EQ(s.error(), NAME_MESSAGE);
  }
  EXPECT_TRUE(ws::md_files(dir / "任务").empty());

  // A folder called folder.md takes the name just as a file would.
  fs::create_directories(task_file("folder"));
  ws::Task t;
  t.name = "folder";
  EXPECT_EQ(ws::save_task(dir.path(), t).error(), "已有同名任务");

  fs::remove_all(dir / "任务");
  t.name = "new";
  EXPECT_EQ(ws::save_task(dir.path(), t).error(), "No such file or directory");
}

TEST_F(Tasks, ASaveWithAVersionIsRefusedWhenTheFileChangedOrWentSince) {
  const std::string original =
      "---\nID: t-00000001\n定时: \n开启: true\n相关项目: []\n"
      "超时: 60 分钟\n模式: 敏感需确认\n---\nold\n";
  struct Case {
    const char* what;
    std::optional<std::string> on_disk;  // what the file holds when the save comes
    bool refused;
  } cases[] = {
      {"unchanged", original, false},
      {"edited by hand", "---\nID: t-00000001\n---\nhand edit\n", true},
      {"one byte more", original + " ", true},
      {"deleted", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "任务");
    testkit::write(task_file("a"), original);
    ws::Task task = ws::load_tasks(dir.path()).at(0);
    EXPECT_EQ(task.version, ws::to_json(task)["version"]) << "listed with its version";
    if (c.on_disk)
      testkit::write(task_file("a"), *c.on_disk);
    else
      fs::remove(task_file("a"));
    // Both ways of saving are tried, in place as a and as a rename to b, since a stale version
    // must stop either before it touches the disk.
    for (const char* name : {"a", "b"}) {
      task.name = name;
      task.body = "mine\n";
      const auto saved = ws::save_task(dir.path(), task);
      if (!c.refused) {
        EXPECT_TRUE(saved.ok()) << saved.error();
        // A second save would be refused: the first one changed the file, and task.version still
        // describes the old text.
        break;
      }
      ASSERT_FALSE(saved.ok()) << name;
      EXPECT_EQ(saved.error(), "文件在别处改过了，请重新载入");
      EXPECT_EQ(ws::md_files(dir / "任务").size(), c.on_disk ? 1u : 0u) << "nothing written";
      if (c.on_disk) {
        EXPECT_EQ(testkit::read(task_file("a")), *c.on_disk);
      }
    }
  }
  // Without a version the save goes through whatever the file holds.
  testkit::write(task_file("a"), original);
  ws::Task task = ws::load_tasks(dir.path()).at(0);
  testkit::write(task_file("a"), original + "changed");
  task.version.clear();
  EXPECT_TRUE(ws::save_task(dir.path(), task).ok());
}

TEST_F(Tasks, SetEnabledSwitchesByIdOrNameAndKeepsTheRest) {
  testkit::write(task_file("a"), "---\nID: t-00000001\n定时: 每 5 分钟\n超时: 5\n---\nbody\n");
  ASSERT_TRUE(ws::set_enabled(dir.path(), "t-00000001", false));
  ws::Task t = *ws::find_task(dir.path(), "a");
  EXPECT_FALSE(t.enabled);
  EXPECT_EQ(t.schedule, "每 5 分钟");
  EXPECT_EQ(t.timeout_min, 5u);
  EXPECT_EQ(t.body, "body\n");
  ASSERT_TRUE(ws::set_enabled(dir.path(), "a", true));
  EXPECT_TRUE(ws::find_task(dir.path(), "t-00000001")->enabled);

  EXPECT_EQ(ws::set_enabled(dir.path(), "t-99999999", true).error(), "任务不见了");
}

TEST_F(Tasks, TaskWithColonInItsNameIsListedButCannotBeSaved) {
  testkit::write(task_file("a:b"), "---\nID: t-00000001\n---\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"a:b"}));
  // Switching goes through the same name check as saving, so this task cannot be toggled until its
  // file is renamed.
  EXPECT_EQ(ws::set_enabled(dir.path(), "t-00000001", false).error(), NAME_MESSAGE);
}

}  // namespace
