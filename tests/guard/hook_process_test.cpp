// Runs the built executable in its guard role with real standard streams.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "testkit/temp_dir.hpp"

namespace {

// A status of -1 means that the process did not exit normally, for example because a signal ended
// it, which keeps a crash apart from the exit codes 0 and 2.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture for each test, so each has its own folder. Several calls of run
// within one test reuse the same three files, and each call overwrites them.
class GuardProcess : public ::testing::Test {
 protected:
  /// Runs `ferrule <args>` with standard input given by `stdin_redirect`, a
  /// shell redirection such as "< file" (default: the file holding `input`).
  Outcome run(const std::string& input, const std::string& args = "--guard",
              std::string stdin_redirect = "") {
    const char* bin = std::getenv("FERRULE_BIN");
    // The failure is recorded but run carries on with the command "false", so no null pointer
    // reaches the string, and its exit code 1 matches none of the expected statuses.
    if (bin == nullptr) ADD_FAILURE() << "FERRULE_BIN is not set";
    testkit::write(dir_ / "in.json", input);
    if (stdin_redirect.empty()) stdin_redirect = "< '" + (dir_ / "in.json").string() + "'";
    // Only the paths are quoted, and they must not contain a single quote themselves. The
    // arguments and the redirection stay bare so that the shell splits "--guard extra" and acts on
    // "<&-".
    const std::string command = std::string("'") + (bin ? bin : "false") + "' " + args + " " +
                                stdin_redirect + " > '" + (dir_ / "out").string() + "' 2> '" +
                                (dir_ / "err").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome o;
    // system() returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512
    // and has to be unpacked.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = testkit::read(dir_ / "out");
    o.err = testkit::read(dir_ / "err");
    return o;
  }

  testkit::TempDir dir_;
};

const char* const PROTECTED_EDIT =
    R"({"session_id":"1","hook_event_name":"PreToolUse","tool_name":"Edit",)"
    R"("tool_input":{"file_path":"/w/.github/workflows/ci.yml","old_string":"a","new_string":"b"}})";

TEST_F(GuardProcess, BlockedCallExitsTwoWithMessageLineOnStderrOnly) {
  const Outcome o = run(PROTECTED_EDIT);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "ferrule：/w/.github/workflows/ci.yml 属于受保护路径（.github/），不能自动修改。"
            "请停下，在原平台说明需要人工处理。\n");
}

TEST_F(GuardProcess, BlockedCommandNamesPatternAndFurtherArgumentsAreIgnored) {
  const Outcome o =
      run(R"({"tool_name":"Bash","tool_input":{"command":"rm -rf .github"}})", "--guard extra");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(
      o.err,
      "ferrule：这条命令会写受保护路径（.github/），已拦下。请停下，在原平台说明需要人工处理。\n");
}

// The last two rows carry a request that would be blocked if it could be read, so exit code 0
// shows that unreadable input counts as allowed.
TEST_F(GuardProcess, AllowedOrUnreadableInputExitsZeroSilently) {
  struct Case {
    const char* what;
    std::string input;
    std::string redirect;
  } cases[] = {
      {"ordinary edit",
       R"({"tool_name":"Edit","tool_input":{"file_path":"/w/src/a.cpp","old_string":"x"}})", ""},
      {"empty input", "", ""},
      {"not JSON", "\x01\xFFgarbage{", ""},
      {"closed standard input", PROTECTED_EDIT, "<&-"},
      {"folder as standard input", PROTECTED_EDIT, "< /"},
  };
  for (const auto& c : cases) {
    const Outcome o = run(c.input, "--guard", c.redirect);
    EXPECT_EQ(o.status, 0) << c.what;
    EXPECT_EQ(o.out, "") << c.what;
    EXPECT_EQ(o.err, "") << c.what;
  }
}

TEST_F(GuardProcess, HugeRequestIsStillDecided) {
  // The 30 MiB text follows the path. Reading just a first part would leave truncated JSON, which
  // is allowed, so exit code 2 shows that the request was taken in whole.
  const std::string content(30 * 1024 * 1024, 'x');
  const Outcome o = run(R"({"tool_name":"Write","tool_input":{"file_path":"/w/k.pem","content":")" +
                        content + R"("}})");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("（.pem）"), std::string::npos);
}

}  // namespace
