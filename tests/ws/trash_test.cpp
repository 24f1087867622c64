/*
 * Follows files from 任务 and 项目 into .workhand/trash and back. delete_item moves a file there under
 * its name plus a time stamp, list_trash recovers name and time from that file name alone and a
 * summary from the text, and restore_trash or purge_trash takes the entry out again. The id that
 * joins these calls is the entry's path below the trash folder, so it is checked before it is used
 * as a path. Cases that switch the interface language set it back to zh, because the setting
 * outlives the test and others expect Chinese messages.
 */
#include "ws/trash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "i18n/i18n.hpp"
#include "testkit/shape.hpp"
#include "testkit/temp_dir.hpp"
#include "util/clock.hpp"
#include "ws/tasks.hpp"
#include "ws/trash_name.hpp"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using testkit::digit_shape;

// Gives a complete header with an ID, so loading has no reason to rewrite the file and tests can
// compare it byte for byte after a round trip. Projects go in as written, brackets included.
std::string task_text(const std::string& id, const std::string& projects = "[]") {
  return "---\nID: " + id + "\n定时: 每 5 分钟\n开启: false\n相关项目: " + projects +
         "\n超时: 30 分钟\n模式: 全自动\n---\n整理 issue\n";
}

// No folders are made up front; testkit::write creates the parents it needs, which lets a case
// start with no trash at all.
class Trash : public ::testing::Test {
 protected:
  // The argument has the same form as an entry id, such as 任务/a__20250101000001.md, so one string
  // serves for planting a file and for finding it in the list.
  fs::path trash(const std::string& rel) const { return dir / ".workhand/trash" / rel; }
  Strings ids() const {
    Strings out;
    for (const ws::TrashItem& item : ws::list_trash(dir.path())) out.push_back(item.id);
    return out;
  }

  testkit::TempDir dir;
};

TEST_F(Trash, DeletedTaskIsListedWhole) {
  const std::string text = task_text("t-0000000a");
  testkit::write(dir / "任务/日报.md", text);
  ASSERT_TRUE(ws::delete_item(dir.path(), "task", "t-0000000a").ok());
  EXPECT_FALSE(fs::exists(dir / "任务/日报.md"));

  const auto items = ws::list_trash(dir.path());
  ASSERT_EQ(items.size(), 1u);
  const std::string prefix = "任务/日报__";
  // The moment of deletion is not known to the test, so the digits are compared by shape: 14 of
  // them between the double underscore and .md.
  ASSERT_EQ(digit_shape(items[0].id), prefix + "99999999999999.md");
  const std::string stamp = items[0].id.substr(prefix.size(), 14);
  EXPECT_EQ(items[0].kind, "task");
  EXPECT_EQ(items[0].name, "日报");
  // The stamp runs from year to second, and the list shows month, day, hour and minute:
  // 20250512140301 becomes 05/12 14:03.
  EXPECT_EQ(items[0].deleted, stamp.substr(4, 2) + "/" + stamp.substr(6, 2) + " " +
                                  stamp.substr(8, 2) + ":" + stamp.substr(10, 2));
  EXPECT_EQ(items[0].body, text);
  const util::Json json = ws::to_json(items[0]);
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(json.dump(), util::Json({{"id", items[0].id},
                                     {"kind", "task"},
                                     {"name", "日报"},
                                     {"deleted", items[0].deleted},
                                     {"body", text},
                                     {"schedule", "每 5 分钟"},
                                     {"projects", util::Json::array()},
                                     {"first_line", "整理 issue"}})
                             .dump());
}

