// Runs the built executable: the role is chosen on the first argument alone,
// and the desktop role starts, writes its settings and ends cleanly on SIGTERM;
// its own options print and end, and unknown ones are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testkit/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class Child {
 public:
  /// Starts `program` (the built executable when empty) with `args`, the home
  /// folder and settings file given, and `extra_env` besides the usual entries.
  Child(const std::vector<std::string>& args, const fs::path& home, const fs::path& settings,
        fs::path program = {}, const std::vector<std::string>& extra_env = {}) {
    if (program.empty()) program = built();
    const std::string bin_text = program.string();
    const char* bin = bin_text.c_str();
    std::vector<std::string> env_text = {"HOME=" + home.string(),
                                         "WORKHAND_SETTINGS=" + settings.string(),
                                         "PATH=/usr/bin:/bin", "LANG=C",
                                         // Web mode on a free port: no display here.
                                         "WORKHAND_WEB=127.0.0.1:0"};
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text = {bin};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    const int err = posix_spawn(&pid_, bin, &actions, &attr, argv.data(), env.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) throw std::runtime_error("spawn failed");
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  /// The exit status, or -1 when it did not end normally.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int sig) { ::kill(pid_, sig); }
  /// True while the process has not ended.
  bool running() {
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }

  /// The executable the build made.
  static fs::path built() {
    const char* bin = std::getenv("FERRULE_BIN");
    if (bin == nullptr) throw std::runtime_error("FERRULE_BIN is not set");
    return bin;
  }

 private:
  pid_t pid_ = -1;
};

// Waits for a file the child writes; the generous limit only guards against a hang.
bool appears(const fs::path& file) {
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Executable, DesktopRoleStartsWritesSettingsAndExitsCleanlyOnTermination) {
  const std::vector<std::vector<std::string>> desktop_args = {{}, {"x", "--guard"}, {"x"}};
  for (const auto& args : desktop_args) {
    const std::string label = args.empty() ? "<none>" : args[0];
    for (int sig : {SIGTERM, SIGINT}) {
      testkit::TempDir dir;
      fs::create_directories(dir / "home");
      const fs::path settings = dir / "conf" / "settings.json";
      Child child(args, dir / "home", settings);
      ASSERT_TRUE(appears(settings)) << label;
      EXPECT_TRUE(fs::is_directory(dir / "home" / ".ferrule" / "任务")) << label;
      EXPECT_NE(testkit::read(settings).find(".ferrule"), std::string::npos) << label;
      child.signal(sig);
      EXPECT_EQ(child.wait(), 0) << label;
    }
  }
}

TEST(Executable, HookAndCredentialRolesTouchNoSettingsOrWorkspace) {
  const std::vector<std::vector<std::string>> role_args = {
      {"--git-cred"}, {"--git-cred", "1", "get"}, {"--guard"}, {"--guard", "anything"}};
  for (const auto& args : role_args) {
    testkit::TempDir dir;
    fs::create_directories(dir / "home");
    const fs::path settings = dir / "conf" / "settings.json";
    Child child(args, dir / "home", settings);
    EXPECT_NE(child.wait(), -1) << args[0];
    EXPECT_FALSE(fs::exists(settings)) << args[0];
    EXPECT_FALSE(fs::exists(dir / "conf")) << args[0];
    EXPECT_FALSE(fs::exists(dir / "home" / ".ferrule")) << args[0];
  }
}

struct Printed {
  int status;
  std::string out, err;
};

// Runs the built executable with one argument, its output captured in files.
Printed run_with(const testkit::TempDir& dir, const std::string& arg) {
  const fs::path out = dir / "out", err = dir / "err";
  const std::string command = "HOME='" + (dir / "home").string() + "' WORKHAND_SETTINGS='" +
                              (dir / "conf/settings.json").string() + "' '" +
                              Child::built().string() + "' '" + arg + "' >'" + out.string() +
                              "' 2>'" + err.string() + "' </dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testkit::read(out), testkit::read(err)};
}

TEST(Executable, OptionsPrintAndEndWithoutStartingAndUnknownOnesAreRefused) {
  struct Case {
    std::string arg;
    int status;
    std::string out_has, err_has;
  };
  const std::vector<Case> cases = {
      {"--version", 0, std::string("ferrule ") + FERRULE_VERSION_TEXT + "\n", ""},
      {"--help", 0, "Usage: ferrule", ""},
      {"-h", 0, "--version", ""},
      // Near-misses of the role flags are options ferrule does not know.
      {"--GUARD", 2, "", "unknown option '--GUARD'"},
      {"--guard=1", 2, "", "unknown option '--guard=1'"},
      {"--git-cred-x", 2, "", "unknown option '--git-cred-x'"},
      {"--verbose", 2, "", "ferrule --help"},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    fs::create_directories(dir / "home");
    const Printed p = run_with(dir, c.arg);
    EXPECT_EQ(p.status, c.status) << c.arg;
    EXPECT_NE(p.out.find(c.out_has), std::string::npos) << c.arg << ": " << p.out;
    EXPECT_NE(p.err.find(c.err_has), std::string::npos) << c.arg << ": " << p.err;
    if (c.status == 2) {
      EXPECT_TRUE(p.out.empty()) << c.arg;
    }
    EXPECT_FALSE(fs::exists(dir / "conf")) << c.arg << " touched the settings";
    EXPECT_FALSE(fs::exists(dir / "home/.ferrule")) << c.arg << " touched the workspace";
  }
}

}  // namespace

