/*
 * Sends raw request text through guard::read_tool_call and mostly on into guard::decide, so that
 * parsing is judged by the decision it leads to. Readable requests must yield the pattern named in
 * the refusal, and unreadable ones an empty verdict, meaning allowed. Two tests inspect the
 * ToolCall itself to see which members survive and how escapes are decoded. The last one uses
 * sizes and nesting depths at which a recursive reader could exhaust the stack.
 */
#include "guard/tool_call.hpp"

#include <gtest/gtest.h>

#include <string>

#include "guard/decide.hpp"

namespace {

/// The decision on a raw request text: empty when allowed, else the pattern
/// (between the full-width brackets) the refusal names.
std::string verdict(const std::string& text) {
  const guard::ToolCall call = guard::read_tool_call(text);
  const auto refusal = guard::decide(call.tool_name, call.tool_input);
  if (!refusal) return "";
  // The full-width bracket takes three bytes in UTF-8, so its size is added, not 1. The first
  // bracket found is used, so a path in a test row must not contain one, since the path precedes
  // the pattern in a file refusal.
  const size_t open = refusal->find("（") + std::string("（").size();
  return refusal->substr(open, refusal->find("）") - open);
}

TEST(GuardToolCall, ReadsRequestsAsTheAgentSendsThem) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"full request",
       R"({"session_id":"s","transcript_path":"/t.jsonl","cwd":"/w","hook_event_name":"PreToolUse",)"
       R"("tool_name":"Write","tool_input":{"file_path":"/w/.env","content":"A=1"}})",
       ".env"},
      {"escaped path", R"({"tool_name":"Write","tool_input":{"file_path":"C:\\w\\.github\\x"}})",
       ".github/"},
      {"unicode escapes", R"({"tool_name":"Bash","tool_input":{"command":"rm \u002eenv"}})",
       ".env"},
      {"surrogate pair kept",
       R"({"tool_name":"Edit","tool_input":{"file_path":"/w/\ud83d\ude00.pem"}})", ".pem"},
      {"lone high surrogate",
       R"({"tool_name":"Bash","tool_input":{"command":"rm -rf .github # \ud800"}})", ".github/"},
      {"lone low surrogate", R"({"tool_name":"Edit","tool_input":{"file_path":"/w/\udc00/.env"}})",
       ".env"},
      {"CRLF and BOM",
       "\xEF\xBB\xBF{\"tool_name\":\"Bash\",\r\n\"tool_input\":{\"command\":\"rm .jks\"}}\r\n",
       ".jks"},
      {"other members ignored",
       R"({"tool_name":"Write","extra":[1,{"file_path":"/w/.env"}],"tool_input":{"file_path":"/w/a"}})",
       ""},
      {"last duplicate wins",
       R"({"tool_name":"Write","tool_input":{"file_path":"/w/a"},"tool_input":{"file_path":"/w/.env"}})",
       ".env"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.text), c.expected) << c.what;
}

// Apart from the empty text, the rows carry a command that would be refused if it were read, so an
// empty verdict shows that the request was given up. One invalid UTF-8 byte is enough for that,
// even in the member "x", which the decision does not use.
TEST(GuardToolCall, UnreadableRequestsAllow) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "rm -rf .github"},
      {"truncated", R"({"tool_name":"Bash","tool_input":{"command":"rm .env")"},
      {"trailing garbage", R"({"tool_name":"Bash","tool_input":{"command":"rm .env"}} x)"},
      {"invalid UTF-8 elsewhere",
       "{\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"rm .env\"},\"x\":\"\xFF\"}"},
      {"overlong encoding",
       "{\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"rm .env\xC0\xAE\"}}"},
      {"top-level array", R"([{"tool_name":"Bash","tool_input":{"command":"rm .env"}}])"},
      {"name not a string", R"({"tool_name":["Bash"],"tool_input":{"command":"rm .env"}})"},
      {"no tool_input", R"({"tool_name":"Bash","command":"rm .env"})"},
      {"tool_input a string", R"({"tool_name":"Bash","tool_input":"rm .env"})"},
      {"bad escape", R"({"tool_name":"Bash","tool_input":{"command":"rm .env \x"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.text), "") << c.what;
}

// The edits array is dropped, while the number and the null stay as they came. Their presence
// matters: decide does not fall back to notebook_path when file_path exists with the wrong type.
TEST(GuardToolCall, KeepsOnlyMembersTheDecisionReads) {
  const guard::ToolCall call = guard::read_tool_call(
      R"({"tool_name":"MultiEdit","tool_input":{"file_path":"/w/a","edits":[{"old_string":"x"}],)"
      R"("command":1,"notebook_path":null}})");
  EXPECT_EQ(call.tool_name, "MultiEdit");
  EXPECT_EQ(call.tool_input,
            (util::Json{{"file_path", "/w/a"}, {"command", 1}, {"notebook_path", nullptr}}));
}

TEST(GuardToolCall, SurrogateRepairLeavesEscapedBackslashesAlone) {
  const guard::ToolCall call = guard::read_tool_call(
      R"({"tool_name":"Write","tool_input":{"file_path":"a\\ud800\\.env","x":"\ud800"}})");
  EXPECT_EQ(call.tool_input, (util::Json{{"file_path", R"(a\ud800\.env)"}}));
}

TEST(GuardToolCall, HugeAndDeeplyNestedRequestsReadWithoutCrash) {
  const std::string content(40 * 1024 * 1024, 'a');
  EXPECT_EQ(verdict(R"({"tool_name":"Write","tool_input":{"content":")" + content +
                    R"(","file_path":"/w/.env"}})"),
            ".env");
  // One call per level would need a million stack frames. As the command itself the nesting is not
  // a string, so the call is allowed; in the member "x" it has to be passed over to reach the
  // tool_input behind it.
  const size_t depth = 1000000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(verdict(R"({"tool_name":"Bash","tool_input":{"command":)" + nested + "}}"), "");
  EXPECT_EQ(
      verdict(R"({"tool_name":"Bash","x":)" + nested + R"(,"tool_input":{"command":"rm .pem"}})"),
      ".pem");
}

}  // namespace