TEST_F(Trash, EntriesCarryASummaryReadFromTheirText) {
  struct Case {
    const char* file;
    std::string text;
    std::string schedule;
    Strings projects;
    std::string first_line;
  };
  // The first line is the first one in the body that is not blank, with outer spaces removed: "  #
  // 标题  " gives "# 标题", heading mark included. A file without a header is read as body from its
  // start. Project entries in a header are passed on unchanged, names and ids alike.
  const Case cases[] = {
      {"任务/a__20250101000001.md",
       task_text("t-1", "[p-00000001, 别的]"),
       "每 5 分钟",
       {"p-00000001", "别的"},
       "整理 issue"},
      {"任务/b__20250101000002.md",
       "---\nID: t-2\n---\n\n  \n  # 标题  \n第二行\n",
       "",
       {},
       "# 标题"},
      {"任务/c__20250101000003.md", "没有头的任务\n", "", {}, "没有头的任务"},
      {"项目/d__20250101000004.md", "---\nID: p-4\n---\n\n项目说明\n", "", {}, "项目说明"},
      {"项目/e__20250101000005.md", "", "", {}, ""},
  };
  for (const Case& c : cases) testkit::write(trash(c.file), c.text);
  const auto items = ws::list_trash(dir.path());
  ASSERT_EQ(items.size(), std::size(cases));
  for (const Case& c : cases) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const ws::TrashItem& i) { return i.id == c.file; });
    ASSERT_NE(it, items.end()) << c.file;
    EXPECT_EQ(it->schedule, c.schedule) << c.file;
    EXPECT_EQ(it->projects, c.projects) << c.file;
    EXPECT_EQ(it->first_line, c.first_line) << c.file;
    // A project has no schedule, so its JSON leaves the key out instead of sending an empty
    // string.
    EXPECT_EQ(ws::to_json(*it).contains("schedule"), it->kind == "task") << c.file;
  }
}

TEST_F(Trash, RestoreBringsBackTheSameFileAndReferencesMatchAgain) {
  const std::string project = "---\nID: p-00c0ffee\n---\n代码在 ~/src\n";
  testkit::write(dir / "项目/示例项目.md", project);
  testkit::write(dir / "任务/日报.md", task_text("t-0000000a", "[p-00c0ffee]"));
  ASSERT_TRUE(ws::delete_item(dir.path(), "project", "p-00c0ffee").ok());
  // Deleting a project does not touch the tasks that refer to it. The id stays in the list and has
  // a target again once the project is restored with its old ID.
  ASSERT_TRUE(ws::load_tasks(dir.path())[0].projects == Strings{"p-00c0ffee"});

  const Strings listed = ids();
  ASSERT_EQ(listed.size(), 1u);
  const auto name = ws::restore_trash(dir.path(), listed[0]);
  ASSERT_TRUE(name.ok()) << name.error();
  EXPECT_EQ(*name, "示例项目");
  EXPECT_EQ(testkit::read(dir / "项目/示例项目.md"), project);
  EXPECT_TRUE(ws::list_trash(dir.path()).empty());
  const auto task = ws::find_task(dir.path(), "日报");
  ASSERT_TRUE(task.has_value());
  EXPECT_EQ(task->projects, Strings{"p-00c0ffee"});
}

// Any name a task can be saved under must also fit the trash's longer file name: the
// name is shortened there at a character boundary and the file itself stays whole.
TEST_F(Trash, LongestSavableNamesCanBeDeletedAndRestored) {
  std::string chinese;
  for (int i = 0; i < 84; ++i) chinese += "任";  // 252 bytes, the longest ".md" file
  // A file name may take 255 bytes. In the trash .md needs 3, the double underscore 2 and the
  // stamp 14, which leaves 236 for the name. A Chinese character here takes 3 bytes, so 78 of them
  // (234) fit and a 79th (237) would not; cutting at 236 bytes would split it. Names of 236 bytes
  // or fewer come back unshortened.
  struct Case {
    std::string name;
    std::string shown;  // the name in the list and after restoring
  } cases[] = {
      {std::string(252, 'a'), std::string(236, 'a')},
      {chinese, chinese.substr(0, 78 * 3)},
      {chinese.substr(0, 78 * 3), chinese.substr(0, 78 * 3)},
      {std::string(236, 'b'), std::string(236, 'b')},
  };
  for (const Case& c : cases) {
    const std::string text = task_text("t-0000000a");
    testkit::write(dir / "任务" / (c.name + ".md"), text);
    const auto deleted = ws::delete_item(dir.path(), "task", "t-0000000a");
    ASSERT_TRUE(deleted.ok()) << c.name.size() << ": " << deleted.error();
    EXPECT_FALSE(fs::exists(dir / "任务" / (c.name + ".md")));
    const auto items = ws::list_trash(dir.path());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, c.shown);
    EXPECT_EQ(items[0].body, text);
    const auto restored = ws::restore_trash(dir.path(), items[0].id);
    ASSERT_TRUE(restored.ok()) << restored.error();
    EXPECT_EQ(*restored, c.shown);
    EXPECT_EQ(testkit::read(dir / "任务" / (c.shown + ".md")), text);
    // The cases share one task id, so a restored file left here could be the one the next deletion
    // finds.
    fs::remove(dir / "任务" / (c.shown + ".md"));
  }
}

