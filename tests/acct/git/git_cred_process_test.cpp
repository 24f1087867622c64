// The ferrule executable as git's credential helper, run by real git and on
// its own (FERRULE_BIN names the built program).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "acct/env.hpp"
#include "acct/fake_keychain.hpp"

namespace {

using acct_test::StoreTest;
using Args = std::vector<std::string>;

std::vector<char*> c_strings(const Args& v) {
  std::vector<char*> out;
  for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `argv` with exactly `env`, `input` on standard input.
Outcome run(const testkit::TempDir& dir, const Args& argv, const Args& env,
            const std::string& input) {
  testkit::write(dir / "in", input);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, (dir / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&fa, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  auto a = c_strings(argv);
  auto e = c_strings(env);
  pid_t pid = 0;
  Outcome o;
  if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data()) == 0) {
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&fa);
  o.out = testkit::read(dir / "out");
  o.err = testkit::read(dir / "err");
  return o;
}

// The built executable, copied into a folder whose name needs quoting.
class GitCredProcess : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const char* bin = std::getenv("FERRULE_BIN");
    ASSERT_NE(bin, nullptr) << "FERRULE_BIN names the ferrule program (set by ctest)";
    const auto folder = dir / "it's a folder";
    std::filesystem::create_directories(folder);
    exe = folder / "ferrule";
    std::filesystem::copy_file(bin, exe);
  }
  Args base_env() const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + (dir / "home").native(),
            "GIT_CONFIG_NOSYSTEM=1", "GIT_TERMINAL_PROMPT=0", "LC_ALL=C"};
  }

  std::filesystem::path exe;
};

TEST_F(GitCredProcess, GitGetsTheTokenOfTheAccountMatchingItsUrl) {
  testkit::write(accounts_file(), R"([
    {"name":"a","kind":"git","purpose":"","fields":{"url":"https://other.example","user":"x"}},
    {"name":"b","kind":"git","purpose":"","fields":{"url":"https://h.example/","user":""}}])");
  keys.items = {{"a", "token-a"}, {"b", "tok'en \"b\" $HOME"}};
  const acct::Env env = acct::env_for_run(exe, dir / "tmp");
  Args vars = base_env();
  for (const auto& [name, value] : env.vars) vars.push_back(name + "=" + value);
  const Outcome o = run(dir, {"git", "credential", "fill"}, vars,
                        "protocol=https\nhost=h.example\npath=repo.git\n\n");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "protocol=https\nhost=h.example\nusername=oauth2\npassword=tok'en \"b\" $HOME\n");
}

TEST_F(GitCredProcess, HelperAlwaysExitsZeroAndNeverHangs) {
  std::string garbage(3 << 20, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 % 251);
  const Args env = {"WORKHAND_GIT_4_PASS=p4ss", "WORKHAND_GIT_4_USER=u"};
  struct Case {
    Args args;
    std::string input;
    std::string out;
  } cases[] = {
      {{"--git-cred", "4", "get"}, garbage, "username=u\npassword=p4ss\n"},
      {{"--git-cred", "4", "get"}, "", "username=u\npassword=p4ss\n"},
      {{"--git-cred", "4", "store"}, "protocol=https\nhost=h\n\n", ""},
      {{"--git-cred", "4", "frobnicate"}, "", ""},
      {{"--git-cred", "4"}, "", ""},
      {{"--git-cred"}, "", ""},
      {{"--git-cred", "5", "get"}, "", ""},
  };
  for (const auto& c : cases) {
    Args argv = {exe.native()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome o = run(dir, argv, env, c.input);
    EXPECT_EQ(o.status, 0) << ::testing::PrintToString(c.args) << o.err;
    EXPECT_EQ(o.out, c.out) << ::testing::PrintToString(c.args);
  }
}

// The process's state letter from /proc/<pid>/stat ("S" while it waits).
char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

TEST_F(GitCredProcess, CredentialRoleMapsNoKeychainOrGuiLibrary) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipe_fds[0], 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  // The program where it was built, beside the keychain module it could load.
  const Args args = {std::getenv("FERRULE_BIN"), "--git-cred", "0", "get"};
  const Args env = {"WORKHAND_GIT_0_PASS=secret-0"};
  auto argv = c_strings(args);
  auto envp = c_strings(env);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipe_fds[0]);
  // The helper waits for the end of its input: by then it has loaded all it
  // ever loads.
  for (int tries = 0; tries < 20000 && process_state(pid) != 'S'; ++tries) ::usleep(1000);
  std::ifstream maps_in("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream maps;
  maps << maps_in.rdbuf();
  ::close(pipe_fds[1]);
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  ASSERT_NE(maps.str().find("libc"), std::string::npos) << "process was inspected too early";
  for (const char* lib : {"libsecret", "libglib", "libgio", "libgtk", "libwebkit", "libnotify"})
    EXPECT_EQ(maps.str().find(lib), std::string::npos) << lib;
}

}  // namespace
