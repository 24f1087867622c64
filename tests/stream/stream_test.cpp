/*
 * Checks what parse_line makes of one line of agent output: steps, a result, or nothing when the
 * line is malformed or of no interest. Most tests are tables of lines that go through parse_line
 * and then summarise, which turns the events into plain strings to compare with the expected ones.
 * The rest cover duplicate members, step times, very large and deeply nested lines, and the
 * masking of secrets. The last test calls shorten, which cuts tool details, directly.
 */
#include "stream/stream.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using run::parse_line;

// "kind:text" per step, and the result as "ok:text" / "error:text".
struct Expected {
  // A tool step reads "tool:", the name, a tab and the detail.
  std::vector<std::string> steps;
  std::string result;  // empty: no result
};

// Because of the prefix, a result with empty text becomes "ok:" and stays distinct from no result,
// which is the empty string. Step times are left out, as they change from run to run.
Expected summarise(const run::LineEvents& events) {
  Expected out;
  for (const auto& step : events.steps) out.steps.push_back(step.kind + ":" + step.text);
  if (events.result)
    out.result = (events.result->is_error ? "error:" : "ok:") + events.result->text;
  return out;
}

// The content is pasted in unquoted and must be JSON itself. As nothing is checked, a case can
// also close the array and add a further member after it, as the duplicate content case does.
std::string assistant(const std::string& content) {
  return R"({"type":"assistant","message":{"role":"assistant","content":)" + content + "}}";
}

struct LineCase {
  const char* what;
  std::string line;
  Expected expected;
};

