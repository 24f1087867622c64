#pragma once
// Facts about other processes that only the operating system knows: identity
// (start time within one boot), process-group membership, environment.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessInfo {
  int pid = 0;
  int pgid = 0;
  uint64_t start = 0;   ///< start time in clock ticks since boot; with `pid`, the identity
  bool zombie = false;  ///< ended, waiting to be reaped
  /// Processor time used in clock ticks: its own and that of its reaped children.
  uint64_t cpu_ticks = 0;
};

/// Clock ticks per second of `ProcessInfo::cpu_ticks`.
long cpu_ticks_per_second();

/// The process's facts; none when it does not exist or cannot be read.
std::optional<ProcessInfo> process_info(int pid);

/// Every process in the group `pgid` that has not ended (zombies left out).
std::vector<ProcessInfo> group_members(int pgid);

/// Every process that has not ended and whose starting environment holds
/// exactly `entry` ("NAME=value"). Processes whose environment cannot be read
/// (other users') are left out.
std::vector<ProcessInfo> processes_with_env(std::string_view entry);

/// Identifies the current boot; start times compare only within one boot.
/// Empty when the system cannot tell.
std::string boot_id();

/// True when the environment the process was started with holds exactly the
/// entry `entry` ("NAME=value"); false when it cannot be read.
bool started_with_env(int pid, std::string_view entry);

}  // namespace platform
