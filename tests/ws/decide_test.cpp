/*
 * Checks how a decision moves a sheet from its pending folder to the decided one, with the
 * decision, note and time written into its header. The tests write sheets into a temporary
 * workspace, decide them singly, in batches or from two threads, and read the files back. The rule
 * behind most of them is that a sheet is never lost: a taken name leads to a numbered one, a
 * failed write leaves the sheet pending, and of two decisions on one sheet a single one wins.
 * Expected messages are Chinese, so a test that switches the language has to switch it back.
 */
#include "ws/decide.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "i18n/i18n.hpp"
#include "testkit/shape.hpp"
#include "testkit/temp_dir.hpp"
#include "ws/front_matter.hpp"
#include "ws/pending.hpp"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using testkit::digit_shape;

// Gives a test its own workspace with both "confirm" folders in place and empty. The helpers stay
// with that kind and one fixed decision, so a test names just the file and, where it matters, the
// note.
class Decide : public ::testing::Test {
 protected:
  fs::path pending(const std::string& file) const { return dir / "确认/待确认" / file; }
  fs::path decided(const std::string& file) const { return dir / "确认/已确认" / file; }
  void SetUp() override {
    fs::create_directories(dir / "确认/待确认");
    fs::create_directories(dir / "确认/已确认");
  }
  // On success the result carries the sheet's task reference as the sheet wrote it; on failure it
  // carries the message.
  util::Result<std::string> decide(const std::string& file, const std::string& note = "") {
    return ws::decide(dir.path(), "confirm", file, "同意做", note);
  }
  // The file name is the task's name and the header holds its identifier, so a sheet can refer to
  // the task by either, as the batch tests do.
  void add_task(const std::string& name, const std::string& id) {
    testkit::write(
        dir / "任务" / (name + ".md"),
        "---\nID: " + id +
            "\n定时: \n开启: true\n相关项目: []\n超时: 60 分钟\n模式: 敏感需确认\n---\nx\n");
  }

  testkit::TempDir dir;
};

TEST_F(Decide, AppendsTheDecisionAfterTheAgentKeysAndDropsEarlierOnes) {
  testkit::write(
      pending("a.md"),
      "---\n任务: t-0000000a\n结果: 不做\n标题: 升级依赖 # 注释\n备注: 旧\n"
      "处理时间: 2025-01-01 00:00\n已处理: 2025-01-02\n选项: [同意做, 不做]\n---\n\n正文\n\n");
  const auto ref = decide("a.md", "第一行\n第二行");
  ASSERT_TRUE(ref.ok()) << ref.error();
  EXPECT_EQ(*ref, "t-0000000a");
  EXPECT_FALSE(fs::exists(pending("a.md")));

  const std::string text = testkit::read(decided("a.md"));
  const ws::Front front = ws::split_front(text);
  // Seven keys go in. 任务, 标题 and 选项 stay in their order, the four left by earlier decisions go,
  // and 结果, 备注 and 处理时间 are added at the end: 3 + 3 = 6.
  ASSERT_EQ(front.header.size(), 6u) << text;
  // The first five lines are compared exactly, also showing that the "# 注释" after the title is
  // dropped. The sixth is the present time, so its shape alone can be compared.
  const ws::Header head(front.header.begin(), front.header.begin() + 5);
  EXPECT_EQ(head, (ws::Header{{"任务", "t-0000000a"},
                              {"标题", "升级依赖"},
                              {"选项", "[同意做, 不做]"},
                              {"结果", "同意做"},
                              {"备注", "第一行 第二行"}}));
  EXPECT_EQ(front.header[5].first, "处理时间");
  EXPECT_EQ(digit_shape(front.header[5].second), "9999-99-99 99:99");
  EXPECT_EQ(front.body, "正文\n");
  EXPECT_TRUE(text.ends_with("\n---\n正文\n"))
      << "leading breaks go, the body ends with one line feed";
}

