/*
 * Saves, loads and renames project files in a temporary workspace and checks both the returned
 * records and the exact bytes on disk. Loading is not a pure read: a file without a usable
 * identifier is rewritten with a new header in front of its text, and later readings must find
 * that same identifier. Saving returns the identifier, which stays fixed while the file name, and
 * with it the project name, may change.
 */
#include "ws/project.hpp"

#include <gtest/gtest.h>

#include "print.hpp"
#include "testkit/temp_dir.hpp"
#include "ws/front_matter.hpp"
#include "ws/item_file.hpp"
#include "ws/layout.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;

class Projects : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "项目");
    fs::create_directories(dir / "任务");
  }
  fs::path file(const std::string& name) const { return dir / "项目" / (name + ".md"); }
  std::vector<ws::Project> load() const { return ws::load_projects(dir.path()); }
  testkit::TempDir dir;
};

TEST_F(Projects, FirstReadingGivesTheSampleAnIdentifierAndKeepsItsText) {
  ASSERT_TRUE(ws::ensure(dir.path()));
  // Has to be taken before the first load, which puts a header in front of this text.
  const std::string sample = testkit::read(file("示例项目"));
  const auto projects = load();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].name, "示例项目");
  EXPECT_EQ(projects[0].body, sample);
  EXPECT_EQ(projects[0].id.rfind("p-", 0), 0u);
  EXPECT_EQ(testkit::read(file("示例项目")), "---\nID: " + projects[0].id + "\n---\n" + sample);
  // Compares whole records, version included, so a second reading that rewrote the file with other
  // content would show up here.
  EXPECT_EQ(load(), projects);
}

TEST_F(Projects, FilesWithoutAUsableIdKeepTheirWholeTextAsBody) {
  // An existing header without a usable ID is not merged: it moves below the new one and becomes
  // body text. The body is written with exactly one newline at its end, so an empty file yields
  // "\n" and "plain\r\n" yields "plain\n".
  struct Case {
    const char* text;
    const char* body_after_header;
  } cases[] = {
      {"---\nID:\n---\nx\n", "---\nID:\n---\nx\n"},
      {"---\n备注: x\n---\nbody\n", "---\n备注: x\n---\nbody\n"},
      {"---\nnever closed", "---\nnever closed\n"},
      {"", "\n"},
      {"\xEF\xBB\xBFplain\r\n", "plain\n"},
  };
  for (const auto& c : cases) {
    testkit::write(file("p"), c.text);
    const auto projects = load();
    ASSERT_EQ(projects.size(), 1u) << c.text;
    const std::string id = projects[0].id;
    EXPECT_EQ(id.size(), 10u);
    EXPECT_EQ(testkit::read(file("p")), "---\nID: " + id + "\n---\n" + c.body_after_header)
        << c.text;
    // Proves that the identifier was read back from the file and not drawn afresh.
    EXPECT_EQ(load()[0].id, id) << c.text;
  }
}

TEST_F(Projects, SavingRefusesATakenNameAndRewritesInPlace) {
  const auto a = ws::save_project(dir.path(), "", "a", "A\n");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(testkit::read(file("a")), "---\nID: " + *a + "\n---\nA\n");

  // An empty identifier asks for a new project, so the taken name is refused. The save further
  // down passes the identifier of the file that holds the name and is allowed to rewrite it.
  const auto dup = ws::save_project(dir.path(), "", "a", "other");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), "已有同名项目");
  EXPECT_EQ(testkit::read(file("a")), "---\nID: " + *a + "\n---\nA\n");

  ASSERT_EQ(*ws::save_project(dir.path(), *a, "a", "A2  \n\n"), *a);
  EXPECT_EQ(testkit::read(file("a")), "---\nID: " + *a + "\n---\nA2\n");

  EXPECT_EQ(ws::save_project(dir.path(), "", "a/b", "").error(),
            "名称不能为空，也不能包含 / \\ : 或以 . 开头");
}

TEST_F(Projects, RenameKeepsTheIdentifierAndTheTasksThatReferToIt) {
  const std::string id = *ws::save_project(dir.path(), "", "old", "x");
  ws::Task t;
  t.name = "task";
  t.projects = {id};
  ASSERT_TRUE(ws::save_task(dir.path(), t));
  // Kept to show that the rename leaves the task file untouched byte for byte; the task refers to
  // the project by identifier, not by name.
  const std::string task_text = testkit::read(dir / "任务/task.md");

  ASSERT_EQ(*ws::save_project(dir.path(), id, "new", "x"), id);
  EXPECT_FALSE(fs::exists(file("old")));
  EXPECT_EQ(ws::md_files(dir / "项目").size(), 1u);
  EXPECT_EQ(ws::project_path(dir.path(), id), file("new"));
  EXPECT_EQ(ws::load_tasks(dir.path())[0].projects, std::vector<std::string>{id});
  EXPECT_EQ(testkit::read(dir / "任务/task.md"), task_text);
}

TEST_F(Projects, SavingUnderAVanishedIdentifierKeepsIt) {
  // No file holds this identifier, yet the save creates one under it instead of drawing a new one.
  ASSERT_EQ(*ws::save_project(dir.path(), "p-0000beef", "back", "x"), "p-0000beef");
  // The version is computed from the full file text, header included, not from the body alone.
  EXPECT_EQ(load(), (std::vector<ws::Project>{{"p-0000beef", "back", "x\n",
                                               ws::file_version(testkit::read(file("back")))}}));
}

TEST_F(Projects, JsonHasIdNameBodyVersionInOrder) {
  // Raw literals don't process escapes, so the replacement character for \xff sits in an ordinary
  // literal between them.
  EXPECT_EQ(ws::to_json(ws::Project{"p-1", "名", "b\xff", "v"}).dump(),
            R"({"id":"p-1","name":"名","body":"b)"
            "\xEF\xBF\xBD"
            R"(","version":"v"})");
}

}  // namespace
