/*
 * Tests the pure functions that prepare a call of the agent and read its answer: the argument
 * lists, the settings JSON with its hook command, the child's environment and the reply text. No
 * process is started; inputs are literals and results are compared whole, so order and quoting
 * count. The hook command is quoted twice, first for the shell and then as a JSON string.
 */
#include "proc/agent_cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AgentCli, ArgumentsForRunAndReply) {
  // The folder name contains a space; the path must still arrive as a single argument, without
  // quotes added.
  const std::filesystem::path settings = "/ws root/.workhand/settings.json";
  EXPECT_EQ(run::run_args(settings),
            (std::vector<std::string>{"-p", "--output-format", "stream-json", "--verbose",
                                      "--permission-mode", "bypassPermissions", "--settings",
                                      "/ws root/.workhand/settings.json"}));
  // A reply is read as one JSON object, so it asks for "json" and leaves out --verbose.
  EXPECT_EQ(run::reply_args(settings),
            (std::vector<std::string>{"-p", "--output-format", "json", "--permission-mode",
                                      "bypassPermissions", "--settings",
                                      "/ws root/.workhand/settings.json"}));
}

TEST(AgentCli, SettingsFileIsCompactSortedJsonWithTheGuardHook) {
  // The backslashes before the quotes belong to the JSON string; once parsed, the command is the
  // path in plain double quotes followed by --guard.
  EXPECT_EQ(run::agent_settings_json("/Applications/ferrule.app/Contents/MacOS/ferrule"),
            R"({"hooks":{"PreToolUse":[{"hooks":[{"command":"\"/Applications/ferrule.app/)"
            R"(Contents/MacOS/ferrule\" --guard","type":"command"}],)"
            R"("matcher":"Edit|Write|MultiEdit|NotebookEdit|Bash"}]}})");
  EXPECT_EQ(run::agent_settings_json(""),
            R"({"hooks":{"PreToolUse":[{"hooks":[{"command":"\"\" --guard","type":"command"}],)"
            R"("matcher":"Edit|Write|MultiEdit|NotebookEdit|Bash"}]}})");
  // A path that is not UTF-8 still gives a readable file.
  EXPECT_NE(run::agent_settings_json("/opt/\xff/ferrule").find("/opt/\uFFFD/ferrule"),
            std::string::npos);
}

// Inside double quotes a shell still interprets the double quote, dollar sign, backquote and
// backslash, so these four get a backslash. Single quotes, semicolons, pipes and wildcards lose
// their meaning there and pass unchanged.
TEST(AgentCli, GuardCommandKeepsThePathOneWord) {
  struct Case {
    const char* exe;
    const char* command;
  } cases[] = {
      {"/usr/bin/ferrule", R"("/usr/bin/ferrule" --guard)"},
      {"/home/a b/铁箍/ferrule", R"("/home/a b/铁箍/ferrule" --guard)"},
      {"/x'y;z&|<>*?~", R"("/x'y;z&|<>*?~" --guard)"},
      {"/a\"b", R"("/a\"b" --guard)"},
      {"/$HOME/`id`/c\\d", R"("/\$HOME/\`id\`/c\\d" --guard)"},
      {"", R"("" --guard)"},
  };
  for (const auto& c : cases) EXPECT_EQ(run::guard_command(c.exe), c.command) << c.exe;
}

// Names are matched by prefix and case: the bare "CLAUDE_CODE_" is withheld, while
// "CLAUDE_CONFIG_DIR" and "MY_CLAUDECODE" pass.
TEST(AgentCli, EnvironmentWithholdsNestedSessionVariables) {
  struct Case {
    const char* name;
    bool withheld;
  } cases[] = {
      {"CLAUDECODE", true},   {"CLAUDECODE_ENTRYPOINT", true}, {"CLAUDE_CODE_SSE_PORT", true},
      {"CLAUDE_CODE_", true}, {"CLAUDE_CONFIG_DIR", false},    {"ANTHROPIC_API_KEY", false},
      {"claudecode", false},  {"MY_CLAUDECODE", false},        {"PATH", false},
  };
  for (const auto& c : cases) EXPECT_EQ(run::is_withheld_var(c.name), c.withheld) << c.name;
}

TEST(AgentCli, EnvironmentOrderAndOverrides) {
  const run::EnvPairs inherited = {{"HOME", "/home/u"},
                                   {"CLAUDECODE", "1"},
                                   {"PATH", "/usr/bin"},
                                   {"LANG", "C"},
                                   {"CLAUDE_CODE_ENTRYPOINT", "cli"},
                                   {"WORKHAND_X", "old"}};
  // WORKHAND_X is given twice to show that the last value wins.
  const run::EnvPairs run_vars = {
      {"WORKHAND_X", "a"}, {"NEW", "1"}, {"WORKHAND_X", "b"}, {"PATH", "/evil"}};
  // PATH keeps its inherited place but takes the run's value over both the login path and the old
  // one. The two nested-session variables disappear, and NEW, unknown before, goes to the end.
  EXPECT_EQ(run::agent_env(inherited, "/login/bin:/usr/bin", run_vars),
            (run::EnvPairs{{"HOME", "/home/u"},
                           {"PATH", "/evil"},
                           {"LANG", "C"},
                           {"WORKHAND_X", "b"},
                           {"NEW", "1"}}));
  // With nothing inherited, the login path still yields a PATH entry.
  EXPECT_EQ(run::agent_env({}, "/p", {}), (run::EnvPairs{{"PATH", "/p"}}));
}

// The reply keeps its surrounding whitespace. Output that is no object, has no string result or is
// not valid UTF-8 gives an empty reply rather than an error.
TEST(AgentCli, ReplyIsTheResultTextOfTheOutput) {
  struct Case {
    const char* output;
    const char* reply;
  } cases[] = {
      {R"({"type":"result","result":" 好的 \n","is_error":false})", " 好的 \n"},
      {R"({"result":5})", ""},
      {R"({"other":"x"})", ""},
      {R"(["result"])", ""},
      {"", ""},
      {"not json", ""},
      {"{\"result\":\"\xff\"}", ""},
      {"{\"result\":\"a\"}\n", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(run::reply_text(c.output), c.reply) << c.output;
}

}  // namespace