TEST_F(Decide, NoteAndDecisionStayOneHeaderLine) {
  struct Case {
    const char* note;
    const char* want;  // nullptr: no "备注" line
  } cases[] = {
      {"", nullptr},     {"   \n ", nullptr}, {"a\nb", "a b"},
      {"a\r\nb", "a b"}, {"a\rb", "a b"},     {" 留空格 ", "留空格"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh name per case keeps an earlier decided sheet from pushing this one to a numbered
    // name.
    const std::string file = "n" + std::to_string(n++) + ".md";
    testkit::write(pending(file), "---\n标题: t\n---\nb\n");
    ASSERT_TRUE(decide(file, c.note).ok());
    const ws::Header header = ws::split_front(testkit::read(decided(file))).header;
    const std::string* note = ws::header_value(header, "备注");
    // A note of nothing but white space counts as none, so the header gets no empty line for it.
    if (c.want == nullptr) {
      EXPECT_EQ(note, nullptr) << c.note;
    } else {
      ASSERT_NE(note, nullptr) << c.note;
      EXPECT_EQ(*note, c.want) << c.note;
    }
  }
  testkit::write(pending("inject.md"), "x");
  // Written as it is, the line break would make "已处理: 1" a header line of its own. It has to
  // become a blank, which leaves the words inside the value of 结果.
  ASSERT_TRUE(ws::decide(dir.path(), "confirm", "inject.md", "同意做\n已处理: 1", "").ok());
  const ws::Header header = ws::split_front(testkit::read(decided("inject.md"))).header;
  EXPECT_EQ(ws::header_value(header, "已处理"), nullptr);
  EXPECT_EQ(*ws::header_value(header, "结果"), "同意做 已处理: 1");
}

TEST_F(Decide, DecidedSheetNeverLostWhenTargetExists) {
  struct Case {
    const char* file;
    Strings existing;
    const char* lands_as;
  } cases[] = {
      {"a.md", {"a.md", "a-2.md"}, "a-3.md"},
      {"x.md.md", {"x.md.md"}, "x-2.md"},
      {"y.md", {}, "y.md"},
  };
  // With a.md and a-2.md taken, the number goes up to 3. For x.md.md both endings come off before
  // the number is added, giving x-2.md and not x.md-2.md. A free name is kept as it is.
  for (const Case& c : cases) {
    for (const std::string& f : c.existing) testkit::write(decided(f), "earlier " + f);
    testkit::write(pending(c.file), "---\n标题: new\n---\n新的\n");
    ASSERT_TRUE(decide(c.file).ok()) << c.file;
    for (const std::string& f : c.existing)
      EXPECT_EQ(testkit::read(decided(f)), "earlier " + f) << "an earlier decision was replaced";
    // Looking for the new text under the expected name shows where the sheet landed; the loop
    // above shows that the earlier ones kept theirs.
    EXPECT_NE(testkit::read(decided(c.lands_as)).find("新的"), std::string::npos) << c.file;
    EXPECT_FALSE(fs::exists(pending(c.file)));
  }
  // A folder of the sheet's name in the decided folder is skipped like a file.
  fs::create_directories(decided("d.md"));
  testkit::write(pending("d.md"), "x");
  ASSERT_TRUE(decide("d.md").ok());
  EXPECT_TRUE(fs::is_regular_file(decided("d-2.md")));
}

// Two batches decided at the same time may pick the same free name: "a.md"
// lands as a-2.md beside an earlier a.md, and so does the sheet "a-2.md".
TEST_F(Decide, ConcurrentDecisionsNeverReplaceEachOther) {
  // The clash depends on timing, so it is tried many times, with new names in each round.
  constexpr int ROUNDS = 40;
  for (int round = 0; round < ROUNDS; ++round) {
    const std::string base = "r" + std::to_string(round);
    testkit::write(decided(base + ".md"), "earlier");
    testkit::write(pending(base + ".md"), "first\n");
    testkit::write(pending(base + "-2.md"), "second\n");
    std::atomic<int> ready{0};
    auto run = [&](const std::string& file) {
      ready.fetch_add(1);
      // Both threads spin until the other has arrived, so that the two decisions start as close
      // together as possible.
      while (ready.load() < 2) {
      }
      EXPECT_TRUE(decide(file).ok()) << file;
    };
    std::thread one(run, base + ".md");
    std::thread two(run, base + "-2.md");
    one.join();
    two.join();
    // If r0.md goes first, it lands as r0-2.md and the other sheet as r0-2-2.md. If the other goes
    // first, it takes r0-2.md and r0.md becomes r0-3.md. Reading the three names together covers
    // both orders.
    std::string bodies;  // a-2.md decided second lands as a-2-2.md
    for (const char* suffix : {"-2.md", "-3.md", "-2-2.md"})
      if (fs::exists(decided(base + suffix))) bodies += testkit::read(decided(base + suffix));
    ASSERT_NE(bodies.find("first"), std::string::npos) << "round " << round;
    ASSERT_NE(bodies.find("second"), std::string::npos) << "round " << round;
  }
}

TEST_F(Decide, DecidedSheetNeverLostWhenDecidedFolderIsMissingOrBlocked) {
  const std::string sheet = "---\n任务: 日报\n---\n内容\n";
  // fs::remove takes a folder away only when it is empty, which holds here as nothing has been
  // decided yet.
  fs::remove(dir / "确认/已确认");
  testkit::write(pending("a.md"), sheet);
  ASSERT_TRUE(decide("a.md").ok()) << "a missing decided folder is created again";
  EXPECT_TRUE(fs::is_regular_file(decided("a.md")));

  // A file where the decided folder belongs: writing must fail and the sheet stay pending.
  fs::remove_all(dir / "确认/已确认");
  testkit::write(dir / "确认/已确认", "not a folder");
  testkit::write(pending("b.md"), sheet);
  // The message comes from the system and is not pinned down; what counts is that there is one and
  // that the sheet is unchanged.
  const auto result = decide("b.md");
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().empty());
  EXPECT_EQ(testkit::read(pending("b.md")), sheet);
  EXPECT_EQ(testkit::read(dir / "确认/已确认"), "not a folder");
}

