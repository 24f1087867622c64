/*
 * Tests how step records are written as marked JSON lines, parsed back one at a time, and
 * collected from a whole log. The line tests feed the writer's output to the parser, so the two
 * formats are held to each other as well as to literal strings. The log tests write real files to
 * a temporary folder and compare the texts that come back, in file order. Lines that are not
 * well-formed steps have to be skipped without an error.
 */
#include "history/steps_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

const char* const STEP_HI = R"(#workhand {"t":"09:00:01","kind":"say","text":"hi"})";

// Reduces steps to their texts, so one comparison checks number, order and content together.
std::vector<std::string> texts(const std::vector<run::Step>& steps) {
  std::vector<std::string> out;
  for (const auto& s : steps) out.push_back(s.text);
  return out;
}

TEST(StepLine, WritesMarkerAndCompactJsonInMemberOrder) {
  EXPECT_EQ(run::step_log_line({"09:00:01", "tool", "Bash\tls -la"}),
            "#workhand {\"t\":\"09:00:01\",\"kind\":\"tool\",\"text\":\"Bash\\tls -la\"}\n");
  // The line feed in the text has to be escaped inside the JSON; written raw, it would cut the
  // step into two log lines.
  const std::string line = run::step_log_line({"09:00:01", "say", "多行\n文本"});
  // The view drops the writer's closing line feed. It points into `line`, which therefore has to
  // stay alive during the parse.
  const auto back = run::parse_step_line(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->text, "多行\n文本");
}

TEST(StepLine, FerrulesOwnTextKeepsItsSourceAndOlderLinesHaveNone) {
  // The fourth member holds the untranslated template and its values, next to the text already
  // filled in.
  run::Step started{"09:00:00", "say", "Started “a”", {"开始运行「{name}」", {{"name", "a"}}}};
  const std::string line = run::step_log_line(started);
  EXPECT_NE(line.find(R"("key":"开始运行「{name}」","vars":{"name":"a"})"), std::string::npos)
      << line;
  const auto back = run::parse_step_line(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->source, started.source);

  const auto old = run::parse_step_line(STEP_HI);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->source, run::Source{});
  // Values of the wrong kind are left out; the step stays.
  const auto odd = run::parse_step_line(
      R"(#workhand {"t":"1","kind":"say","text":"x","key":"k","vars":{"n":3,"m":"y"}})");
  // Here `n` is a number and is dropped, while the string `m` stays.
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->source, (run::Source{"k", {{"m", "y"}}}));
}

TEST(StepLine, ReadsOnlyMarkedObjectsWithAllTextMembers) {
  struct Case {
    std::string line;
    bool step;
  };
  // The marker has to stand at the very start and includes the space after it. A trailing carriage
  // return and unknown members are tolerated; a missing or non-string member, or invalid UTF-8,
  // rejects the line.
  const Case cases[] = {
      {STEP_HI, true},
      {std::string(STEP_HI) + "\r", true},
      {R"(#workhand {"t":"1","kind":"say","text":"x","extra":5})", true},
      {R"(#workhand {"t":"1","kind":"say"})", false},
      {R"(#workhand {"t":"1","kind":"say","text":3})", false},
      {R"(#workhand [1,2])", false},
      {R"(#workhand not json)", false},
      {"#workhand ", false},
      {"#workhand", false},
      {R"(#workhand{"t":"1","kind":"say","text":"x"})", false},
      {R"( #workhand {"t":"1","kind":"say","text":"x"})", false},
      {R"({"t":"1","kind":"say","text":"x"})", false},
      {"#workhand {\"t\":\"1\",\"kind\":\"say\",\"text\":\"\xff\"}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(run::parse_step_line(c.line).has_value(), c.step) << c.line;
}

TEST(StepsFromLog, KeepsStepLinesAmongTheAgentsOutput) {
  testkit::TempDir dir;
  const std::string log = std::string(R"({"type":"assistant","message":{}})") + "\n" + STEP_HI +
                          "\n" + "#workhand broken\n" + "raw \xff\xfe bytes from the agent\n" +
                          run::step_log_line({"09:00:02", "done", "fine"}) +
                          run::step_log_line({"09:00:03", "err", "last"});
  // Without its final line feed the log ends right after the last step, which must still be read.
  std::string no_final_feed = log;
  no_final_feed.pop_back();
  for (const std::string& text : {log, no_final_feed}) {
    testkit::write(dir / "run.jsonl", text);
    const auto steps = run::steps_from_log(dir / "run.jsonl");
    EXPECT_EQ(texts(steps), (std::vector<std::string>{"hi", "fine", "last"}));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].t, "09:00:01");
    EXPECT_EQ(steps[1].kind, "done");
  }
}

TEST(StepsFromLog, MarkerSplitAcrossReadBlocksIsFound) {
  testkit::TempDir dir;
  // The long agent line ends a few bytes before the 64 KiB block boundary, so
  // the next step line's marker straddles it.
  for (size_t shift = 0; shift < 12; ++shift) {
    // The marker starts at byte 65532 - shift. Shifts 0 to 5 leave 4 to 9 of its 10 bytes in the
    // first block; from 6 on the marker is whole and the JSON is what gets split.
    const std::string agent_line(64 * 1024 - 5 - shift, 'a');
    testkit::write(dir / "run.jsonl", agent_line + "\n" + STEP_HI + "\n" + agent_line + agent_line);
    EXPECT_EQ(texts(run::steps_from_log(dir / "run.jsonl")), std::vector<std::string>{"hi"})
        << shift;
  }
}

TEST(StepsFromLog, MissingFolderOrEmptyLogGivesNoSteps) {
  testkit::TempDir dir;
  testkit::write(dir / "empty", "");
  fs::create_directory(dir / "folder");
  for (const char* name : {"missing", "folder", "empty"})
    EXPECT_TRUE(run::steps_from_log(dir / name).empty()) << name;
}

}  // namespace
