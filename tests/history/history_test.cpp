/*
 * Tests the run history, a file in a workspace's .workhand folder with one JSON object per line.
 * history_line turns a Run into such a line and parse_history_line turns it back; append_run adds
 * lines, read_history loads the tail, and backup_history and fill_history_task_ids work on the
 * whole file. Many expected file contents are built with history_line itself, so the exact format
 * rests on the HistoryLine tests. The file tests use real files in a temporary folder.
 */
#include "history/history.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testkit/temp_dir.hpp"
#include "util/files.hpp"

namespace {

namespace fs = std::filesystem;

// Apart from the id, the task text and the given task_id, the fields are constant, so the same
// arguments give the same bytes and a file can be compared with freshly built lines.
run::Run sample_run(uint64_t id, std::string task_id = "t-0000000a") {
  run::Run r;
  r.id = id;
  r.task_id = std::move(task_id);
  r.task = "任务 " + std::to_string(id);
  r.start = "2026-01-02T09:00:00+08:00";
  r.end = "2026-01-02T09:05:00.123+08:00";
  r.status = "ok";
  r.summary = "完成";
  r.log = "/ws/.workhand/logs/20260102-090000-t-0000000a.jsonl";
  return r;
}

// Both ends are included, so lines_of(1, 1) is one line. Each line brings its own line feed.
std::string lines_of(uint64_t first, uint64_t last) {
  std::string text;
  for (uint64_t id = first; id <= last; ++id) text += run::history_line(sample_run(id));
  return text;
}

std::vector<uint64_t> ids(const std::vector<run::Run>& runs) {
  std::vector<uint64_t> out;
  for (const auto& r : runs) out.push_back(r.id);
  return out;
}

// Comparing the whole string fixes the order of the members as well. Values that are not set are
// written as null, an empty session included, and the steps do not appear in the line.
TEST(HistoryLine, WritesMembersInFileOrderWithNullEndAndNoSteps) {
  run::Run r = sample_run(7, "t-1");
  r.end.reset();
  r.status = "running";
  r.steps.push_back({"09:00:00", "say", "hi"});
  EXPECT_EQ(run::history_line(r),
            R"({"id":7,"task_id":"t-1","task":"任务 7","start":"2026-01-02T09:00:00+08:00",)"
            R"("end":null,"status":"running","summary":"完成",)"
            R"("log":"/ws/.workhand/logs/20260102-090000-t-0000000a.jsonl",)"
            R"("cost_usd":null,"tokens":null,"turns":null,"session":null,"api_error":null,)"
            R"("estimate":false})"
            "\n");
}

TEST(HistoryLine, AccountingReadsBackAndOlderLinesLoadWithout) {
  run::Run r = sample_run(9);
  r.cost_usd = 0.0421;
  r.tokens = run::Tokens{37, 17, 800, 1200};
  r.turns = 3;
  r.session = "7c1e2f9a-0b3d";
  r.api_error = 429;
  r.estimate = true;
  std::string line = run::history_line(r);
  EXPECT_NE(line.find(R"("tokens":{"input":37,"output":17,"cache_read":800,"cache_write":1200})"),
            std::string::npos)
      << line;
  const auto back = run::parse_history_line(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cost_usd, 0.0421);
  EXPECT_EQ(back->tokens, r.tokens);
  EXPECT_EQ(back->turns, 3);
  EXPECT_EQ(back->session, "7c1e2f9a-0b3d");
  EXPECT_EQ(back->api_error, 429);
  EXPECT_TRUE(back->estimate);
  // Writing the parsed run again and comparing the text also covers the fields that were not
  // checked one by one.
  EXPECT_EQ(run::history_line(*back), line);

  // A line written before runs were accounted.
  const auto old = run::parse_history_line(
      R"({"id":5,"task_id":"t-1","task":"日报","start":"2026-01-02T09:00:00+08:00",)"
      R"("end":"2026-01-02T09:01:00+08:00","status":"failed","summary":"x","log":"/l"})");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->status, "failed");
  EXPECT_FALSE(old->cost_usd);
  EXPECT_FALSE(old->tokens);
  EXPECT_FALSE(old->turns);
  EXPECT_EQ(old->session, "");
  EXPECT_FALSE(old->api_error);
  EXPECT_FALSE(old->estimate);
}