// The rows fall into three groups: which blocks give steps and how the detail is chosen, which
// event types give a result, and which lines are rejected whole. In the last group the text before
// the damage is often complete, as with trailing garbage after a good result, and still nothing
// may come out.
TEST(ParseLine, TurnsEventLinesIntoStepsAndResults) {
  // Longer than the limit of 220 characters for a detail, so the expected step has 220 of them and
  // then the ellipsis, which is not counted in the limit.
  const std::string detail300(300, 'x');
  const LineCase cases[] = {
      {"text then tool",
       assistant(R"([{"type":"text","text":"  Hello\n"},)"
                 R"({"type":"tool_use","name":"Bash","input":{"command":"ls -la\n  /tmp"}}])"),
       {{"say:Hello", "tool:Bash\tls -la /tmp"}, ""}},
      {"command preferred to file_path",
       assistant(
           R"([{"type":"tool_use","name":"Edit","input":{"file_path":"a.c","command":"c"}}])"),
       {{"tool:Edit\tc"}, ""}},
      {"number in command skipped for url",
       assistant(R"([{"type":"tool_use","name":"Web","input":{"command":5,"url":"http://x"}}])"),
       {{"tool:Web\thttp://x"}, ""}},
      {"later detail members in order",
       assistant(R"([{"type":"tool_use","name":"T","input":{"prompt":"p","description":"d"}}])"),
       {{"tool:T\td"}, ""}},
      {"missing name and input",
       assistant(R"([{"type":"tool_use"},{"type":"tool_use","name":7,"input":"ls"}])"),
       {{"tool:?\t", "tool:?\t"}, ""}},
      {"long detail cut to 220 characters",
       assistant(R"([{"type":"tool_use","name":"Read","input":{"file_path":")" + detail300 +
                 R"("}}])"),
       {{"tool:Read\t" + std::string(220, 'x') + "…"}, ""}},
      {"blank text makes no step",
       assistant(R"([{"type":"text","text":" \n\t\u3000"}])"),
       {{}, ""}},
      {"text missing or not text",
       assistant(R"([{"type":"text"},{"type":"text","text":[1]}])"),
       {{}, ""}},
      {"other and malformed blocks skipped",
       assistant(R"([{"type":"thinking","thinking":"t"},{"text":"no type"},{"type":1},)"
                 R"(7,"s",null,{"type":"text","text":"kept"}])"),
       {{"say:kept"}, ""}},
      {"content not an array", assistant(R"({"type":"text","text":"x"})"), {{}, ""}},
      {"no message", R"({"type":"assistant"})", {{}, ""}},
      {"members in any order",
       R"({"message":{"content":[{"text":"hi","type":"text"}]},"session_id":"s","type":"assistant"})",
       {{"say:hi"}, ""}},
      {"escaped member names and values",
       R"({"typ\u0065":"assist\u0061nt","message":{"content":[{"type":"text","text":"a\"b\u00e9"}]}})",
       {{"say:a\"bé"}, ""}},
      {"result trimmed, not an error",
       R"({"type":"result","subtype":"success","result":"  done \n"})",
       {{}, "ok:done"}},
      {"result with error flag",
       R"({"type":"result","result":"bad","is_error":true})",
       {{}, "error:bad"}},
      {"result members of other types",
       R"({"type":"result","result":{"a":1},"is_error":"true"})",
       {{}, "ok:"}},
      {"result ignores content",
       R"({"type":"result","message":{"content":[{"type":"text","text":"x"}]}})",
       {{}, "ok:"}},
      {"user line",
       R"({"type":"user","message":{"content":[{"type":"tool_result","content":"x"}]}})",
       {{}, ""}},
      {"nested type is not the event type",
       R"({"type":"user","message":{"type":"assistant","content":[{"type":"text","text":"x"}]}})",
       {{}, ""}},
      {"system line", R"({"type":"system","subtype":"init"})", {{}, ""}},
      {"type not text",
       R"({"type":["assistant"],"message":{"content":[{"type":"text","text":"x"}]}})",
       {{}, ""}},
      {"not json", "not json", {{}, ""}},
      {"array", "[1,2]", {{}, ""}},
      {"string", R"("assistant")", {{}, ""}},
      {"empty", "", {{}, ""}},
      {"truncated", R"({"type":"result","result":"x")", {{}, ""}},
      {"trailing garbage", R"({"type":"result","result":"x"} x)", {{}, ""}},
      {"two documents", R"({"type":"result","result":"x"}{"type":"result"})", {{}, ""}},
      {"invalid UTF-8 in a string", "{\"type\":\"result\",\"result\":\"a\xff\"}", {{}, ""}},
      {"invalid UTF-8 outside the event", "{\"type\":\"user\",\"x\":\"\xc0\xaf\"}", {{}, ""}},
      {"lone surrogate escape", R"({"type":"result","result":"\ud800"})", {{}, ""}},
      {"carriage return at the end", "{\"type\":\"result\",\"result\":\"x\"}\r", {{}, "ok:x"}},
  };
  // EXPECT with the row's name as message lets one run show all the rows that fail.
  for (const auto& c : cases) {
    const Expected got = summarise(parse_line(c.line));
    EXPECT_EQ(got.steps, c.expected.steps) << c.what;
    EXPECT_EQ(got.result, c.expected.result) << c.what;
  }
}

