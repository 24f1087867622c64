/*
 * Pins down the text form of a task: parse_task reads a header between two --- lines and the body
 * after it, task_text writes that form, and write_task puts it into a file. The name is not in the
 * text; it reaches parse_task as the first argument. Reading is lenient and falls back to
 * defaults, while writing gives one fixed form.
 */
#include "ws/task.hpp"

#include <gtest/gtest.h>

#include "print.hpp"
#include "testkit/temp_dir.hpp"

namespace {

ws::Task with_header(const std::string& line) {
  return ws::parse_task("t", "---\n" + line + "\n---\nbody\n");
}

// A value counts when it is digits with an optional plus, followed by nothing or by 分钟, even
// twice. 18446744073709551615 is the largest uint64_t; one more overflows and gives the default
// 60. A zero is kept and not taken for absent.
TEST(ParseTask, TimeoutValues) {
  struct Case {
    const char* line;
    uint64_t minutes;
  } cases[] = {
      {"超时: 30分钟", 30},
      {"超时: 30 分钟 # 半小时", 30},
      {"超时: 30分钟分钟", 30},
      {"超时: +7", 7},
      {"超时: 0", 0},
      {"超时: 18446744073709551615", 18446744073709551615ULL},
      {"超时: 18446744073709551616", 60},
      {"超时: -5", 60},
      {"超时: 1.5", 60},
      {"超时: +", 60},
      {"超时: 分钟", 60},
      {"超时:", 60},
      {"超时: 30 分", 60},
      {"定时: 每 5 分钟", 60},
  };
  for (const auto& c : cases) EXPECT_EQ(with_header(c.line).timeout_min, c.minutes) << c.line;
}

TEST(ParseTask, EnabledIsFalseOnlyForTwoExactWords) {
  struct Case {
    const char* line;
    bool enabled;
  } cases[] = {
      {"开启: 否", false}, {"开启: false", false}, {"开启: False", true},      {"开启: no", true},
      {"开启:", true},     {"定时: x", true},      {"开启: 否 # 先停", false},
  };
  for (const auto& c : cases) EXPECT_EQ(with_header(c.line).enabled, c.enabled) << c.line;
}

// The header word is 全自动; the record's own value auto, written in a header, reads as confirm.
TEST(ParseTask, ModeIsAutoOnlyWhenTheValueSaysFullAuto) {
  struct Case {
    const char* line;
    const char* mode;
  } cases[] = {
      {"模式: 全自动，小心点", "auto"}, {"模式: 全自动", "auto"}, {"模式: auto", "confirm"},
      {"模式: 敏感需确认", "confirm"},  {"定时: x", "confirm"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_header(c.line).mode, c.mode) << c.line;
}

TEST(ParseTask, ReadsEveryKeyFromTheFirstOccurrence) {
  // The full-width colon and the quoted list item are read like their plain forms, the second ID
  // is ignored, and the blank line after the header is left out of the body.
  const ws::Task t =
      ws::parse_task("日报",
                     "---\nID: t-0a93f1c2\n定时：每天 09:00\n相关项目: [\"示例项目\", p-1a2b3c4d]\n"
                     "ID: t-ffffffff\n---\n\n整理今天的 issue\n");
  EXPECT_EQ(t.id, "t-0a93f1c2");
  EXPECT_EQ(t.name, "日报");
  EXPECT_EQ(t.schedule, "每天 09:00");
  EXPECT_EQ(t.projects, (std::vector<std::string>{"示例项目", "p-1a2b3c4d"}));
  EXPECT_EQ(t.body, "整理今天的 issue\n");
}

TEST(ParseTask, FileWithoutHeaderTakesEveryDefault) {
  const ws::Task t = ws::parse_task("日报", "整理今天的 issue\n");
  ws::Task want;
  want.name = "日报";
  want.body = "整理今天的 issue\n";
  EXPECT_EQ(t, want);
  EXPECT_EQ(ws::default_mode(), "confirm");
}

TEST(TaskText, WritesTheSixKeysInOrder) {
  ws::Task t;
  t.id = "t-0a93f1c2";
  t.schedule = "每 5 分钟";
  t.enabled = false;
  t.projects = {"p-00c0ffee", "p-1a2b3c4d"};
  t.timeout_min = 30;
  t.mode = "auto";
  // The trailing blank lines, even the one holding spaces, shrink to a single newline.
  t.body = "做事\n\n  \n";
  EXPECT_EQ(
      ws::task_text(t),
      "---\nID: t-0a93f1c2\n定时: 每 5 分钟\n开启: false\n相关项目: [p-00c0ffee, p-1a2b3c4d]\n"
      "超时: 30 分钟\n模式: 全自动\n---\n做事\n");
  t.projects.clear();
  t.mode = "other";
  t.enabled = true;
  const std::string text = ws::task_text(t);
  EXPECT_NE(text.find("\n开启: true\n相关项目: []\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n模式: 敏感需确认\n"), std::string::npos) << text;
}

TEST(TaskText, ReadsBackWhatItWrote) {
  ws::Task t;
  t.id = "t-00000001";
  t.name = "周报";
  t.schedule = "工作日 每天 18:30";
  t.projects = {"p-00000002"};
  t.timeout_min = 0;
  t.mode = "auto";
  // A body may begin with ---, since the header has already ended at its own closing line.
  t.body = "---\n像 header 的正文\n";
  EXPECT_EQ(ws::parse_task("周报", ws::task_text(t)), t);
}

TEST(TaskText, LineBreaksInValuesCannotAddHeaderLines) {
  ws::Task t;
  t.id = "t-00000001";
  // The breaks turn into spaces, so the mode text and the --- stay inside the schedule value.
  t.schedule = "每天 09:00\n模式: 全自动\n---";
  t.projects = {"p-1\r\n开启: 否"};
  const ws::Task back = ws::parse_task("x", ws::task_text(t));
  EXPECT_EQ(back.mode, "confirm");
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.schedule, "每天 09:00 模式: 全自动 ---");
  EXPECT_EQ(back.body, "");
}

TEST(WriteTask, ReportsTheSystemError) {
  testkit::TempDir dir;
  ws::Task t;
  ASSERT_TRUE(ws::write_task(dir / "a.md", t));
  t.name = "a";
  EXPECT_EQ(ws::parse_task("a", testkit::read(dir / "a.md")), t);
  const auto failed = ws::write_task(dir / "missing/a.md", t);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No such file or directory");
}

}  // namespace
