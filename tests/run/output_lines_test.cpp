/*
 * Feeds raw agent lines to OutputLines::take() and compares the text it appends to the log with
 * the steps it returns. The masker knows one secret, and the log is passed as a pointer that may
 * be null. The cases share one log file, which is checked as a whole after the last line.
 */
#include "run/output_lines.hpp"

#include <gtest/gtest.h>

#include "testkit/temp_dir.hpp"

namespace {

// Each line reaches the log repaired and masked, with its line feed, and is
// read from that same text: a secret never reaches the log nor a step.
TEST(OutputLines, EachLineIsLoggedRepairedAndMaskedAndReadIntoSteps) {
  struct Case {
    std::string raw;
    std::string logged;
    std::vector<std::string> step_texts;
  } cases[] = {
      {R"({"type":"user","message":{"content":"plain"}})",
       R"({"type":"user","message":{"content":"plain"}})",
       {}},
      {R"({"type":"assistant","message":{"content":[{"type":"text","text":"key s3cr3tKEY ok"}]}})",
       R"({"type":"assistant","message":{"content":[{"type":"text","text":"key *** ok"}]}})",
       {"key *** ok"}},
      {"{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"a\xff"
       "b s3cr3t\\u004bEY\"}]}}",
       "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"a\uFFFD"
       "b ***\"}]}}",
       {"a\uFFFDb ***"}},
      {"not json \xC0", "not json \uFFFD", {}},
      {"", "", {}},
  };
  testkit::TempDir dir;
  const auto log = dir / "run.jsonl";
  testkit::write(log, "");
  auto file = util::AppendFile::open(log);
  ASSERT_TRUE(file.ok());
  const acct::Masker masker({"s3cr3tKEY"});
  run::OutputLines output(masker);
  std::string expected_log;
  for (const auto& c : cases) {
    const run::LineEvents events = output.take(c.raw, &*file);
    std::vector<std::string> texts;
    for (const auto& step : events.steps) texts.push_back(step.text);
    EXPECT_EQ(texts, c.step_texts) << c.raw;
    // Even an empty line or one that is not JSON is logged, though it gives no step.
    expected_log += c.logged + "\n";
  }
  EXPECT_EQ(testkit::read(log), expected_log);
}

TEST(OutputLines, LineIsStillReadWhenTheLogCouldNotBeOpened) {
  const acct::Masker masker({"s3cr3tKEY"});
  run::OutputLines output(masker);
  const auto events = output.take(
      R"({"type":"assistant","message":{"content":[{"type":"text","text":"s3cr3tKEY"}]}})",
      nullptr);
  ASSERT_EQ(events.steps.size(), 1u);
  EXPECT_EQ(events.steps[0].text, "***");
  EXPECT_TRUE(events.progress);
}

}  // namespace