// The page gets file names as UTF-8 (bytes that are not become U+FFFD) and
// sends them back as listed: the sheet must still be found.
TEST_F(Decide, EveryListedSheetCanBeDecidedWhateverBytesItsNameHas) {
  struct Case {
    Strings on_disk;
    bool decided;  // false: two names read alike and neither is guessed
  } cases[] = {
      {{"a\xff.md"}, true},
      {{"c\xe4\xbd.md"}, true},
      {{"b\xff.md", "b\xfe.md"}, false},
  };
  for (const Case& c : cases) {
    const std::string shown = c.on_disk[0];
    for (const std::string& file : c.on_disk)
      testkit::write(pending(file), "---\n任务: t-1\n---\nx\n");
    std::string listed;
    // The listing keeps the raw bytes in `file`, which is how the sheet is recognised here, while
    // the JSON form holds the readable name that a page would send back.
    for (const ws::Pending& sheet : ws::list_pending(dir.path(), "confirm"))
      if (sheet.file == shown) listed = ws::to_json(sheet)["file"];
    ASSERT_FALSE(listed.empty()) << shown;
    const auto result = decide(listed);
    EXPECT_EQ(result.ok(), c.decided) << shown;
    if (c.decided) {
      EXPECT_FALSE(fs::exists(pending(shown)));
      // The decided file has the original bytes in its name, not the replacement character.
      EXPECT_NE(testkit::read(decided(shown)).find("结果: 同意做"), std::string::npos);
    } else {
      for (const std::string& file : c.on_disk) EXPECT_TRUE(fs::exists(pending(file)));
    }
    // Clears what a refused case left pending. For a sheet already moved, fs::remove finds nothing
    // and merely returns false.
    for (const std::string& file : c.on_disk) fs::remove(pending(file));
  }
}