TEST_F(Trash, RestoreRefusesATakenNameAndKeepsTheEntry) {
  testkit::write(dir / "任务/日报.md", task_text("t-0000000a"));
  ASSERT_TRUE(ws::delete_item(dir.path(), "task", "t-0000000a").ok());
  testkit::write(dir / "任务/日报.md", task_text("t-0000000b"));
  const std::string id = ids().at(0);
  // Restoring neither overwrites the newer file nor picks another name, and the entry must stay so
  // that the user can try again.
  auto result = ws::restore_trash(dir.path(), id);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "已有同名的「日报」，先改名或删掉那个再恢复");
  i18n::set("en");
  EXPECT_EQ(ws::restore_trash(dir.path(), id).error(),
            "“日报” already exists. Rename or delete it first, then restore.");
  i18n::set("zh");
  EXPECT_EQ(ids(), Strings{id});
  EXPECT_EQ(testkit::read(dir / "任务/日报.md"), task_text("t-0000000b"));
}

TEST_F(Trash, SameNameDeletedInTheSameSecondKeepsBothEntries) {
  // Occupy the plain names of this second and the next two, so the deletion
  // below meets a taken name whatever the clock does meanwhile.
  const auto now = util::Clock::now();
  Strings placeholders;
  for (int s = 0; s < 3; ++s) {
    const std::string stamp = util::format_local(now + std::chrono::seconds(s), "%Y%m%d%H%M%S");
    // The last argument 1 asks for the name without a counter; a clash leads to one such as
    // 日报__20250512140301_2.md.
    placeholders.push_back("任务/" + ws::trash_file_name("日报", stamp, 1));
    testkit::write(trash(placeholders.back()), "earlier " + stamp);
  }
  testkit::write(dir / "任务/日报.md", task_text("t-0000000a"));
  ASSERT_TRUE(ws::delete_item(dir.path(), "task", "t-0000000a").ok());

  const auto items = ws::list_trash(dir.path());
  ASSERT_EQ(items.size(), 4u);
  for (const std::string& p : placeholders)
    EXPECT_EQ(testkit::read(trash(p)).rfind("earlier ", 0), 0u) << p;
  // The id of the new entry depends on the clock and on the counter, so it is picked out by its
  // text; the placeholders hold just "earlier" and a stamp.
  const auto fresh = std::find_if(items.begin(), items.end(), [](const ws::TrashItem& i) {
    return i.body.find("整理 issue") != std::string::npos;
  });
  ASSERT_NE(fresh, items.end());
  EXPECT_EQ(fresh->name, "日报");
  // The counter after the stamp must not stop the time from being read.
  EXPECT_FALSE(fresh->deleted.empty());
  const auto restored = ws::restore_trash(dir.path(), fresh->id);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(*restored, "日报");
  EXPECT_EQ(testkit::read(dir / "任务/日报.md"), task_text("t-0000000a"));
}

