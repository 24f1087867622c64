// The built ferrule in the real WebKitGTK window under Xvfb: the page boots
// inside WebKit and calls the back end, the window carries the application id,
// and SIGTERM ends ferrule like Quit, ending a running agent's whole process group.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "desktop/session.hpp"
#include "platform/process.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_test::Process;

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<desktop_test::VirtualDisplay>(dir / "xvfb.log");
    ASSERT_TRUE(display_->ready()) << testkit::read(dir / "xvfb.log");
    fs::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
  }

  // Starts ferrule on the display with its own home, settings and workspace.
  std::unique_ptr<Process> start(const std::string& settings_json) {
    testkit::write(settings(), settings_json);
    return std::make_unique<Process>(
        std::vector<std::string>{FERRULE_EXE},
        std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + home().string(),
                                 "WORKHAND_SETTINGS=" + settings().string(),
                                 "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                 "DISPLAY=" + display_->name(),
                                 // No session bus: a failed run's notification cannot be shown,
                                 // which must not matter.
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string(),
                                 "NO_AT_BRIDGE=1", "LANG=C.UTF-8"},
        log());
  }

  fs::path home() const { return dir / "home"; }
  fs::path workspace() const { return home() / "ws"; }
  fs::path settings() const { return dir / "conf" / "settings.json"; }
  fs::path log() const { return dir / "ferrule.log"; }
  std::string settings_json(bool paused) const {
    return R"({"root":")" + workspace().string() + R"(","paused":)" + (paused ? "true" : "false") +
           R"(,"accept":false,"lang":""})";
  }

  testkit::TempDir dir;
  std::unique_ptr<desktop_test::VirtualDisplay> display_;
};

bool starts_with_id(const fs::path& file) {
  return testkit::read(file).rfind("---\nID: t-", 0) == 0;
}

TEST_F(Window, PageBootsInWebKitAndListsTheTasksThroughTheBackEnd) {
  // Automatic runs paused: nothing but the page's own task listing gives the
  // header-less task its "ID".
  const fs::path task = workspace() / "任务" / "日报.md";
  testkit::write(task, "整理今天的 issue\n");
  auto ferrule = start(settings_json(true));
  EXPECT_TRUE(desktop_test::eventually([&] { return starts_with_id(task); }, 90s))
      << testkit::read(task) << "\n"
      << testkit::read(log());
  // Let the first refresh draw (slow on a busy machine), then keep a picture
  // of the window.
  std::this_thread::sleep_for(6s);
  const fs::path png = fs::path(SCREENSHOT_DIR) / "desktop_window.png";
  EXPECT_TRUE(desktop_test::screenshot(display_->name(), png))
      << testkit::read(png.string() + ".log");
  // The window carries the application id as its class, so that a desktop
  // matches it to the desktop entry (and icon) of the same name.
  const fs::path props = dir / "xprop.txt";
  Process xprop({"xprop", "-display", display_->name(), "-name", "ferrule", "WM_CLASS"},
                {"PATH=/usr/bin:/bin"}, props);
  EXPECT_EQ(xprop.wait(30s), 0) << testkit::read(props);
  EXPECT_NE(testkit::read(props).find("\"" FERRULE_BUNDLE_ID "\""), std::string::npos)
      << testkit::read(props);
  ferrule->signal(SIGTERM);
  EXPECT_EQ(ferrule->wait(30s), 0) << testkit::read(log());
  EXPECT_EQ(testkit::read(log()).find("启动失败"), std::string::npos) << testkit::read(log());
}

TEST_F(Window, TerminationEndsTheRunningAgentsProcessGroup) {
  // A stand-in agent found in ~/.local/bin: records its process id (its group's
  // id, since the agent leads a group of its own), then works on with a child.
  const fs::path pid_file = dir / "agent.pid";
  const fs::path agent = home() / ".local/bin/claude";
  testkit::write(agent, "#!/bin/sh\ncat >/dev/null\necho $$ > '" + pid_file.string() +
                            ".tmp'\nmv '" + pid_file.string() + ".tmp' '" + pid_file.string() +
                            "'\nsleep 600 &\nwait\n");
  ::chmod(agent.c_str(), 0755);
  testkit::write(workspace() / "任务" / "a.md", "---\n定时: 每 1 分钟\n模式: 全自动\n---\nwork\n");
  auto ferrule = start(settings_json(false));
  ASSERT_TRUE(desktop_test::eventually([&] { return fs::exists(pid_file); }, 90s))
      << testkit::read(log());
  const int group = std::stoi(testkit::read(pid_file));
  ASSERT_FALSE(platform::group_members(group).empty());

  ferrule->signal(SIGTERM);
  EXPECT_EQ(ferrule->wait(30s), 0) << testkit::read(log());
  // Orphaned members may linger briefly until they are reaped; none may live on.
  EXPECT_TRUE(
      desktop_test::eventually([&] { return platform::group_members(group).empty(); }, 10s));
  const std::string history = testkit::read(workspace() / ".workhand/runs.jsonl");
  EXPECT_NE(history.find(R"("status":"stopped")"), std::string::npos) << history;
}

}  // namespace
