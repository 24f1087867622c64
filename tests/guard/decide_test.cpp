/*
 * Pins the answers of guard::decide as tables: a tool name and its JSON input go in, and either
 * nothing (the call is allowed) or the full refusal text comes out. The three tests split the tool
 * names into file tools, Bash and other names, and hand their rows to check_all. The expected
 * texts come from the two refusal helpers, so a change of wording in the guard has to be repeated
 * there. The rows name paths without creating the files.
 */
#include "guard/decide.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using util::Json;

// The path is repeated exactly as the tool sent it, backslashes and dot-dot included, while the
// pattern keeps its own spelling. A Windows path is therefore still reported with ".github/".
std::string file_refusal(const std::string& path, const std::string& pattern) {
  return "ferrule：" + path + " 属于受保护路径（" + pattern +
         "），不能自动修改。请停下，在原平台说明需要人工处理。";
}

std::string command_refusal(const std::string& pattern) {
  return "ferrule：这条命令会写受保护路径（" + pattern +
         "），已拦下。请停下，在原平台说明需要人工处理。";
}

struct Case {
  const char* what;
  const char* tool;
  Json input;
  // The whole optional is compared, so a row fails both when a call is wrongly allowed and when
  // the refusal names a different pattern.
  std::optional<std::string> expected;  // no value: allowed
};

void check_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(guard::decide(c.tool, c.input), c.expected) << c.what;
  }
}

Json bash(const char* command) { return Json{{"command", command}}; }

// Patterns match as case-sensitive substrings, and the order of the pattern list decides which one
// is named: "/repo/a.env.pem" contains ".env" first, yet ".pem" is reported. "/repo/.github" lacks
// the slash of ".github/" and passes. The mere presence of file_path settles which member is read,
// so a number or null there allows the call even if notebook_path is protected.
TEST(GuardDecide, FileToolsBlockProtectedPathsAndNameFirstPattern) {
  check_all({
      {"workflow file",
       "Write",
       {{"file_path", "/repo/.github/workflows/ci.yml"}},
       file_refusal("/repo/.github/workflows/ci.yml", ".github/")},
      {"windows path shown as received",
       "Write",
       {{"file_path", "C:\\repo\\.github\\ci.yml"}},
       file_refusal("C:\\repo\\.github\\ci.yml", ".github/")},
      {"folder itself, no slash", "Write", {{"file_path", "/repo/.github"}}, std::nullopt},
      {"inner match",
       "Edit",
       {{"file_path", "/repo/keys/release.keystore.bak"}},
       file_refusal("/repo/keys/release.keystore.bak", ".keystore")},
      {"earlier pattern wins",
       "Edit",
       {{"file_path", "/repo/a.env.pem"}},
       file_refusal("/repo/a.env.pem", ".pem")},
      {"relative path",
       "MultiEdit",
       {{"file_path", "cert/dev.p12"}},
       file_refusal("cert/dev.p12", ".p12")},
      {"dot-dot kept as written",
       "Write",
       {{"file_path", "src/../.env"}},
       file_refusal("src/../.env", ".env")},
      {"jks", "Write", {{"file_path", "/a/b.jks"}}, file_refusal("/a/b.jks", ".jks")},
      {"profile",
       "Edit",
       {{"file_path", "/a/App.mobileprovision"}},
       file_refusal("/a/App.mobileprovision", ".mobileprovision")},
      {"case-sensitive", "Write", {{"file_path", "/repo/.ENV"}}, std::nullopt},
      {"ordinary file",
       "Edit",
       {{"file_path", "/repo/src/main.cpp"}, {"old_string", ".env"}},
       std::nullopt},
      {"notebook path",
       "NotebookEdit",
       {{"notebook_path", "/repo/.env.ipynb"}},
       file_refusal("/repo/.env.ipynb", ".env")},
      {"notebook path read for any file tool",
       "Edit",
       {{"notebook_path", "/r/.env"}},
       file_refusal("/r/.env", ".env")},
      {"file_path wins over notebook_path",
       "NotebookEdit",
       {{"file_path", "/r/ok.ipynb"}, {"notebook_path", "/r/.env.ipynb"}},
       std::nullopt},
      {"non-string file_path, no fallback",
       "Edit",
       {{"file_path", 7}, {"notebook_path", "/repo/.env"}},
       std::nullopt},
      {"null file_path, no fallback",
       "Write",
       {{"file_path", nullptr}, {"notebook_path", "/repo/.env"}},
       std::nullopt},
      {"no path at all", "Write", {{"content", ".env"}}, std::nullopt},
  });
}

// A command is refused when it holds a sign of writing and a protected name anywhere, related or
// not: in "npm test 2>&1 | grep cert.pem" the ">" of "2>&1" is enough. Write words are substrings
// that include a blank, so "perform .env" matches through "rm " while "rm\t.env" does not. Here a
// folder matches without its slash too, unlike in the file tools.
TEST(GuardDecide, CommandsBlockedOnlyWhenWritingProtectedPath) {
  check_all({
      {"read only", "Bash", bash("cat .env"), std::nullopt},
      {"redirect", "Bash", bash("cat .env > copy.txt"), command_refusal(".env")},
      {"any > counts", "Bash", bash("npm test 2>&1 | grep cert.pem"), command_refusal(".pem")},
      {"folder without slash", "Bash", bash("rm -rf .github"), command_refusal(".github/")},
      {"windows folder", "Bash", bash("rd /s /q repo\\.github\\x"), command_refusal(".github/")},
      {"upper-case RM is no write word", "Bash", bash("RM .env"), std::nullopt},
      {"substring of file name", "Bash", bash("git restore src/config.env.ts"),
       command_refusal(".env")},
      {"word inside a word", "Bash", bash("perform .env"), command_refusal(".env")},
      {"write word without blank", "Bash", bash("rm\t.env"), std::nullopt},
      {"sed in place", "Bash", bash("sed -i s/a/b/ .env.local"), command_refusal(".env")},
      {"powershell", "Bash", bash("Set-Content -Path x.pem -Value y"), command_refusal(".pem")},
      {"checkout", "Bash", bash("git checkout -- .github/workflows"), command_refusal(".github/")},
      {"first pattern in list order", "Bash", bash("cp a.env b.p12"), command_refusal(".p12")},
      {"writes elsewhere", "Bash", bash("rm -rf build"), std::nullopt},
      {"no command", "Bash", Json{{"description", "rm .env"}}, std::nullopt},
      {"non-string command", "Bash", Json{{"command", Json::array({"rm", ".env"})}}, std::nullopt},
  });
}

// Tool names are compared exactly, so "bash" and "BASH" count as unknown tools. Input that is a
// string, null or an array must give an allowed call and not an exception from member access.
TEST(GuardDecide, OtherToolsAndMalformedInputAllowed) {
  check_all({
      {"lower-case bash", "bash", bash("rm .env"), std::nullopt},
      {"upper-case BASH", "BASH", bash("rm .env"), std::nullopt},
      {"lower-case write", "write", {{"file_path", "/r/.env"}}, std::nullopt},
      {"read tool", "Read", {{"file_path", "/r/.env"}}, std::nullopt},
      {"glob tool", "Glob", bash("rm .env"), std::nullopt},
      {"empty name", "", bash("rm .env"), std::nullopt},
      {"input not an object", "Bash", Json("rm .env"), std::nullopt},
      {"input null", "Write", Json(), std::nullopt},
      {"input an array", "Write", Json::array({"/r/.env"}), std::nullopt},
  });
}

}  // namespace