// Accounting members are optional, so a wrong type leaves that value unset and the run still
// loads; 2.5 turns is not cut to 2. A wrong type in the id, by contrast, rejects the line.
TEST(HistoryLine, AccountingOfTheWrongKindIsDroppedNotTheLine) {
  const auto r = run::parse_history_line(
      R"({"id":5,"task":"日报","start":"s","status":"ok","summary":"x","log":"/l",)"
      R"("cost_usd":"0.5","tokens":[1,2],"turns":2.5,"session":7,"api_error":{},"estimate":"yes"})");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->cost_usd);
  EXPECT_FALSE(r->tokens);
  EXPECT_FALSE(r->turns);
  EXPECT_EQ(r->session, "");
  EXPECT_FALSE(r->api_error);
  EXPECT_FALSE(r->estimate);
}

TEST(HistoryLine, InvalidUtf8InASummaryStillWritesOneLine) {
  run::Run r = sample_run(1);
  // The byte 0xFF cannot occur in UTF-8, and the parser refuses lines that hold it. The writer
  // therefore has to put U+FFFD in its place, the bytes EF BF BD, or the run would be lost on
  // reading.
  r.summary = "bad \xff byte";
  const std::string line = run::history_line(r);
  ASSERT_TRUE(run::parse_history_line(line).has_value());
  EXPECT_EQ(run::parse_history_line(line)->summary, "bad \xEF\xBF\xBD byte");
}

// task_id and end may be missing, and end may be null, but a null task_id or a missing summary
// rejects the line. The id must be a plain unsigned integer: -0, 01, 1.5 and 1e3 fail, and
// 18446744073709551616 is one more than 64 bits can hold. Anything but white space after the
// object rejects the line, so two records on one line give none.
TEST(HistoryLine, ReadsOnlyWellFormedRecords) {
  // The closing brace is left out so that a row can add members, or use the text as a record cut
  // short. rest adds the comma and the brace, and after_task completes a row that supplies its own
  // task bytes.
  const std::string base = R"("task":"a","start":"s","status":"ok","summary":"x","log":"l")";
  const std::string rest = "," + base + "}";
  const std::string after_task = R"(,"start":"s","status":"ok","summary":"x","log":"l"})";
  struct Case {
    std::string line;
    bool loads;
    // The defaults describe a record with id 1, task "a" and no task_id, so a row names just what
    // differs from that.
    std::string task_id = "";
    uint64_t id = 1;
    std::string task = "a";
  };
  const Case cases[] = {
      {"{\"id\":1,\"task_id\":\"t-1\"" + rest, true, "t-1"},
      {"{\"id\":1" + rest, true},
      {"{\"id\":1,\"extra\":[1,{\"b\":true}],\"more\":-2.5" + rest, true},
      {"{\"id\":1,\"end\":null" + rest, true},
      {"{\"id\":1" + rest + "\r", true},
      {" { \"id\" : 1 ,\t" + base + " } ", true},
      {"\xEF\xBB\xBF{\"id\":1" + rest, true},
      {"{\"id\":18446744073709551615" + rest, true, "", UINT64_MAX},
      {"{\"id\":0" + rest, true, "", 0},
      {"{\"id\":1,\"id\":2" + rest, true, "", 2},  // the last of duplicate members wins
      {"{\"id\":1," + base + ",\"task\":\"b\"}", true, "", 1, "b"},
      {R"({"id":1,"task":"\u4e2d\ud83d\ude00\n\"\\\/","start":"s","status":"ok","summary":"x","log":"l"})",
       true, "", 1, "中😀\n\"\\/"},
      {R"({"id":1,"task":"a","start":"s","status":"ok","log":"l"})", false},  // no summary
      {"{\"id\":-1" + rest, false},
      {"{\"id\":-0" + rest, false},
      {"{\"id\":01" + rest, false},
      {"{\"id\":1.5" + rest, false},
      {"{\"id\":1e3" + rest, false},
      {"{\"id\":18446744073709551616" + rest, false},
      {"{\"id\":\"1\"" + rest, false},
      {"{\"id\":1,\"end\":5" + rest, false},
      {"{\"id\":1,\"task_id\":null" + rest, false},
      {"{\"id\":1,\"task\":\"\xff\",\"start\":\"s\",\"status\":\"ok\",\"summary\":\"x\",\"log\":"
       "\"l\"}",
       false},
      {"{\"id\":1,\"task\":\"\xED\xA0\x80\",\"start\":\"s\",\"status\":\"ok\",\"summary\":\"x\","
       "\"log\":\"l\"}",
       false},  // an encoded surrogate
      {R"({"id":1,"task":"\ud800","start":"s","status":"ok","summary":"x","log":"l"})", false},
      {"{\"id\":1,\"task\":\"\xF0\x9F\x98\x80\xE4\xB8\xAD\xC3\xA9\"" + after_task, true, "", 1,
       "😀中é"},

      {"{\"id\":1,\"task\":\"tab\there\",\"start\":\"s\",\"status\":\"ok\",\"summary\":\"x\","
       "\"log\":\"l\"}",
       false},  // raw control character
      {R"({"id":1,"task":"\x","start":"s","status":"ok","summary":"x","log":"l"})", false},
      {"{\"id\":1,\"task\":\"\xC0\x80\"" + after_task, false},          // overlong
      {"{\"id\":1,\"task\":\"\xF4\x90\x80\x80\"" + after_task, false},  // past U+10FFFF
      {"{\"id\":1,\"task\":\"\xE4\xB8\"" + after_task, false},          // cut sequence
      {"{\"id\":1," + base, false},  // cut short by a crash mid-write
      {"{\"id\":1" + rest + "}", false},
      {"{\"id\":1" + rest + "x", false},
      {"{\"id\":1" + rest + "{\"id\":2" + rest, false},
      {"[1,2]", false},
      {"{}", false},
      {"", false},
      {std::string("{\"id\":1,\0", 9), false},
  };
  for (const Case& c : cases) {
    // The variable may share its name with the namespace, because a name in front of "::" is
    // looked up only among namespaces, types and templates.
    const auto run = run::parse_history_line(c.line);
    ASSERT_EQ(run.has_value(), c.loads) << c.line;
    if (run) {
      EXPECT_EQ(run->task_id, c.task_id) << c.line;
      EXPECT_EQ(run->id, c.id) << c.line;
      EXPECT_EQ(run->task, c.task) << c.line;
    }
  }
}