TEST_F(Decide, RefusesFileNamesOutsideThePendingFolder) {
  // Seen from the pending folder, "../x.md" and "../../x.md" lead to these two files, so a name
  // that got through would find something to move.
  testkit::write(dir / "确认/x.md", "outside");
  testkit::write(dir / "x.md", "outside");
  testkit::write(pending("x.md"), "inside");
  // The last two names are built with a length, since the string would otherwise end at the zero
  // byte. A system call reading them up to that byte would see plain "x.md", which does exist in
  // the pending folder.
  const std::string names[] = {"../x.md",
                               "../../x.md",
                               "a/b.md",
                               "a\\b.md",
                               "/etc/passwd",
                               (dir / "x.md").string(),
                               "",
                               ".",
                               "..",
                               std::string("x.md\0/../../x.md", 16),
                               std::string("x.md\0", 5)};
  for (const std::string& name : names) {
    // The kind is wrong as well, so the message tells which check ran first.
    const auto result = ws::decide(dir.path(), "nope", name, "同意做", "");
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), "文件名不对") << name << ": the name is checked before the kind";
  }
  EXPECT_EQ(testkit::read(dir / "确认/x.md"), "outside");
  EXPECT_EQ(testkit::read(dir / "x.md"), "outside");
  EXPECT_EQ(testkit::read(pending("x.md")), "inside");
  EXPECT_TRUE(fs::is_empty(dir / "确认/已确认"));

  // The language is shared by the whole process and is set back to "zh" below, because other tests
  // compare Chinese messages.
  i18n::set("en");
  EXPECT_EQ(ws::decide(dir.path(), "confirm", "a/b.md", "x", "").error(), "Invalid file name");
  EXPECT_EQ(ws::decide(dir.path(), "nope", "x.md", "x", "").error(), "Wrong kind");
  i18n::set("zh");
  EXPECT_EQ(ws::decide(dir.path(), "nope", "x.md", "x", "").error(), "类别不对");
}

TEST_F(Decide, UnreadableSheetFailsWithTheSystemTextAndMovesNothing) {
  auto missing = decide("gone.md");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  // A folder can carry a sheet's name. It cannot be read as one, so it has to stay where it is.
  fs::create_directories(pending("folder.md"));
  ASSERT_FALSE(decide("folder.md").ok());
  EXPECT_TRUE(fs::is_directory(pending("folder.md")));
  EXPECT_TRUE(fs::is_empty(dir / "确认/已确认"));
}

TEST_F(Decide, KeepsEveryByteTheAgentWrote) {
  struct Case {
    const char* file;
    std::string text;
    std::string body;  // expected decided body
  } cases[] = {
      {"plain.md", "无头\n", "无头\n"},
      {"no-keys.md", "---\n# 只有注释\n---\nb\n", "---\n# 只有注释\n---\nb\n"},
      {"never-closed.md", "---\n标题: x\nb", "---\n标题: x\nb\n"},
      {"bom-crlf.md", "\xEF\xBB\xBF---\r\n标题: T\r\n---\r\n一\r\n二\r\n", "一\r\n二\n"},
      {"bad-utf8.md", "---\n标题: \xFF\n---\n\xC3\x28\n", "\xC3\x28\n"},
      {"empty.md", "", "\n"},
  };
  for (const Case& c : cases) {
    testkit::write(pending(c.file), c.text);
    ASSERT_TRUE(decide(c.file).ok()) << c.file;
    const std::string text = testkit::read(decided(c.file));
    // The opening "---" has no line break before it, so the first match is the end of the header
    // that deciding wrote; the body starts 5 bytes later. A "---" inside the body comes after
    // that.
    const size_t close = text.find("\n---\n");
    ASSERT_NE(close, std::string::npos) << c.file;
    // Just the end of the body is adjusted: "一\r\n二\r\n" keeps its inner "\r\n" and ends in one
    // "\n", and empty text becomes "\n". A header without keys or without a closing line counts as
    // body and stays whole.
    EXPECT_EQ(text.substr(close + 5), c.body) << c.file;
  }
  // The invalid byte also survives in a header value, since the file is not repaired on the way
  // through.
  EXPECT_EQ(
      *ws::header_value(ws::split_front(testkit::read(decided("bad-utf8.md"))).header, "标题"),
      "\xFF");
}

