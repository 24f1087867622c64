/*
 * Ends processes found by group id or by an environment mark, first with SIGTERM, then with
 * SIGKILL.
 */
#include "run/process_group.hpp"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/process.hpp"

namespace run {

namespace {

// Group ids 0 and 1 would name the caller's own group or every process.
bool real_group(pid_t pgid) { return pgid > 1; }

void signal_all(pid_t pgid, std::string_view mark, int sig) {
  if (real_group(pgid)) kill(-pgid, sig);
  for (const auto& p : platform::processes_with_env(mark)) {
    // The mark also finds processes that left the group; this process is skipped in case it
    // carries the mark too.
    if (p.pid != getpid()) kill(p.pid, sig);
  }
}

}  // namespace

bool group_alive(pid_t pgid, std::string_view mark) {
  return (real_group(pgid) && !platform::group_members(static_cast<int>(pgid)).empty()) ||
         !platform::processes_with_env(mark).empty();
}

void end_group(pid_t pgid, std::string_view mark, std::chrono::milliseconds grace) {
  signal_all(pgid, mark, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < until && group_alive(pgid, mark)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Sent even after an early end of the wait; the fresh scan includes marked processes started
  // since SIGTERM.
  signal_all(pgid, mark, SIGKILL);
}

}  // namespace run