// A document keeps the last of duplicate members; so does the line reader.
TEST(ParseLine, LastDuplicateMemberWins) {
  // The reader can't act on the first member it meets, since a later one may replace it. With
  // command "a", url "u" and then command 1, the number wipes out "a" and the detail falls to "u".
  // A second message or input replaces the first as a whole, even when it is empty; the two are
  // not merged.
  const LineCase cases[] = {
      {"type replaced by event", R"({"type":"user","type":"result","result":"r"})", {{}, "ok:r"}},
      {"event replaced by other", R"({"type":"result","result":"r","type":"user"})", {{}, ""}},
      {"event replaced by non-text", R"({"type":"result","type":null})", {{}, ""}},
      {"second message without content",
       R"({"type":"assistant","message":{"content":[{"type":"text","text":"a"}]},"message":{}})",
       {{}, ""}},
      {"second content wins",
       assistant(R"([{"type":"text","text":"a"}],"content":[{"type":"text","text":"b"}])"),
       {{"say:b"}, ""}},
      {"detail replaced by a number",
       assistant(
           R"([{"type":"tool_use","name":"B","input":{"command":"a","url":"u","command":1}}])"),
       {{"tool:B\tu"}, ""}},
      {"second input replaces the first",
       assistant(R"([{"type":"tool_use","name":"B","input":{"command":"a"},"input":{}}])"),
       {{"tool:B\t"}, ""}},
      {"result replaced by non-text",
       R"({"type":"result","result":"r","result":false})",
       {{}, "ok:"}},
  };
  for (const auto& c : cases) {
    const Expected got = summarise(parse_line(c.line));
    EXPECT_EQ(got.steps, c.expected.steps) << c.what;
    EXPECT_EQ(got.result, c.expected.result) << c.what;
  }
}

// "%H:%M:%S" with hours 00-23.
bool is_clock_time(const std::string& t) {
  // The trailing %c catches a field that is too short. "12:34:5x" has the right length and colons,
  // but the seconds stop at 5 and x fills the fourth field, so sscanf returns 4 instead of 3.
  unsigned h = 0, m = 0, sec = 0;
  char rest = 0;
  return t.size() == 8 && t[2] == ':' && t[5] == ':' &&
         std::sscanf(t.c_str(), "%2u:%2u:%2u%c", &h, &m, &sec, &rest) == 3 && h < 24 && m < 60 &&
         sec < 60;
}

// The steps of one line must carry the same time string, even if the clock ticks over while the
// line is being read.
TEST(ParseLine, StepsOfOneLineShareTheLocalClockTime) {
  const auto events = parse_line(assistant(
      R"([{"type":"text","text":"a"},{"type":"tool_use","name":"B"},{"type":"text","text":"c"}])"));
  // The size is settled first because steps[0] is used below as the time to compare with.
  ASSERT_EQ(events.steps.size(), 3u);
  EXPECT_TRUE(is_clock_time(events.steps[0].t)) << events.steps[0].t;
  for (const auto& step : events.steps) EXPECT_EQ(step.t, events.steps[0].t);
}

TEST(ParseLine, LargeLinesAreReadWhole) {
  // 4 << 20 is 4,194,304 characters, far beyond any usual read buffer.
  const std::string big(4 << 20, 'y');
  const auto tool_result =
      parse_line(R"({"type":"user","message":{"content":[{"type":"tool_result","content":")" + big +
                 R"("}]}})");
  EXPECT_TRUE(tool_result.steps.empty());
  EXPECT_FALSE(tool_result.result);

  // Text steps have no length limit, unlike tool details: the 4 MiB must come back complete.
  const auto say = parse_line(assistant(R"([{"type":"text","text":")" + big + R"("}])"));
  ASSERT_EQ(say.steps.size(), 1u);
  EXPECT_EQ(say.steps[0].text, big);

  // A large irrelevant input member does not disturb the detail.
  const auto write =
      parse_line(assistant(R"([{"type":"tool_use","name":"Write","input":{"content":")" + big +
                           R"(","file_path":"f"}}])"));
  // The content member is not among those a detail is taken from, so the path after it must still
  // be found.
  ASSERT_EQ(write.steps.size(), 1u);
  EXPECT_EQ(write.steps[0].text, "Write\tf");
}

// A reader that called itself for each level could run out of stack at 200,000 levels, so this
// guards the way nesting is tracked.
TEST(ParseLine, DeepNestingGivesNothingWithoutCrashing) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(parse_line(deep).steps.empty());
  // Here the deep part is valid and sits in a member nobody needs. It must be passed over, not
  // make the line fail, and the message after it still gives its step.
  const std::string inside = R"({"type":"assistant","x":)" + std::string(200000, '[') +
                             std::string(200000, ']') +
                             R"(,"message":{"content":[{"type":"text","text":"ok"}]}})";
  EXPECT_EQ(summarise(parse_line(inside)).steps, std::vector<std::string>{"say:ok"});
  // 200,000 braces that are never closed: invalid, and again no crash.
  EXPECT_TRUE(parse_line(std::string(200000, '{')).steps.empty());
}