TEST(HistoryLine, WrittenLinesReadBackUnchanged) {
  run::Run r = sample_run(42, "t-0a93f1c2");
  // The control character has to be written as an escape, since the parser rejects raw ones.
  r.task = "名字 with \"quotes\", \\ and \x01 control";
  r.summary = "line one\nline two\ttabbed 😀";
  // The first pass has an end time; the second removes it, so null must survive the round trip
  // too.
  for (bool ended : {true, false}) {
    if (!ended) r.end.reset();
    std::string line = run::history_line(r);
    line.pop_back();
    const auto back = run::parse_history_line(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(run::history_line(*back), run::history_line(r));
  }
}

TEST(HistoryLine, OwnSummaryKeepsItsSourceAndOlderLinesLoadWithout) {
  run::Run r = sample_run(5);
  r.status = "timeout";
  r.summary = "Ended after 30 minutes";
  // The source keeps the text with its placeholder and the values apart, next to the finished
  // summary: {n} with "30" belongs to "Ended after 30 minutes".
  r.summary_source = {"超过 {n} 分钟，已结束", {{"n", "30"}}};
  std::string line = run::history_line(r);
  EXPECT_NE(
      line.find(
          R"("summary":"Ended after 30 minutes","summary_key":"超过 {n} 分钟，已结束","summary_vars":{"n":"30"},)"),
      std::string::npos)
      << line;
  line.pop_back();
  const auto back = run::parse_history_line(line);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->summary_source, r.summary_source);
  EXPECT_EQ(run::history_line(*back), run::history_line(r));

  // An agent's summary writes no source members at all.
  EXPECT_EQ(run::history_line(sample_run(5)).find("summary_key"), std::string::npos);

  // Values count only together with a usable key: without one, or with a number as the key, the
  // source stays empty. Within the values a wrong type costs just that entry, so {"n":3,"m":"x"}
  // keeps m. A second summary_vars replaces the first and is not merged with it. None of this
  // stops the run from loading.
  struct Case {
    const char* what;
    std::string members;
    run::Source source;
  };
  const Case cases[] = {
      {"older line", "", {}},
      {"text without values", R"(,"summary_key":"已手动停止")", {"已手动停止", {}}},
      {"values without text", R"(,"summary_vars":{"n":"3"})", {}},
      {"key of the wrong kind", R"(,"summary_key":5,"summary_vars":{"n":"3"})", {}},
      {"a value of the wrong kind",
       R"(,"summary_key":"k","summary_vars":{"n":3,"m":"x"})",
       {"k", {{"m", "x"}}}},
      {"values not an object", R"(,"summary_key":"k","summary_vars":"n")", {"k", {}}},
      {"duplicate values",
       R"(,"summary_key":"k","summary_vars":{"a":"1"},"summary_vars":{"b":"2"})",
       {"k", {{"b", "2"}}}},
  };
  for (const Case& c : cases) {
    const std::string text =
        R"({"id":1,"task":"a","start":"s","status":"ok","summary":"x","log":"l")" + c.members + "}";
    const auto got = run::parse_history_line(text);
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(got->summary_source, c.source) << c.what;
  }
}

