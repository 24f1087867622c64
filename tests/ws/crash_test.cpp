// A process killed at any step of a change leaves the workspace whole: one file
// per identifier, one place per sheet. Each case runs the change in a child that
// kills itself after its n-th completed file step, for n = 1, 2, ... until the
// change completes, and checks the disk after every kill.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "testkit/temp_dir.hpp"
#include "util/files.hpp"
#include "util/step_hook.hpp"
#include "ws/decide.hpp"
#include "ws/front_matter.hpp"
#include "ws/layout.hpp"
#include "ws/project.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;

int steps_left = 0;

void kill_at_step(const char*) {
  if (--steps_left == 0) ::kill(::getpid(), SIGKILL);
}

// Runs `change` in a child killed after its `step`-th file step. True when the
// kill came, false when the change completed first.
bool killed_at(int step, const std::function<void()>& change) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    steps_left = step;
    util::set_step_hook(kill_at_step);
    change();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The files of `folder` whose header "ID" is `id`.
int files_with_id(const fs::path& folder, const std::string& id) {
  int n = 0;
  for (const fs::path& file : ws::md_files(folder)) {
    const auto text = util::read_file(file);
    if (!text) continue;
    const ws::Front front = ws::split_front(*text);
    const std::string* value = ws::header_value(front.header, "ID");
    if (value && *value == id) ++n;
  }
  return n;
}

struct Case {
  const char* what;
  std::function<void(const fs::path& root)> before;  // in the test process
  std::function<void(const fs::path& root)> change;  // in the child
  std::function<void(const fs::path& root)> check;   // after each kill
};

const std::string TASK_ID = "t-0000000a";
const std::string PROJECT_ID = "p-0000000b";

const Case CASES[] = {
    {"renaming a task",
     [](const fs::path& root) {
       testkit::write(root / "任务/old.md", "---\nID: " + TASK_ID + "\n定时: 每 5 分钟\n---\nx\n");
     },
     [](const fs::path& root) {
       ws::Task task = *ws::find_task(root, TASK_ID);
       task.name = "new";
       task.body = "changed\n";
       (void)ws::save_task(root, task);
     },
     [](const fs::path& root) {
       EXPECT_EQ(files_with_id(root / "任务", TASK_ID), 1) << "one file per identifier";
       const auto tasks = ws::load_tasks(root);
       ASSERT_EQ(tasks.size(), 1u) << "after a restart the task is listed once";
       EXPECT_EQ(tasks[0].id, TASK_ID);
     }},
    {"renaming a project",
     [](const fs::path& root) {
       testkit::write(root / "项目/old.md", "---\nID: " + PROJECT_ID + "\n---\nx\n");
     },
     [](const fs::path& root) { (void)ws::save_project(root, PROJECT_ID, "new", "changed\n"); },
     [](const fs::path& root) {
       EXPECT_EQ(files_with_id(root / "项目", PROJECT_ID), 1) << "one file per identifier";
       const auto projects = ws::load_projects(root);
       ASSERT_EQ(projects.size(), 1u);
       EXPECT_EQ(projects[0].id, PROJECT_ID);
     }},
    {"deciding a sheet",
     [](const fs::path& root) {
       testkit::write(root / "确认/待确认/a.md", "---\n任务: " + TASK_ID + "\n---\n要做吗\n");
       fs::create_directories(root / "确认/已确认");
     },
     [](const fs::path& root) { (void)ws::decide(root, "confirm", "a.md", "同意做", ""); },
     [](const fs::path& root) {
       const size_t places =
           ws::md_files(root / "确认/待确认").size() + ws::md_files(root / "确认/已确认").size();
       EXPECT_EQ(places, 1u) << "the sheet is pending or decided, never both";
       for (const auto& filed : ws::md_files(root / "确认/已确认"))
         EXPECT_NE(testkit::read(filed).find("结果: 同意做"), std::string::npos)
             << "a filed sheet carries its decision";
     }},
};

TEST(Crash, AKillAtAnyStepLeavesOneFilePerItem) {
  for (const Case& c : CASES) {
    int kills = 0;
    for (int step = 1;; ++step) {
      testkit::TempDir dir;
      fs::create_directories(dir / "任务");
      fs::create_directories(dir / "项目");
      c.before(dir.path());
      const bool killed = killed_at(step, [&] { c.change(dir.path()); });
      SCOPED_TRACE(std::string(c.what) +
                   (killed ? ", killed after step " : ", completed, steps: ") +
                   std::to_string(killed ? step : step - 1));
      c.check(dir.path());
      if (!killed) break;
      ++kills;
    }
    EXPECT_GT(kills, 0) << c.what << ": the change has file steps to be killed at";
  }
}

}  // namespace
