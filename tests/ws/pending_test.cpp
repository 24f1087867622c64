/*
 * Writes sheets into a temporary workspace, lists them through list_pending and compares the
 * records and their JSON form. The kind picks the folder and the default options: "confirm" reads
 * 确认/待确认 and "accept" reads 验收/待验收. The fixture's two tasks are there for sheets that name a task,
 * since the listing resolves a name or an identifier to both. Ordering rests on modification
 * times, which the tests set by hand so that they don't depend on how fast files are written.
 */
#include "ws/pending.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const Strings CONFIRM_DEFAULTS = {"同意做", "不做"};

// A workspace with two tasks that already have identifiers, so that reading
// the task list rewrites nothing.
class PendingList : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::write(dir / "任务/日报.md",
                   "---\nID: t-0000000a\n定时: \n开启: true\n相关项目: []\n超时: 60 分钟\n"
                   "模式: 敏感需确认\n---\n整理 issue\n");
    testkit::write(dir / "任务/周报.md",
                   "---\nID: t-0000000b\n定时: \n开启: true\n相关项目: []\n超时: 60 分钟\n"
                   "模式: 敏感需确认\n---\n写周报\n");
  }
  fs::path pending(const std::string& file) const { return dir / "确认/待确认" / file; }
  // The file must already exist. Access and modification time both get the same whole second, with
  // zero nanoseconds, so two files given equal seconds are a true tie.
  void set_mtime(const std::string& file, time_t seconds) const {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pending(file).c_str(), times, 0), 0);
  }

  testkit::TempDir dir;
};

TEST_F(PendingList, SheetFieldsFollowTheHeader) {
  // A missing key and an empty one differ for the title: without the key the file name steps in,
  // while an empty 标题 stays empty. For the options both cases fall back to the defaults. An
  // unknown task keeps its written name and gets an empty identifier. A header that holds no key
  // at all is not taken as a header, so its fences stay in the body and only a byte order mark is
  // dropped.
  struct Case {
    const char* file;
    std::string text;
    const char* task;
    const char* task_id;
    const char* title;
    Strings options;
    std::string body;
  } cases[] = {
      {"plain.md", "只有正文\n", "", "", "plain", CONFIRM_DEFAULTS, "只有正文\n"},
      {"opts.md",
       "---\n选项: [可以, 不行, 再想想]\n---\nb",
       "",
       "",
       "opts",
       {"可以", "不行", "再想想"},
       "b"},
      {"empty-opts.md", "---\n选项:\n---\nb", "", "", "empty-opts", CONFIRM_DEFAULTS, "b"},
      {"by-name.md", "---\n任务: 周报\n标题: T\n---\nb", "周报", "t-0000000b", "T",
       CONFIRM_DEFAULTS, "b"},
      {"by-id.md", "---\n任务: t-0000000a\n---\nb", "日报", "t-0000000a", "by-id", CONFIRM_DEFAULTS,
       "b"},
      {"unknown.md", "---\n任务: 不存在\n---\nb", "不存在", "", "unknown", CONFIRM_DEFAULTS, "b"},
      {"empty-title.md", "---\n标题:\n---\nb", "", "", "", CONFIRM_DEFAULTS, "b"},
      {"no-keys.md", "---\n# 只有注释\n---\nb\n", "", "", "no-keys", CONFIRM_DEFAULTS,
       "---\n# 只有注释\n---\nb\n"},
      {"bom-no-keys.md", "\xEF\xBB\xBF---\n---\nb", "", "", "bom-no-keys", CONFIRM_DEFAULTS,
       "---\n---\nb"},
      {"never-closed.md", "---\n标题: x\nb", "", "", "never-closed", CONFIRM_DEFAULTS,
       "---\n标题: x\nb"},
      {"bom-crlf.md", "\xEF\xBB\xBF---\r\n标题: T\r\n任务: 日报\r\n---\r\nb\r\n", "日报",
       "t-0000000a", "T", CONFIRM_DEFAULTS, "b\r\n"},
      {"empty.md", "", "", "", "empty", CONFIRM_DEFAULTS, ""},
      {"bad-utf8.md", "---\n标题: a\xFF\n---\nb\xC3", "", "", "a\xFF", CONFIRM_DEFAULTS, "b\xC3"},
  };
  for (const Case& c : cases) testkit::write(pending(c.file), c.text);

  const std::vector<ws::Pending> sheets = ws::list_pending(dir.path(), "confirm");
  ASSERT_EQ(sheets.size(), std::size(cases));
  for (const Case& c : cases) {
    // Looked up by file name because the cases are written in quick succession and the listing
    // sorts by time, so positions can't be relied on.
    const auto it = std::find_if(sheets.begin(), sheets.end(),
                                 [&](const ws::Pending& p) { return p.file == c.file; });
    ASSERT_NE(it, sheets.end()) << c.file;
    EXPECT_EQ(it->task, c.task) << c.file;
    EXPECT_EQ(it->task_id, c.task_id) << c.file;
    EXPECT_EQ(it->title, c.title) << c.file;
    EXPECT_EQ(it->options, c.options) << c.file;
    EXPECT_EQ(it->body, c.body) << c.file;
    // Records keep raw bytes such as \xFF, so the conversion has to replace them before the text
    // is dumped.
    EXPECT_NO_THROW((void)ws::to_json(*it).dump()) << c.file;
  }
  const auto bad = std::find_if(sheets.begin(), sheets.end(),
                                [](const ws::Pending& p) { return p.file == "bad-utf8.md"; });
  // The record itself still holds the broken bytes; only the JSON form has the replacement
  // character. The lone \xC3 opens a two-byte sequence that never ends and becomes one such
  // character.
  EXPECT_EQ(ws::to_json(*bad)["title"], "a\xEF\xBF\xBD");
  EXPECT_EQ(ws::to_json(*bad)["body"], "b\xEF\xBF\xBD");
}

