/*
 * Keeps a mutex-guarded map of agent groups, which the exit path walks to kill each group and then
 * the processes found by its mark.
 */
#include "proc/running_agents.hpp"

#include <signal.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/process.hpp"

namespace run {

namespace {

std::mutex& agents_mutex() {
  static std::mutex m;
  return m;
}

// Group id -> mark. Kept alive past static destruction: the exit path may run late.
std::map<pid_t, std::string>& agents() {
  static auto* registry = new std::map<pid_t, std::string>();
  return *registry;
}

}  // namespace

void register_agent(pid_t pgid, const std::string& mark) {
  std::lock_guard lock(agents_mutex());
  agents()[pgid] = mark;
}

void unregister_agent(pid_t pgid) {
  std::lock_guard lock(agents_mutex());
  agents().erase(pgid);
}

void kill_running_agents() {
  // Held for the whole sweep: unregister_agent has to wait, so a leader reaped only after
  // unregistering still reserves its group id while signals go out.
  std::lock_guard lock(agents_mutex());
  for (const auto& [pgid, mark] : agents()) {
    if (pgid > 1) kill(-pgid, SIGKILL);
    for (const auto& p : platform::processes_with_env(mark)) {
      if (p.pid > 1 && p.pid != getpid() && p.pid != getppid()) kill(p.pid, SIGKILL);
    }
  }
}

}  // namespace run
