// Finding the agent at start-up: the login shell's search path and the agent
// in it or in the user's usual install folders.
#include "proc/agent_path.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testkit/own_vars.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Writes a shell script and marks it executable. Returning the path lets a caller create the
// script and use it in one expression.
fs::path executable(const fs::path& path, const std::string& body) {
  testkit::write(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(LoginPathTest, TheMarkedLineFromTheEndDecidesElseOwnPath) {
  struct Case {
    const char* what;
    std::optional<std::string> shell_body;  // none: no such shell
    std::string expected;
  };
  // The path is the text after the marker, up to a second marker or the line's end, with trailing
  // blanks removed. In the third case the fake shell receives the command as its second argument
  // and runs it under another PATH, so the result shows that the command itself prints the marked
  // line.
  const std::vector<Case> cases = {
      {"banners before the marked line",
       "echo 'Welcome!'; echo '__WORKHAND_PATH__ /opt/a:/opt/b '; echo", "/opt/a:/opt/b"},
      {"the last marked line wins; a second marker on it ends the path",
       "echo __WORKHAND_PATH__/first; echo 'x __WORKHAND_PATH__/last__WORKHAND_PATH__junk'",
       "/last"},
      {"the shell runs the command it is given with its own PATH",
       "PATH=/login/bin:/usr/bin; exec /bin/sh -c \"$2\"", "/login/bin:/usr/bin"},
      {"no marked line", "echo hello", "/from/own:/path"},
      {"an empty path after the marker", "echo __WORKHAND_PATH__", "/from/own:/path"},
      {"a shell that cannot be run", std::nullopt, "/from/own:/path"},
      {"invalid UTF-8 around the marker is no obstacle", "printf '\\377 __WORKHAND_PATH__/ok\\n'",
       "/ok"},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    apptest::ScopedEnv env;
    // This value is the expected result wherever the shell yields no usable path.
    env.set("PATH", "/from/own:/path");
    const fs::path shell = dir / "shell";
    // The previous case's script has to go, or the case without a shell would run it.
    fs::remove(shell);
    if (c.shell_body) executable(shell, *c.shell_body);
    env.set("SHELL", shell.string());
    EXPECT_EQ(run::login_path(), c.expected);
  }
}

TEST(LoginPathTest, TheLoginShellNeverInheritsThisProgramsOwnVariables) {
  testkit::TempDir dir;
  const fs::path seen = dir / "env";
  apptest::ScopedEnv env;
  // The fake shell writes its environment to a file, because its output is consumed by the
  // function under test.
  env.set("SHELL", executable(dir / "shell", "env > " + seen.string()).string());
  {
    // Held only around the call, so that the variables are in place exactly when the shell is
    // started.
    const apptest::OwnVars vars;
    (void)run::login_path();
  }
  apptest::expect_child_env(testkit::read(seen));
}

TEST(FindClaudeTest, SearchPathFirstThenHomeFolders) {
  testkit::TempDir dir;
  apptest::ScopedEnv env;
  // The home folder is moved into the temporary one, so that an agent installed for the real user
  // cannot be found.
  env.set("HOME", (dir / "home").string());
  const fs::path a = dir / "a", b = dir / "b", local = dir / "home/.local/bin",
                 claude_local = dir / "home/.claude/local";
  fs::create_directories(a / "claude");  // a folder named claude does not count
  executable(b / "claude", "");
  executable(local / "claude", "");
  executable(claude_local / "claude", "");
  fs::create_directories(dir / "link");
  fs::create_symlink(b / "claude", dir / "link/claude");

  struct Case {
    const char* what;
    std::string path;
    std::optional<fs::path> found;
  };
  // The folder `a` holds only a directory named claude, so searching it alone falls through to the
  // home folders. A link is returned under its own path, not that of its target.
  const std::vector<Case> cases = {
      {"first folder of the path that has it", a.string() + ":" + b.string(), b / "claude"},
      {"a link to a file counts", (dir / "link").string(), dir / "link/claude"},
      {"then ~/.local/bin", a.string(), local / "claude"},
      {"empty entries are not the working folder", "::", local / "claude"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run::find_claude(c.path), c.found);
  }
  // Deleting the hits in order of precedence uncovers the next candidate each time: first
  // ~/.claude/local, then nothing.
  fs::remove(local / "claude");
  EXPECT_EQ(run::find_claude(a.string()), claude_local / "claude") << "then ~/.claude/local";
  fs::remove(claude_local / "claude");
  EXPECT_EQ(run::find_claude(a.string()), std::nullopt);
}

}  // namespace