// The name is what stands before the last double underscore, so a__b__20250512140301 gives a__b,
// and a file without one gives its whole stem. A time is shown when exactly 14 digits follow that
// form a real date, with an optional numeric counter after them. 20250229 is refused because 2025
// is no leap year, while 20240229 passes. A bad stamp empties the time but is still cut from the
// name.
TEST_F(Trash, NamesAndStampsAreRecoveredFromTheFileName) {
  struct Case {
    const char* file;  // in the trash's "任务"
    const char* name;
    const char* deleted;
  } cases[] = {
      {"a__b__20250512140301.md", "a__b", "05/12 14:03"},
      {"日报__20250512140301_2.md", "日报", "05/12 14:03"},
      {"plain.md", "plain", ""},
      {"short__2025.md", "short", ""},
      {"month__20251312140301.md", "month", ""},
      {"feb__20250230140301.md", "feb", ""},
      {"noleap__20250229140301.md", "noleap", ""},
      {"leap__20240229140301.md", "leap", "02/29 14:03"},
      {"letters__2025051214030x.md", "letters", ""},
      {"suffix__20250512140301_x.md", "suffix", ""},
      {"long__202505121403011.md", "long", ""},
  };
  // The file's own name is its content, so the check after restoring proves that the right entry
  // was moved.
  for (const Case& c : cases) testkit::write(trash(std::string("任务/") + c.file), c.file);
  const auto items = ws::list_trash(dir.path());
  ASSERT_EQ(items.size(), std::size(cases));
  for (const Case& c : cases) {
    const std::string id = std::string("任务/") + c.file;
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const ws::TrashItem& i) { return i.id == id; });
    ASSERT_NE(it, items.end()) << id;
    EXPECT_EQ(it->name, c.name) << id;
    EXPECT_EQ(it->deleted, c.deleted) << id;
    // An entry with an unreadable stamp can still be restored, since the time serves for display
    // and order and not for finding the file.
    const auto restored = ws::restore_trash(dir.path(), id);
    ASSERT_TRUE(restored.ok()) << id << ": " << restored.error();
    EXPECT_EQ(testkit::read(dir / "任务" / (std::string(c.name) + ".md")), c.file);
  }
}

// Entries without a time come first, then the newest. Within one second 任务 stands before 项目, which
// is why e and b precede d, and the entry with counter _2 precedes the one without.
TEST_F(Trash, ListsNewestFirstThenTasksBeforeProjects) {
  for (const char* f :
       {"任务/a__20250101000000.md", "任务/b__20250301000000.md", "项目/c__20250201000000.md",
        "项目/d__20250301000000.md", "任务/e__20250301000000_2.md", "项目/bad.md"})
    testkit::write(trash(f), "x");
  // A folder in the trash is listed too, with an empty text, instead of breaking the whole list.
  fs::create_directories(trash("任务/folder__20250401000000.md"));
  EXPECT_EQ(ids(),
            (Strings{"项目/bad.md", "任务/folder__20250401000000.md", "任务/e__20250301000000_2.md",
                     "任务/b__20250301000000.md", "项目/d__20250301000000.md",
                     "项目/c__20250201000000.md", "任务/a__20250101000000.md"}));
  const auto items = ws::list_trash(dir.path());
  EXPECT_EQ(items[1].body, "") << "an unreadable entry is listed empty";
  testkit::write(trash("项目/bad.md"), "x\xFF");
  // The listed body may hold bytes that are not UTF-8; to_json replaces them, here 0xFF by U+FFFD.
  EXPECT_EQ(ws::to_json(ws::list_trash(dir.path())[0])["body"], "x\xEF\xBF\xBD");
}

TEST_F(Trash, MalformedIdentifiersAreRefusedInTheInterfaceLanguage) {
  testkit::write(dir / "项目/x.md", "keep");
  // This entry does exist, so its refusal below comes from the leading dot in the id and not from
  // a missing file.
  testkit::write(trash("项目/.x.md"), "keep");
  i18n::set("en");
  // Accepted ids have one known folder, one slash and a plain file name. The last string is built
  // with a length because a literal would end at the zero byte: 6 bytes for 任务, 5 for /x.md and
  // the zero make 12.
  const std::string bad[] = {"任务",
                             "其他/x.md",
                             "项目/../x.md",
                             "项目/.x.md",
                             "项目/",
                             "任务/a/b.md",
                             "任务/a\\b.md",
                             "/任务/x.md",
                             "",
                             "项目/../../项目/x.md",
                             std::string("任务/x.md\0", 12)};
  for (const std::string& id : bad) {
    EXPECT_EQ(ws::trash_path(dir.path(), id).error(), "Invalid") << id;
    EXPECT_EQ(ws::restore_trash(dir.path(), id).error(), "Invalid") << id;
    // For purge_trash an empty id is valid and means the whole trash, so calling it here would
    // delete the planted file.
    if (!id.empty()) {
      EXPECT_EQ(ws::purge_trash(dir.path(), id).error(), "Invalid") << id;
    }
  }
  // No such file exists, yet the answer is Invalid and not that the item is gone: the name is
  // checked before the disk is. Without its stamp the file would be called just .md.
  EXPECT_EQ(ws::restore_trash(dir.path(), "任务/__20250101000000.md").error(), "Invalid")
      << "an entry without a name would come back invisible";
  i18n::set("zh");
  EXPECT_EQ(testkit::read(dir / "项目/x.md"), "keep");
  EXPECT_EQ(testkit::read(trash("项目/.x.md")), "keep");
}

