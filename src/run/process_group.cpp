#include "run/process_group.hpp"

#include <signal.h>

#include <thread>

#include "platform/process.hpp"

namespace run {

bool group_alive(pid_t pgid) { return !platform::group_members(static_cast<int>(pgid)).empty(); }

void end_group(pid_t pgid, std::chrono::milliseconds grace) {
  if (pgid <= 1) return;  // never the caller's own group or every process
  kill(-pgid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < until && group_alive(pgid)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(-pgid, SIGKILL);
}

}  // namespace run