namespace {

TEST(Executable, RunCutOffByTerminationIsRecordedAsStopped) {
  testkit::TempDir dir;
  const fs::path home = dir / "home";
  const fs::path started = dir / "started";
  // A stand-in agent found in ~/.local/bin that signals its start, then works on.
  testkit::write(home / ".local/bin/claude",
                 "#!/bin/sh\ncat >/dev/null\n: > '" + started.string() + "'\nsleep 600\n");
  ::chmod((home / ".local/bin/claude").c_str(), 0755);
  testkit::write(home / ".ferrule/任务/a.md", "---\n定时: 每 1 分钟\n模式: 全自动\n---\nwork\n");

  Child child({}, home, dir / "settings.json");
  ASSERT_TRUE(appears(started));
  child.signal(SIGTERM);
  EXPECT_EQ(child.wait(), 0);
  const std::string history = testkit::read(home / ".ferrule/.workhand/runs.jsonl");
  EXPECT_NE(history.find(R"("status":"stopped")"), std::string::npos) << history;
  EXPECT_NE(history.find("Interrupted because ferrule quit."), std::string::npos) << history;
}

}  // namespace

namespace {

// A task due at once, for a ferrule started in `home`.
void write_due_task(const fs::path& home) {
  testkit::write(home / ".ferrule/任务/a.md", "---\n定时: 每 1 分钟\n模式: 全自动\n---\nwork\n");
}

// A stand-in agent in ~/.local/bin that notes its start and reports success.
void write_stand_in(const fs::path& home, const fs::path& started) {
  testkit::write(home / ".local/bin/claude",
                 "#!/bin/sh\ncat >/dev/null\n: > '" + started.string() +
                     "'\necho '{\"type\":\"result\",\"result\":\"ok\",\"is_error\":false}'\n");
  ::chmod((home / ".local/bin/claude").c_str(), 0755);
}

TEST(Executable, RunsFailInsteadOfGoingUnguardedOnceTheProgramFileIsGone) {
  // An upgrade removes the running program's file: the guard hook named in the
  // agent's settings could no longer run, and a hook that cannot run blocks nothing.
  testkit::TempDir dir;
  const fs::path home = dir / "home", started = dir / "started";
  write_stand_in(home, started);
  const fs::path program = dir / "installed" / "ferrule";
  fs::create_directories(program.parent_path());
  fs::copy_file(Child::built(), program);
  // Web mode's server module is loaded from beside the program.
  for (const auto& module : fs::directory_iterator(Child::built().parent_path())) {
    if (module.path().extension() == ".so") {
      fs::copy_file(module.path(), program.parent_path() / module.path().filename());
    }
  }
  const fs::path settings = dir / "settings.json";
  Child child({}, home, settings, program);
  ASSERT_TRUE(appears(settings));
  fs::remove(program);
  write_due_task(home);
  const fs::path history = home / ".ferrule/.workhand/runs.jsonl";
  ASSERT_TRUE(appears(history));
  const std::string line = testkit::read(history);
  EXPECT_NE(line.find(R"("status":"failed")"), std::string::npos) << line;
  EXPECT_NE(line.find("ferrule's program file is gone (" + program.string() + ")"),
            std::string::npos)
      << line;
  EXPECT_FALSE(fs::exists(started)) << "the agent ran without its guard";
  child.signal(SIGTERM);
  EXPECT_EQ(child.wait(), 0);
}

TEST(Executable, ForgedAgentRecordNeverEndsFerruleItself) {
  // ferrule started from an agent's shell carries that agent's mark; a record
  // in the workspace names the mark with an application that is gone.
  testkit::TempDir dir;
  const fs::path home = dir / "home";
  const std::string mark = "FERRULE_AGENT_MARK=0123456789abcdef";
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  std::string boot = testkit::read("/proc/sys/kernel/random/boot_id");
  while (!boot.empty() && boot.back() == '\n') boot.pop_back();
  const fs::path record = home / ".ferrule/.workhand/agents" / (std::to_string(dead) + ".json");
  testkit::write(record, R"({"pid":)" + std::to_string(dead) + R"(,"start":1,"mark":")" + mark +
                             R"(","owner_pid":)" + std::to_string(dead) +
                             R"(,"owner_start":1,"boot":")" + boot + R"("})");
  const fs::path settings = dir / "settings.json";
  Child child({}, home, settings, {}, {mark});
  ASSERT_TRUE(appears(settings));
  for (int i = 0; i < 500 && fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(record)) << "the record was not looked at";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(child.running()) << "ferrule ended itself";
  child.signal(SIGTERM);
  EXPECT_EQ(child.wait(), 0);
}

}  // namespace
