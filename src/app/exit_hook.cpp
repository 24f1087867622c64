#include "app/exit_hook.hpp"

#include <signal.h>
#include <sys/types.h>

#include <thread>

#include "app/flags.hpp"
#include "proc/running_agents.hpp"

namespace app {

void on_exit_requested() { run::QUITTING.exchange(true); }

void on_exit(const App& app) {
  run::QUITTING.exchange(true);
  const std::optional<uint32_t> pid = app.lock()->pid;
  // The agent leads its own process group. Ids 0 and 1 would name our own group
  // or every process, never an agent.
  if (pid && *pid > 1) ::kill(-static_cast<pid_t>(*pid), SIGKILL);
  // Also any discussion's agent, and the processes that left an agent's group.
  // This scans the process table: never under the state lock.
  run::kill_running_agents();
}

bool wait_for_run_to_end(const App& app, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    {
      Locked in = app.lock();
      if (!in->current && !in->working) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void shutdown(const App& app) {
  on_exit_requested();
  on_exit(app);
  (void)wait_for_run_to_end(app, EXIT_RECORD_LIMIT);
}

}  // namespace app