TEST_F(Decide, BatchFilesEverySheetStillThereQueuesTheirTasksAndNamesTheOthers) {
  add_task("日报", "t-0000000a");
  for (const char* f : {"1.md", "3.md"}) testkit::write(pending(f), "---\n任务: 日报\n---\nx\n");
  Strings queued;
  // 2.md does not exist. The sheets before and after it are filed all the same, and the error
  // names the one left out, so a failed result does not mean that nothing happened.
  const auto result = ws::decide_batch(dir.path(), "confirm", {"1.md", "2.md", "3.md"}, "同意做",
                                       "", [&](const std::string& id) {
                                         queued.push_back(id);
                                         return true;
                                       });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "这些单子没有处理（已经不在了）：2.md；其余的已经处理");
  EXPECT_TRUE(fs::exists(decided("1.md")));
  EXPECT_TRUE(fs::exists(decided("3.md")));
  // Both sheets name the task 日报. The callback gets its identifier, and gets it once.
  EXPECT_EQ(queued, Strings{"t-0000000a"});

  // The callback may be null.
  const auto alone = ws::decide_batch(dir.path(), "confirm", {"2.md"}, "同意做", "", nullptr);
  ASSERT_FALSE(alone.ok());
  EXPECT_EQ(alone.error(), "No such file or directory") << "a batch of one keeps its own message";
  const auto kind = ws::decide_batch(dir.path(), "trash", {"1.md"}, "同意做", "", nullptr);
  ASSERT_FALSE(kind.ok());
  EXPECT_EQ(kind.error(), "类别不对");
}

TEST_F(Decide, BatchQueuesEachFoundTaskOnceAndReturnsEveryReference) {
  add_task("日报", "t-0000000a");
  add_task("周报", "t-0000000b");
  testkit::write(pending("1.md"), "---\n任务: t-0000000a\n---\nx\n");
  testkit::write(pending("2.md"), "---\n任务: 周报\n---\nx\n");
  testkit::write(pending("3.md"), "---\n任务: t-0000000a\n---\nx\n");
  testkit::write(pending("4.md"), "---\n任务: 已删除的任务\n---\nx\n");
  testkit::write(pending("5.md"), "没有任务\n");
  Strings queued;
  const auto result =
      ws::decide_batch(dir.path(), "confirm", {"1.md", "2.md", "3.md", "4.md", "5.md"}, "同意做",
                       "", [&](const std::string& id) {
                         queued.push_back(id);
                         return true;
                       });
  ASSERT_TRUE(result.ok()) << result.error();
  // References come back as the sheets wrote them, in order of first appearance and without
  // repeats. 5.md names no task and adds none.
  EXPECT_EQ(*result, (Strings{"t-0000000a", "周报", "已删除的任务"}));
  // The callback receives identifiers instead: 周报 becomes t-0000000b. The deleted task is among
  // the references but has no identifier to queue.
  EXPECT_EQ(queued, (Strings{"t-0000000a", "t-0000000b"}));
  EXPECT_TRUE(fs::is_empty(dir / "确认/待确认"));
}