// Of 1500 lines the last 1000 remain, so the first id is 1500 - 1000 + 1 = 501, and the runs keep
// their file order.
TEST(ReadHistory, KeepsOnlyTheLastThousandLines) {
  testkit::TempDir dir;
  testkit::write(dir / "runs.jsonl", lines_of(1, 1500));
  const auto runs = run::read_history(dir / "runs.jsonl");
  ASSERT_EQ(runs.size(), 1000u);
  EXPECT_EQ(runs.front().id, 501u);
  EXPECT_EQ(runs.back().id, 1500u);
  EXPECT_TRUE(runs.front().steps.empty());
}

TEST(ReadHistory, DamagedLinesAreSkippedAndTheRestLoad) {
  testkit::TempDir dir;
  // Between the good records stand plain text, invalid bytes, an empty line and a row of NUL
  // bytes, and the file ends in a record cut short without a line feed. Each must cost no more
  // than its own line.
  const std::string text = lines_of(1, 1) + "garbage\n" + "\xff\xfe{\"id\":9}\n" + "\n" +
                           lines_of(2, 2) + std::string(100, '\0') + "\n" + lines_of(3, 3) +
                           "{\"id\":4,\"task\":\"cut";
  testkit::write(dir / "runs.jsonl", text);
  EXPECT_EQ(ids(run::read_history(dir / "runs.jsonl")), (std::vector<uint64_t>{1, 2, 3}));
}

// The tail is taken before the lines are parsed: the last three lines are record 3 and two junk
// lines, so one run comes back and records 1 and 2 are not fetched to make up the number.
TEST(ReadHistory, DamagedLinesCountTowardsTheKeptTail) {
  testkit::TempDir dir;
  testkit::write(dir / "runs.jsonl", lines_of(1, 3) + "junk\njunk\n");
  EXPECT_EQ(ids(run::read_history(dir / "runs.jsonl", 3)), (std::vector<uint64_t>{3}));
}

TEST(ReadHistory, LastLineWithoutLineFeedAndCrLfLinesLoad) {
  testkit::TempDir dir;
  std::string text = lines_of(1, 2);
  // This gives the first line a CRLF ending. The pop_back below removes the line feed of the
  // third, so both endings are tested in one file.
  text.insert(text.find('\n'), "\r");
  text += lines_of(3, 3);
  text.pop_back();
  testkit::write(dir / "runs.jsonl", text);
  EXPECT_EQ(ids(run::read_history(dir / "runs.jsonl")), (std::vector<uint64_t>{1, 2, 3}));
}

TEST(ReadHistory, MissingEmptyFolderOrPipeGivesAnEmptyHistory) {
  testkit::TempDir dir;
  testkit::write(dir / "empty", "");
  fs::create_directory(dir / "folder");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
  // that opened it plainly would hang the test instead of failing.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const char* name : {"missing", "empty", "folder", "pipe"})
    EXPECT_TRUE(run::read_history(dir / name).empty()) << name;
}

