#include "acct/git_cred.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "acct/env.hpp"
#include "fake_keychain.hpp"

extern char** environ;

namespace {

using acct_test::StoreTest;
using Args = std::vector<std::string>;

TEST(GitCred, AnswersOnlyGetWithAPassword) {
  const std::map<std::string, std::string> env = {
      {"WORKHAND_GIT_0_USER", ""},         {"WORKHAND_GIT_0_PASS", "tok0"},
      {"WORKHAND_GIT_1_USER", "me"},       {"WORKHAND_GIT_1_PASS", "tok1"},
      {"WORKHAND_GIT_2_USER", "nobody"},   {"WORKHAND_GIT_2_PASS", ""},
      {"WORKHAND_GIT__PASS", "no-number"},
  };
  const acct::EnvLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  };
  struct Case {
    Args args;
    std::string answer;
  } cases[] = {
      {{"0", "get"}, "username=oauth2\npassword=tok0\n"},
      {{"1", "get"}, "username=me\npassword=tok1\n"},
      {{"2", "get"}, ""},
      {{"3", "get"}, ""},
      {{"1", "store"}, ""},
      {{"1", "erase"}, ""},
      {{"1", "GET"}, ""},
      {{"1"}, ""},
      {{}, ""},
      {{"", "get"}, "username=oauth2\npassword=no-number\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acct::git_cred_answer(c.args, lookup), c.answer) << ::testing::PrintToString(c.args);
    EXPECT_EQ(acct::git_cred_reads_input(c.args), c.args.size() > 1 && c.args[1] == "get");
  }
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
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  e.push_back(nullptr);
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

// The helper program, copied into a folder whose name needs quoting.
class GitCredProcess : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    folder = dir / "it's a folder";
    std::filesystem::create_directories(folder);
    exe = folder / "ferrule";
    std::filesystem::copy_file(GIT_CRED_PROBE, exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  }
  Args base_env() const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + (dir / "home").native(),
            "GIT_CONFIG_NOSYSTEM=1", "GIT_TERMINAL_PROMPT=0", "LC_ALL=C"};
  }

  std::filesystem::path folder, exe;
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
    EXPECT_EQ(o.status, 0) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.out, c.out) << ::testing::PrintToString(c.args);
  }
}

TEST(GitCred, AccountCodeMapsNoKeychainOrGuiLibrary) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    for (const char* lib : {"libsecret", "libglib", "libgio", "libgtk", "libwebkit", "libnotify"})
      EXPECT_EQ(line.find(lib), std::string::npos) << line;
  }
}

}  // namespace