// Another window may have restored or purged the entry already.
TEST_F(Trash, AnEntryGoneMeanwhileIsToldInTheInterfaceLanguage) {
  struct Case {
    const char* lang;
    const char* want;
  } cases[] = {
      {"zh", "回收站里已经没有这一项了"},
      {"en", "This item is no longer in the trash."},
      {"ja", "この項目はもうごみ箱にありません。"},
  };
  for (const Case& c : cases) {
    // The trash folder does not exist here at all; that gives the same message as a missing entry.
    i18n::set(c.lang);
    EXPECT_EQ(ws::restore_trash(dir.path(), "任务/a__20250101000000.md").error(), c.want);
    EXPECT_EQ(ws::purge_trash(dir.path(), "项目/b__20250101000000.md").error(), c.want);
  }
  i18n::set("zh");
}

TEST_F(Trash, DeleteFailsCleanly) {
  testkit::write(dir / "任务/日报.md", task_text("t-0000000a"));
  EXPECT_EQ(ws::delete_item(dir.path(), "task", "t-ffffffff").error(), "找不到这个文件");
  // An empty id matches no task, unlike in purge_trash, where it stands for everything.
  EXPECT_EQ(ws::delete_item(dir.path(), "task", "").error(), "找不到这个文件");
  EXPECT_EQ(ws::delete_item(dir.path(), "project", "t-0000000a").error(), "找不到这个文件")
      << "any kind but task looks among the projects";
  // A file where the trash folder belongs: the task stays where it is.
  testkit::write(dir / ".workhand/trash", "not a folder");
  const auto blocked = ws::delete_item(dir.path(), "task", "t-0000000a");
  ASSERT_FALSE(blocked.ok());
  EXPECT_FALSE(blocked.error().empty());
  // A failed move must leave the original complete, because there is no copy in the trash to fall
  // back on.
  EXPECT_EQ(testkit::read(dir / "任务/日报.md"), task_text("t-0000000a"));
}

TEST_F(Trash, PurgeDeletesOneEntryOrEverything) {
  EXPECT_TRUE(ws::purge_trash(dir.path(), "").ok()) << "no trash at all is fine";
  EXPECT_TRUE(ws::list_trash(dir.path()).empty());

  testkit::write(trash("任务/a__20250101000000.md"), "a");
  testkit::write(trash("项目/b__20250101000000.md"), "b");
  ASSERT_TRUE(ws::purge_trash(dir.path(), "任务/a__20250101000000.md").ok());
  EXPECT_EQ(ids(), Strings{"项目/b__20250101000000.md"});
  // Purging the same id twice is reported as an error, so a caller can tell that nothing was
  // deleted this time.
  EXPECT_EQ(ws::purge_trash(dir.path(), "任务/a__20250101000000.md").error(),
            "回收站里已经没有这一项了");
  ASSERT_TRUE(ws::purge_trash(dir.path(), "").ok());
  // Purging everything removes the trash folder itself, so the deletion below has to create it
  // again.
  EXPECT_FALSE(fs::exists(dir / ".workhand/trash"));
  testkit::write(dir / "任务/日报.md", task_text("t-0000000a"));
  EXPECT_TRUE(ws::delete_item(dir.path(), "task", "t-0000000a").ok()) << "folders come back";
}

}  // namespace