TEST(ReadHistory, HugeSparseHistoryCostsOnlyItsTail) {
  testkit::TempDir dir;
  const fs::path file = dir / "runs.jsonl";
  // Two gigabytes of holes (NUL bytes, no line feed) ahead of the real lines.
  testkit::write(file, "");
  fs::resize_file(file, uint64_t{2} << 30);
  // The leading line feed ends the long line of NUL bytes, so that record 1 starts on a line of
  // its own. Of the 1200 records the last 1000 are kept, starting at 201.
  ASSERT_TRUE(util::append_file(file, "\n" + lines_of(1, 1200)).ok());
  const auto runs = run::read_history(file);
  ASSERT_EQ(runs.size(), 1000u);
  EXPECT_EQ(runs.front().id, 201u);
}

// With two records in the file, looking for a thousand line ends would lead back through the whole
// two gigabytes. The byte ceiling has to end the search and still return both records.
TEST(ReadHistory, HugeHistoryWithFewLinesStopsAtTheByteCeiling) {
  testkit::TempDir dir;
  const fs::path file = dir / "runs.jsonl";
  testkit::write(file, "");
  fs::resize_file(file, uint64_t{2} << 30);
  ASSERT_TRUE(util::append_file(file, "\n" + lines_of(1, 2)).ok());
  EXPECT_EQ(ids(run::read_history(file)), (std::vector<uint64_t>{1, 2}));
}

TEST(AppendRun, AppendsWholeLinesAndCreatesTheStateFolder) {
  testkit::TempDir dir;
  // The mask belongs to the whole process and differs between environments. With 022 a file
  // created with 0666 gets 0644, the mode checked below.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(run::append_run(dir.path(), sample_run(1)).ok());
  ASSERT_TRUE(run::append_run(dir.path(), sample_run(2)).ok());
  ::umask(old_mask);
  const fs::path file = run::history_path(dir.path());
  EXPECT_EQ(testkit::read(file), lines_of(1, 2));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AppendRun, AFolderInTheWayIsAnError) {
  testkit::TempDir dir;
  // This makes a folder at the path of the history file itself, so opening it for appending must
  // fail.
  fs::create_directories(run::history_path(dir.path()));
  EXPECT_FALSE(run::append_run(dir.path(), sample_run(1)).ok());
}

// The agent writes into the workspace and may plant a link at the history file:
// the run records it wrote must not land in a file outside.
TEST(AppendRun, ALinkAtTheHistoryFileIsRefusedAndTheFileOutsideUntouched) {
  testkit::TempDir dir;
  testkit::write(dir / "outside/.profile", "mine\n");
  std::filesystem::create_directories(dir / "ws/.workhand");
  std::filesystem::create_symlink(dir / "outside/.profile", dir / "ws/.workhand/runs.jsonl");
  EXPECT_FALSE(run::append_run(dir / "ws", sample_run(1)).ok());
  EXPECT_EQ(testkit::read(dir / "outside/.profile"), "mine\n");
}

TEST(BackupHistory, CopiesTheWholeFileAndReplacesAnOlderBackup) {
  testkit::TempDir dir;
  // More lines than read_history keeps, plus an incomplete last one: the backup has to be a copy
  // of the bytes, not of the parsed runs.
  const std::string text = lines_of(1, 1500) + "tail without line feed";
  testkit::write(run::history_path(dir.path()), text);
  testkit::write(run::history_backup_path(dir.path()), "old backup, longer than nothing");
  ASSERT_TRUE(run::backup_history(dir.path()).ok());
  EXPECT_EQ(testkit::read(run::history_backup_path(dir.path())), text);
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir / ".workhand")) ++entries;
  // The two entries are the history and its backup.
  EXPECT_EQ(entries, 2u) << "no temporary file stays behind";
}

TEST(BackupHistory, MissingHistoryFailsAndKeepsTheOldBackup) {
  testkit::TempDir dir;
  testkit::write(run::history_backup_path(dir.path()), "old");
  EXPECT_FALSE(run::backup_history(dir.path()).ok());
  EXPECT_EQ(testkit::read(run::history_backup_path(dir.path())), "old");
}