// Two decisions of one sheet at the same time: one files it, the other finds it
// gone and files nothing, so no two decided copies with different decisions exist.
TEST(DecideRace, TwoDecisionsOfOneSheetFileItOnce) {
  struct Case {
    const char* kind;
    const char* pending;
    const char* decided;
  } cases[] = {{"confirm", "确认/待确认", "确认/已确认"}, {"accept", "验收/待验收", "验收/已验收"}};
  constexpr int ROUNDS = 20;
  for (const auto& c : cases) {
    testkit::TempDir dir;
    fs::create_directories(dir / c.decided);
    for (int round = 0; round < ROUNDS; ++round) {
      const std::string file = "s" + std::to_string(round) + ".md";
      testkit::write(dir / c.pending / file, "---\n任务: t-00000001\n---\nsheet\n");
      // Both slots start as failures, so a decision that never ran cannot pass for a success.
      util::Result<std::string> results[2] = {util::fail("not run"), util::fail("not run")};
      std::atomic<int> ready{0};
      auto run = [&](int who) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        // The threads write to different slots and these are read after both joins, so no lock is
        // needed.
        results[who] = ws::decide(dir.path(), c.kind, file, who == 0 ? "yes" : "no", "");
      };
      std::thread one(run, 0);
      std::thread two(run, 1);
      one.join();
      two.join();
      // Unequal means exactly one success: two would be a double decision, none a lost one.
      ASSERT_NE(results[0].ok(), results[1].ok()) << c.kind << " round " << round;
      const auto& lost = results[0].ok() ? results[1] : results[0];
      EXPECT_EQ(lost.error(), "No such file or directory") << c.kind << " round " << round;
    }
    size_t decided = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / c.decided)) ++decided;
    // 20 rounds must leave 20 files. A second copy under a numbered name would raise the count.
    EXPECT_EQ(decided, size_t{ROUNDS}) << c.kind << ": one decided copy per sheet";
  }
}

}  // namespace

// The decided list reads back what deciding wrote: decision, note and time, newest first,
// the task resolved by its id, and a task that is gone left as the raw reference.
TEST_F(Decide, DecidedListShowsDecisionNoteAndTimeNewestFirst) {
  add_task("甲", "t-0000000a");
  testkit::write(pending("old.md"), "---\n任务: t-0000000a\n标题: 旧的\n---\n正文\n");
  testkit::write(pending("new.md"), "---\n任务: t-gone\n标题: 新的\n---\n正文\n");
  ASSERT_TRUE(decide("old.md", "先做一半"));
  // Both sheets are decided within moments and the header's time stops at minutes. Setting this
  // file's time back an hour gives the order something to go by, without a wait.
  fs::last_write_time(decided("old.md"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_TRUE(decide("new.md"));
  testkit::write(dir / "验收/已验收/x.md", "not a sheet header\n");
  // An empty kind lists the decided sheets of both folders, including the one without a header: 2
  // + 1 = 3.
  const std::vector<ws::Decided> both = ws::list_decided(dir.path(), "", 10);
  ASSERT_EQ(both.size(), 3U);
  const std::vector<ws::Decided> list = ws::list_decided(dir.path(), "confirm", 10);
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0].sheet.title, "新的");
  EXPECT_EQ(list[0].sheet.task, "t-gone");
  // No task has the identifier t-gone, so the reference stays as text and the resolved identifier
  // is empty.
  EXPECT_EQ(list[0].sheet.task_id, "");
  EXPECT_EQ(list[0].note, "");
  EXPECT_EQ(list[1].sheet.title, "旧的");
  // The sheet says t-0000000a; the list shows the name of the task found under it.
  EXPECT_EQ(list[1].sheet.task, "甲");
  EXPECT_EQ(list[1].decision, "同意做");
  EXPECT_EQ(list[1].note, "先做一半");
  EXPECT_FALSE(list[1].time.empty());
  EXPECT_EQ(list[1].kind, "confirm");
  // The last argument caps the list. An unknown kind gives an empty list, where deciding with one
  // is an error.
  EXPECT_EQ(ws::list_decided(dir.path(), "confirm", 1).size(), 1U);
  EXPECT_TRUE(ws::list_decided(dir.path(), "other", 10).empty());
}
