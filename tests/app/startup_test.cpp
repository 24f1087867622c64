/*
 * Runs app::start against a temporary home and settings file, then checks the state, folders and
 * files it leaves. The fixture redirects the environment before the test body runs, and a test
 * that needs certain settings or history writes those files before calling start, which reads
 * them. The refusal test does its work in a forked child, because giving up root and clearing the
 * environment would spoil the test process for later tests.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include "app/settings.hpp"
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "acct/store.hpp"

#include "app/flags.hpp"
#include "history/history.hpp"
#include "i18n/i18n.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The summary is left empty, so a summary found on the run after a start must have come from the
// start itself.
run::Run make_run(uint64_t id, std::string task_id, std::string status) {
  run::Run r;
  r.id = id;
  r.task_id = std::move(task_id);
  r.task = "x";
  r.start = "2026-01-02T09:00:00+08:00";
  r.status = std::move(status);
  r.summary = "";
  return r;
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    env_.set("HOME", (dir_ / "home").string());
    env_.set("XDG_DATA_HOME", std::nullopt);
    env_.set("WORKHAND_SETTINGS", settings_file().string());
    fs::create_directories(dir_ / "home");
  }
  ~StartupTest() override {
    // A start can change the language and run::ACCEPT, which belong to the whole process, so both
    // are put back for the next test.
    i18n::set("zh");
    run::ACCEPT = false;
  }
  fs::path settings_file() const { return dir_ / "conf" / "settings.json"; }

  // Members are destroyed in reverse order, so env_ goes before the folder its variables point
  // into.
  testkit::TempDir dir_;
  apptest::ScopedEnv env_;
};

TEST_F(StartupTest, FirstStartCreatesTheDefaultWorkspaceAndWritesSettings) {
  const app::App state = app::start().value();
  const fs::path root = dir_ / "home" / ".ferrule";
  EXPECT_EQ(state.root(), root);
  EXPECT_TRUE(fs::is_directory(root / "任务"));
  EXPECT_TRUE(fs::is_directory(root / ".workhand" / "logs"));
  // Default settings with just the root filled in: the expected file is built from these instead
  // of being spelled out.
  app::Settings written;
  written.root = root.string();
  EXPECT_EQ(testkit::read(settings_file()), app::settings_text(written));
  EXPECT_FALSE(state.lock()->current.has_value());
  EXPECT_TRUE(state.lock()->queue.empty());
  EXPECT_FALSE(state.lock()->pid.has_value());
}

TEST_F(StartupTest, SettingsDecideRootPauseAcceptAndLanguage) {
  const fs::path root = dir_ / "my ws";
  // The root contains a space and the file an unknown key x; neither may stop the other settings
  // from applying.
  testkit::write(settings_file(), R"({"root":")" + root.string() +
                                      R"(","paused":true,"accept":true,"lang":"en","x":1})");
  const app::App state = app::start().value();
  EXPECT_EQ(state.root(), root);
  EXPECT_TRUE(state.lock()->paused);
  EXPECT_TRUE(run::ACCEPT.load());
  EXPECT_EQ(i18n::lang(), "en");
  EXPECT_TRUE(fs::is_directory(root / "项目"));
  EXPECT_EQ(app::parse_settings(testkit::read(settings_file())).lang, "en");
}

TEST_F(StartupTest, RunningRunsAreRepairedInMemoryOnlyInTheChosenLanguage) {
  const fs::path root = dir_ / "ws";
  testkit::write(settings_file(), R"({"root":")" + root.string() + R"(","lang":"en"})");
  // Run 2 still says running, as after an exit in the middle of a run. The start must turn it into
  // stopped and leave run 1 as it is.
  const std::string history = run::history_line(make_run(1, "t-1", "ok")) +
                              run::history_line(make_run(2, "t-1", "running"));
  testkit::write(run::history_path(root), history);
  const app::App state = app::start().value();
  const auto runs = state.lock()->runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].status, "ok");
  EXPECT_EQ(runs[1].status, "stopped");
  EXPECT_EQ(runs[1].summary, i18n::tr("ferrule 退出时中断了这次运行，下次定时会重新处理"));
  // Guards the line before: if no English text existed and tr gave back its key, that comparison
  // alone would still pass.
  EXPECT_NE(runs[1].summary, "ferrule 退出时中断了这次运行，下次定时会重新处理");
  // The page in another language translates it again from its source.
  EXPECT_EQ(runs[1].summary_source, (run::Source{"ferrule 退出时中断了这次运行，下次定时会重新处理", {}}));
  EXPECT_EQ(testkit::read(run::history_path(root)), history) << "the file still says running";
  EXPECT_FALSE(fs::exists(run::history_backup_path(root)));
}

TEST_F(StartupTest, UnusableWorkspaceAndBrokenSettingsStillStart) {
  testkit::write(dir_ / "blocker", "a file where the workspace should be");
  // The null lang makes the whole text invalid, so its root is dropped as well. The second file
  // names the same root without that null, and there the root is kept although a plain file stands
  // in its place.
  testkit::write(settings_file(),
                 R"({"root":")" + (dir_ / "blocker").string() + R"(","lang":null})");
  const app::App state = app::start().value();
  EXPECT_EQ(state.root(), dir_ / "home" / ".ferrule") << "invalid settings mean defaults";

  testkit::write(settings_file(), R"({"root":")" + (dir_ / "blocker").string() + R"("})");
  const app::App blocked = app::start().value();
  EXPECT_EQ(blocked.root(), dir_ / "blocker");
  EXPECT_TRUE(blocked.lock()->runs.empty());
}

// A user without HOME, XDG_DATA_HOME or a home in the password database has no
// private folder: a shared temporary one could have been made first by someone
// else, who would then read and rewrite the settings and accounts.
TEST(Startup, WithoutAPrivateFolderStartIsRefusedAndNothingShared) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user the system does not know";
  // Searches upward from 54321 for an id without a password entry, so that looking up a home
  // folder there finds nothing either.
  uid_t stranger = 54321;
  while (::getpwuid(stranger) != nullptr) ++stranger;
  testkit::TempDir dir;
  // Both folders are open to everyone, so their staying unused shows a refusal and not a lack of
  // permission.
  for (const char* sub : {"tmp", "cwd"}) {
    fs::create_directories(dir / sub);
    ::chmod((dir / sub).c_str(), 0777);
  }
  ::chmod(dir.path().c_str(), 0755);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "WORKHAND_SETTINGS"}) ::unsetenv(name);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    i18n::set("en");
    // Exit code 2 marks a failed setup, 1 a wrong result. The child leaves by _exit, which skips
    // the exit handlers and buffered output it inherited from the test process.
    if (::chdir((dir / "cwd").c_str()) != 0 || ::setuid(stranger) != 0) ::_exit(2);
    const auto started = app::start();
    const bool refused =
        !started && started.error() ==
                        "No private folder for the settings and accounts: set HOME "
                        "or XDG_DATA_HOME.";
    acct::Account account;
    account.name = "a";
    account.kind = "custom";
    const bool nowhere = app::settings_path().empty() && acct::file().empty() &&
                         !acct::save(account, std::nullopt).ok();
    ::_exit(refused && nowhere ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "start was not refused cleanly";
  EXPECT_FALSE(fs::exists(dir / "tmp/workhand")) << "settings or accounts in a shared folder";
  EXPECT_TRUE(fs::is_empty(dir / "cwd")) << "nothing made where ferrule started";
}

TEST(ResolveRoot, SettingsThenHomeThenRelative) {
  app::Settings s;
  EXPECT_EQ(app::resolve_root(s, fs::path("/h")), fs::path("/h/.ferrule"));
  // With neither a root nor a home the result is relative, so it depends on the working folder.
  EXPECT_EQ(app::resolve_root(s, std::nullopt), fs::path(".ferrule"));
  s.root = "/w";
  EXPECT_EQ(app::resolve_root(s, fs::path("/h")), fs::path("/w"));
}

}  // namespace