TEST(ParseLine, SecretsNeverReachStepsOrResult) {
  // The second secret contains a space, which is what lets collapsed white space complete it.
  const acct::Masker masker({"tok-SECRET-1234", "abc def9"});
  struct Case {
    const char* what;
    std::string line;
    Expected expected;
  } cases[] = {
      {"escaped in the JSON text",
       assistant(R"([{"type":"text","text":"key tok-\u0053ECRET-1234 here"}])"),
       {{"say:key *** here"}, ""}},
      {"brought together by collapsing white space",
       assistant(R"([{"type":"tool_use","name":"Bash","input":{"command":"echo abc\n def9"}}])"),
       {{"tool:Bash\techo ***"}, ""}},
      {"in the result",
       R"({"type":"result","result":"used tok-SECRET-1234"})",
       {{}, "ok:used ***"}},
  };
  for (const auto& c : cases) {
    const Expected got = summarise(parse_line(c.line, masker));
    EXPECT_EQ(got.steps, c.expected.steps) << c.what;
    EXPECT_EQ(got.result, c.expected.result) << c.what;
  }
}

// The order of masking and cutting matters. Cutting first would keep 215 a's and the 5 letters
// "SECRE", which no longer match the secret. Masking first gives 215 + 3 asterisks = 218
// characters, so two b's fill up the 220 before the ellipsis.
TEST(ParseLine, SecretCutByShorteningLeavesNoPrefix) {
  const acct::Masker masker({"SECRETSECRET"});
  const std::string command = std::string(215, 'a') + "SECRETSECRET" + std::string(50, 'b');
  const auto events = parse_line(
      assistant(R"([{"type":"tool_use","name":"Bash","input":{"command":")" + command + R"("}}])"),
      masker);
  ASSERT_EQ(events.steps.size(), 1u);
  // Checked on its own besides the exact text, so that a leak is reported as such even if the rest
  // of the format changes.
  EXPECT_EQ(events.steps[0].text.find("SECRE"), std::string::npos) << events.steps[0].text;
  EXPECT_EQ(events.steps[0].text, "Bash\t" + std::string(215, 'a') + "***bb…");
}

// The white space collapsed includes Unicode kinds such as U+3000 and U+00A0, and it is trimmed at
// both ends before the length is judged. An invalid byte becomes U+FFFD and counts as one
// character, so the last case just fits into 3.
TEST(Shorten, CollapsesWhiteSpaceAndCutsByCharacters) {
  struct Case {
    const char* in;
    // Counted in characters, not bytes: with a limit of 4, a Chinese text of four characters stays
    // whole although it takes 12 bytes. The ellipsis comes on top, so a limit of 0 gives it alone,
    // but blank input gives an empty string.
    size_t max;
    const char* out;
  } cases[] = {
      {"  ls -la\n  /tmp \n", 100, "ls -la /tmp"},
      {"a\u3000\u00a0\tb", 10, "a b"},
      {"Hello world", 11, "Hello world"},
      {"Hello world", 5, "Hello…"},
      {"Hello world", 6, "Hello …"},
      {"任务任务任务", 4, "任务任务…"},
      {"任务任务", 4, "任务任务"},
      {"abc", 0, "…"},
      {" \n ", 0, ""},
      {"", 3, ""},
      {"a\xff"
       "b",
       3, "a\uFFFDb"},
  };
  for (const auto& c : cases) EXPECT_EQ(run::shorten(c.in, c.max), c.out) << c.in << " " << c.max;
}

}  // namespace
