// New pending sheets make one notification per look, in the person's
// language; sheets already there when a workspace is first looked at, and
// acceptance sheets while acceptance is off, are never news.
#include "run/sheet_watch.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class SheetWatch : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set("zh"); }
  void TearDown() override { i18n::set("zh"); }

  void sheet(const std::string& folder, const std::string& file, const std::string& task,
             const std::string& title) {
    testkit::write(root / folder / file,
                   "---\n任务: " + task + "\n标题: " + title + "\n---\n正文\n");
  }
  void confirm(const std::string& file, const std::string& task, const std::string& title) {
    sheet("确认/待确认", file, task, title);
  }
  void accept(const std::string& file, const std::string& task, const std::string& title) {
    sheet("验收/待验收", file, task, title);
  }

  testkit::TempDir dir;
  fs::path root = dir / "ws";
  run::SheetWatch watch;
};

TEST_F(SheetWatch, OneNewConfirmationSheetNamesItsTaskAndTitle) {
  confirm("old.md", "周报", "早就在的单子");
  EXPECT_FALSE(watch.look(root, false)) << "a sheet there at start-up notified";
  EXPECT_FALSE(watch.look(root, false));
  confirm("new.md", "日报", "删除旧分支");
  const auto note = watch.look(root, false);
  ASSERT_TRUE(note);
  EXPECT_EQ(*note, (run::Notification{"sheet_waiting",
                                      "日报 等待确认",
                                      "删除旧分支",
                                      "日报",
                                      {"{task} 等待确认", {{"task", "日报"}}},
                                      {}}));
  EXPECT_FALSE(watch.look(root, false)) << "the same sheet notified twice";
}

TEST_F(SheetWatch, SeveralNewSheetsMakeOneNotification) {
  EXPECT_FALSE(watch.look(root, true));
  confirm("a.md", "日报", "发版");
  confirm("b.md", "周报", "改权限");
  accept("c.md", "日报", "修好了登录");
  const auto note = watch.look(root, true);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->event, "sheet_waiting");
  EXPECT_EQ(note->title, "3 张单子在等你");
  for (const char* part : {"日报：发版", "周报：改权限", "日报：修好了登录"}) {
    EXPECT_NE(note->body.find(part), std::string::npos) << note->body;
  }
  EXPECT_EQ(note->task, "") << "the sheets belong to different tasks";
}

TEST_F(SheetWatch, AcceptanceSheetsNotifyOnlyWhileAcceptanceIsOn) {
  EXPECT_FALSE(watch.look(root, false));
  accept("while-off.md", "日报", "关着时来的");
  EXPECT_FALSE(watch.look(root, false));
  // Switched on: what came while it was off is no news.
  EXPECT_FALSE(watch.look(root, true));
  accept("while-on.md", "日报", "修好了登录");
  const auto note = watch.look(root, true);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "日报 等待验收");
  EXPECT_EQ(note->body, "修好了登录");
}

TEST_F(SheetWatch, SpeaksThePersonsLanguage) {
  struct Case {
    const char* lang;
    const char* one;
    const char* several;
  };
  const std::vector<Case> cases = {
      {"en", "日报 is waiting for your confirmation", "2 sheets are waiting for you"},
      {"ja", "日报 が確認を待っています", "2 件のシートがあなたを待っています"},
  };
  for (const Case& c : cases) {
    testkit::TempDir other;
    const fs::path ws = other / "ws";
    run::SheetWatch w;
    i18n::set(c.lang);
    EXPECT_FALSE(w.look(ws, false));
    testkit::write(ws / "确认/待确认/a.md", "---\n任务: 日报\n标题: 发版\n---\n");
    ASSERT_TRUE(w.look(ws, false));
    EXPECT_EQ(w.look(ws, false), std::nullopt);
    EXPECT_EQ(run::sheets_notification({{"confirm", "日报", "发版"}}).title, c.one);
    EXPECT_EQ(
        run::sheets_notification({{"confirm", "日报", "发版"}, {"accept", "日报", "好了"}}).title,
        c.several);
  }
}

TEST_F(SheetWatch, ASwitchedWorkspaceStartsOverWithoutNotifying) {
  EXPECT_FALSE(watch.look(root, false));
  const fs::path other = dir / "other";
  testkit::write(other / "确认/待确认/x.md", "---\n任务: 日报\n标题: 别处的单子\n---\n");
  EXPECT_FALSE(watch.look(other, false)) << "the other workspace's sheets notified";
  testkit::write(other / "确认/待确认/y.md", "---\n任务: 日报\n标题: 新的\n---\n");
  ASSERT_TRUE(watch.look(other, false));
}

TEST_F(SheetWatch, ASheetWithoutATaskAndFilesThatAreNoSheetsAreHandled) {
  EXPECT_FALSE(watch.look(root, false));
  testkit::write(root / "确认/待确认/notes.txt", "not a sheet");
  fs::create_directories(root / "确认/待确认/folder.md");
  EXPECT_FALSE(watch.look(root, false));
  testkit::write(root / "确认/待确认/bare.md", "只有正文\n");
  const auto note = watch.look(root, false);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "有单子等待确认");
  EXPECT_EQ(note->body, "bare");
}

}  // namespace