TEST_F(PendingList, LinkSuggestionAndJsonKeysInFieldOrder) {
  testkit::write(dir / "验收/待验收/a.md", "---\n链接: https://x/1\n建议: 合并\n---\n正文\n");
  const auto sheets = ws::list_pending(dir.path(), "accept");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].options, (Strings{"通过", "不通过"}));
  const util::Json json = ws::to_json(sheets[0]);
  // Collected by iterating, so the comparison covers the order of the keys as well as their
  // presence.
  Strings keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Strings{"file", "task", "task_id", "title", "link", "options", "suggestion",
                           "body", "modified"}));
  EXPECT_EQ(json["link"], "https://x/1");
  EXPECT_EQ(json["suggestion"], "合并");
  EXPECT_GT(json["modified"].get<int64_t>(), 0);
}

TEST_F(PendingList, OldestFirstAndEqualTimesKeepFileNameOrder) {
  for (const char* f : {"a.md", "b.md", "c.md", "d.md"}) testkit::write(pending(f), "x");
  // b.md and d.md tie at 1000 and keep their name order, then come c.md at 2000 and a.md at 3000.
  // Sorting by name alone would put a.md first.
  set_mtime("a.md", 3000);
  set_mtime("b.md", 1000);
  set_mtime("c.md", 2000);
  set_mtime("d.md", 1000);
  Strings order;
  for (const auto& p : ws::list_pending(dir.path(), "confirm")) order.push_back(p.file);
  EXPECT_EQ(order, (Strings{"b.md", "d.md", "c.md", "a.md"}));
  EXPECT_EQ(ws::list_pending(dir.path(), "confirm")[0].modified, 1000);
}

TEST_F(PendingList, SkipsWhatIsNotAReadableSheet) {
  testkit::write(pending("ok.md"), "x");
  testkit::write(pending("notes.txt"), "x");
  // The name ends in .md, so only the failure to read it as a file keeps this folder out of the
  // list.
  fs::create_directories(pending("folder.md"));
  Strings files;
  for (const auto& p : ws::list_pending(dir.path(), "confirm")) files.push_back(p.file);
  EXPECT_EQ(files, Strings{"ok.md"});
  EXPECT_TRUE(ws::list_pending(dir.path(), "other").empty());
  EXPECT_TRUE(ws::list_pending(dir.path(), "accept").empty()) << "missing folder reads as empty";
}

}  // namespace
