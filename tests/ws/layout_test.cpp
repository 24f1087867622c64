/*
 * Builds workspaces in temporary folders and checks how the folder tree is created, which names
 * are accepted, how Markdown files are listed and how an identifier leads back to its file. Folder
 * names on disk stay Chinese in either language, while the sample project and the error messages
 * follow the interface language. That language is process-wide state, so tests that switch it to
 * English put it back to Chinese.
 */
#include "ws/layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "i18n/i18n.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

const char* const SAMPLE_ZH =
    "这里用自然语言写你的项目：代码在哪（本地路径或 git/svn 地址，没有就 "
    "clone）、项目之间什么关系。\n"
    "各项目怎么测试、发版看仓库里的 README 和脚本。\n"
    "不要改 .github/ 和签名相关的文件。\n";
const char* const NAME_MESSAGE = "名称不能为空，也不能包含 / \\ : 或以 . 开头";

class Layout : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a test that switched to English can't leak that into the
  // next one.
  void TearDown() override { i18n::set("zh"); }
  testkit::TempDir dir;
};

TEST_F(Layout, EnsureCreatesTheTreeAndTheChineseSample) {
  ASSERT_TRUE(ws::ensure(dir.path()));
  for (const char* sub : {"项目", "任务", ".workhand/logs", "确认/待确认", "确认/已确认",
                          "验收/待验收", "验收/已验收"})
    EXPECT_TRUE(fs::is_directory(dir / sub)) << sub;
  EXPECT_EQ(testkit::read(dir / "项目/示例项目.md"), SAMPLE_ZH);
  EXPECT_EQ(ws::md_files(dir / "项目").size(), 1u);
}

TEST_F(Layout, EnsureWritesTheSampleOnlyIntoAProjectsFolderWithoutEntries) {
  // Any entry makes the folder count as used, even a hidden file or an empty subfolder that a
  // listing of Markdown files would not show. The sample comes back only once both are gone.
  testkit::write(dir / "项目/.keep", "");
  ASSERT_TRUE(ws::ensure(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "项目/示例项目.md"));

  fs::remove(dir / "项目/.keep");
  fs::create_directories(dir / "项目/sub");
  ASSERT_TRUE(ws::ensure(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "项目/示例项目.md"));

  fs::remove(dir / "项目/sub");
  ASSERT_TRUE(ws::ensure(dir.path()));
  EXPECT_EQ(testkit::read(dir / "项目/示例项目.md"), SAMPLE_ZH);
}

TEST_F(Layout, EnsureWritesTheSampleInTheInterfaceLanguage) {
  i18n::set("en");
  ASSERT_TRUE(ws::ensure(dir.path()));
  const std::string body = testkit::read(dir / "项目/Example project.md");
  EXPECT_EQ(body.rfind("Describe your projects here in plain language", 0), 0u) << body;
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 3);
}

TEST_F(Layout, EnsureStopsAtTheFirstFolderItCannotCreate) {
  // A plain file takes the place of the second folder. 项目 is made before it and .workhand after
  // it, so the first exists, the second does not, and the blocking file keeps its content.
  testkit::write(dir / "任务", "a file where a folder belongs");
  const auto made = ws::ensure(dir.path());
  ASSERT_FALSE(made);
  EXPECT_FALSE(made.error().empty());
  EXPECT_TRUE(fs::is_directory(dir / "项目"));
  EXPECT_FALSE(fs::exists(dir / ".workhand"));
  EXPECT_EQ(testkit::read(dir / "任务"), "a file where a folder belongs");
}

TEST(CheckName, RefusesBlankSeparatorsAndLeadingDot) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"", false},     {"  ", false},    {"\u3000", false},  {"a/b", false},
      {"a\\b", false}, {"a:b", false},   {".hidden", false}, {std::string("a\0b", 3), false},
      {"a.b", true},   {"任务 1", true}, {" .x", true},      {"日报", true},
  };
  for (const auto& c : cases) {
    const auto checked = ws::check_name(c.name);
    EXPECT_EQ(checked.ok(), c.ok) << c.name;
    if (!checked) {
      EXPECT_EQ(checked.error(), NAME_MESSAGE);
    }
  }
}

TEST(CheckName, MessageFollowsTheInterfaceLanguage) {
  i18n::set("en");
  const auto checked = ws::check_name("a/b");
  // Restored before the assertions, because a failing ASSERT returns at once and this test has no
  // fixture to clean up.
  i18n::set("zh");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "Name can't be empty, contain / \\ : or start with a dot");
}

TEST(MdFiles, KeepsLowercaseMdEntriesInByteOrder) {
  testkit::TempDir dir;
  for (const char* f : {"b.md", "a.md", "c.MD", ".md", "d.txt", "Z.md", "任.md", "a.b.md"})
    testkit::write(dir / f, "x");
  // Entries are chosen by name alone, so a folder called e.md is listed too and callers have to
  // cope with it.
  fs::create_directories(dir / "e.md");
  std::vector<std::string> names;
  for (const fs::path& p : ws::md_files(dir.path())) names.push_back(p.filename().string());
  // Bytes decide the order: Z (0x5A) comes before a (0x61), and a.b.md before a.md because b is
  // less than m. The bare .md is left out, as its leading dot starts a name and not an extension.
  const std::vector<std::string> want = {"Z.md", "a.b.md", "a.md", "b.md", "e.md", "任.md"};
  EXPECT_EQ(names, want);
  EXPECT_TRUE(ws::md_files(dir / "missing").empty());
  EXPECT_TRUE(ws::md_files(dir / "a.md").empty());
}

TEST(Stem, DropsOnlyTheLastExtension) {
  // Each byte that is not valid UTF-8 turns into one replacement character, so \xff\xfe gives two
  // of them.
  struct Case {
    fs::path path;
    std::string stem;
  } cases[] = {
      {"a.b.md", "a.b"}, {"任务/日报.md", "日报"}, {".md", ".md"},
      {"", ""},          {"folder/", ""},          {"\xff\xfe.md", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(ws::stem(c.path), c.stem) << c.path;
}

TEST(FindById, LooksAtTheHeaderIdOfReadableFilesOnly) {
  testkit::TempDir dir;
  testkit::write(dir / "任务/a.md", "---\nid: t-00000001\n---\n");
  testkit::write(dir / "任务/b.md", "---\nID: t-00000001\n---\n");
  testkit::write(dir / "任务/c.md", "---\nID: t-00000001\n---\n");
  testkit::write(dir / "任务/none.md", "no header\n");
  // Sorts ahead of the other entries but can't be read as a file, so the search has to step over
  // it and go on.
  fs::create_directories(dir / "任务/0.md");
  testkit::write(dir / "项目/p.md", "\xEF\xBB\xBF---\r\nID: p-00000002\r\n---\r\n");

  // a.md is passed over because its key is the lowercase id. b.md and c.md hold the same
  // identifier, and the earlier name wins.
  EXPECT_EQ(ws::task_path(dir.path(), "t-00000001"), dir / "任务/b.md");
  EXPECT_EQ(ws::project_path(dir.path(), "p-00000002"), dir / "项目/p.md");
  EXPECT_EQ(ws::task_path(dir.path(), "p-00000002"), std::nullopt);
  // none.md has no identifier, yet an empty one must not match it.
  EXPECT_EQ(ws::task_path(dir.path(), ""), std::nullopt);
  EXPECT_EQ(ws::project_path(dir / "missing", "p-00000002"), std::nullopt);
}

}  // namespace
