#include "proc/process_group.hpp"

#include <signal.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "platform/process.hpp"

namespace run {

namespace {

constexpr std::chrono::milliseconds KILL_SETTLE{1000};

// Group ids 0 and 1 would name the caller's own group or every process.
bool real_group(pid_t pgid) { return pgid > 1; }

void signal_all(pid_t pgid, std::string_view mark, int sig) {
  if (real_group(pgid)) kill(-pgid, sig);
  for (const auto& p : platform::processes_with_env(mark)) {
    // Never this process or its parent, whatever their environment holds.
    if (p.pid > 1 && p.pid != getpid() && p.pid != getppid()) kill(p.pid, sig);
  }
}

// Waits until nothing of the agent is left or `time` has passed.
void wait_gone(pid_t pgid, std::string_view mark, std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until && group_alive(pgid, mark)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool group_alive(pid_t pgid, std::string_view mark) {
  return (real_group(pgid) && !platform::group_members(static_cast<int>(pgid)).empty()) ||
         !platform::processes_with_env(mark).empty();
}

double group_cpu_seconds(pid_t pgid, std::string_view mark) {
  std::set<int> seen;
  uint64_t ticks = 0;
  auto add = [&](const platform::ProcessInfo& p) {
    if (seen.insert(p.pid).second) ticks += p.cpu_ticks;
  };
  if (real_group(pgid))
    for (const auto& p : platform::group_members(static_cast<int>(pgid))) add(p);
  for (const auto& p : platform::processes_with_env(mark)) add(p);
  return static_cast<double>(ticks) / static_cast<double>(platform::cpu_ticks_per_second());
}

void end_group(pid_t pgid, std::string_view mark, std::chrono::milliseconds grace) {
  signal_all(pgid, mark, SIGTERM);
  wait_gone(pgid, mark, grace);
  // SIGKILL takes effect at once, but the processes are gone only a moment later;
  // one forked just before it may have escaped this round.
  const auto until = std::chrono::steady_clock::now() + KILL_SETTLE;
  do {
    signal_all(pgid, mark, SIGKILL);
    wait_gone(pgid, mark, std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until && group_alive(pgid, mark));
}

}  // namespace run