// The callback knows run 1 alone and returns an empty string for others, which leaves the line as
// it is. Everything around a filled line must keep its bytes, including damaged lines, empty lines
// and a missing last line feed.
TEST(FillHistoryTaskIds, FillsKnownTasksAndKeepsEveryOtherByte) {
  const std::string bare = run::history_line(sample_run(1, ""));
  const std::string filled = run::history_line(sample_run(1, "t-0000000f"));
  const std::string other = run::history_line(sample_run(2, ""));  // a task it does not know
  // Ten bytes over MAX_WHOLE_FILE before the line feed, so this line has to be passed through
  // without being treated as a record, while the bare run beside it is still filled.
  const std::string long_line = std::string(util::MAX_WHOLE_FILE + 10, 'x') + "\n";
  const auto no_feed = [](const std::string& line) { return line.substr(0, line.size() - 1); };
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    size_t filled;
  } cases[] = {
      {"bare run of a known task", lines_of(5, 6) + bare, lines_of(5, 6) + filled, 1},
      {"damaged and unknown lines stay", "not json\n" + other + bare + "\n",
       "not json\n" + other + filled + "\n", 1},
      {"last line without a line feed", other + no_feed(bare), other + no_feed(filled), 1},
      {"overlong line passes through", long_line + bare + long_line, long_line + filled + long_line,
       1},
      {"nothing to fill", other + lines_of(5, 6), other + lines_of(5, 6), 0},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    const auto file = run::history_path(dir.path());
    testkit::write(file, c.before);
    struct stat st {};
    ::stat(file.c_str(), &st);
    // A file replaced through a new one gets a different inode number, so an unchanged number
    // shows below that nothing was rewritten when no id was filled.
    const auto ino = st.st_ino;
    const auto done = run::fill_history_task_ids(
        dir.path(), [](const run::Run& r) { return r.id == 1 ? "t-0000000f" : ""; });
    ASSERT_TRUE(done.ok()) << c.what << ": " << done.error();
    EXPECT_EQ(*done, c.filled) << c.what;
    // EXPECT_TRUE on the comparison keeps the overlong lines out of the failure message, where
    // EXPECT_EQ would print both texts.
    EXPECT_TRUE(testkit::read(file) == c.after) << c.what;
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_ino == ino, c.filled == 0) << c.what << ": written only when an id was filled";
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir / ".workhand")) ++entries;
    EXPECT_EQ(entries, 1u) << c.what << ": no temporary file stays behind";
  }
}

// A history that has shrunk to 10 lines must not overwrite a backup of 1500. Keeping the longer
// backup is reported as success, not as an error.
TEST(BackupHistory, NeverReplacesALongerBackup) {
  testkit::TempDir dir;
  testkit::write(run::history_path(dir.path()), lines_of(1, 10));
  testkit::write(run::history_backup_path(dir.path()), lines_of(1, 1500));
  ASSERT_TRUE(run::backup_history(dir.path()).ok());
  EXPECT_EQ(testkit::read(run::history_backup_path(dir.path())), lines_of(1, 1500));
}

// The expected id is the larger of the clock value and the last id plus one: 999 at clock 1000
// gives 1000, 1000 gives 1001 and 5000 gives 5001. An empty history at clock 0 gives 1, not 0.
// With 5000 followed by 20, the 20 counts, so the result is 1000.
TEST(RunId, IncreasesStrictlyEvenWhenTheClockStandsOrGoesBack) {
  struct Case {
    std::vector<uint64_t> existing;
    uint64_t now;
    uint64_t want;
  };
  const Case cases[] = {
      {{}, 1000, 1000},     {{}, 0, 1},           {{10}, 1000, 1000},       {{999}, 1000, 1000},
      {{1000}, 1000, 1001}, {{5000}, 1000, 5001}, {{5000, 20}, 1000, 1000},  // only the last run
                                                                             // counts
  };
  for (const Case& c : cases) {
    std::vector<run::Run> runs;
    for (uint64_t id : c.existing) runs.push_back(sample_run(id));
    EXPECT_EQ(run::next_run_id(runs, c.now), c.want) << c.now;
  }
}

}  // namespace
