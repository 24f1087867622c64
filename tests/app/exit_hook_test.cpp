/*
 * Quits with and without a recorded agent. on_exit works from the pid held in the app state, so
 * each test sets that pid first and then reads the process-wide QUITTING flag, which is put back
 * to false at the end because later tests share it.
 */
#include "app/exit_hook.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "app/flags.hpp"

extern char** environ;

namespace {

TEST(ExitHook, KillsTheAgentsWholeProcessGroupAndMarksQuitting) {
  // A stand-in agent: a shell leading its own group, with a child of its own.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the shell's own pid its group id, so the pid stored in the state also names the
  // whole group.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t leader = 0;
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>("sleep 600 & wait"), nullptr};
  ASSERT_EQ(posix_spawnp(&leader, "sh", nullptr, &attr, argv, environ), 0);
  posix_spawnattr_destroy(&attr);

  app::App state{app::Inner{}};
  state.lock()->pid = static_cast<uint32_t>(leader);
  run::QUITTING = false;
  app::on_exit(state);
  EXPECT_TRUE(run::QUITTING.load());
  int status = 0;
  ASSERT_EQ(::waitpid(leader, &status, 0), leader);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  run::QUITTING = false;
}

TEST(ExitHook, WithoutAnAgentOnlyMarksQuitting) {
  // An absent pid and a stored 0 must both count as no agent.
  for (std::optional<uint32_t> pid : {std::optional<uint32_t>(), std::optional<uint32_t>(0u)}) {
    app::App state{app::Inner{}};
    state.lock()->pid = pid;
    run::QUITTING = false;
    app::on_exit_requested();
    EXPECT_TRUE(run::QUITTING.load());
    app::on_exit(state);  // must not signal this process's own group
    EXPECT_TRUE(run::QUITTING.load());
  }
  run::QUITTING = false;
}

}  // namespace
