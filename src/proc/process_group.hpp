#pragma once
// Ending everything an agent started: its process group, and the processes
// that carry its mark in their environment even after leaving the group (the
// agent's shell tool starts each command in a session of its own).
#include <sys/types.h>

#include <chrono>
#include <string_view>

namespace run {

/// How long the processes have between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds TERM_GRACE{3000};

/// True while a member of the group, or a process started with the
/// environment entry `mark` (when not empty), has not ended. Ended but
/// unreaped processes do not count.
bool group_alive(pid_t pgid, std::string_view mark = {});

/// Processor time in seconds used so far by the live members of the group and
/// the processes carrying `mark`, each counted once, with their reaped children.
double group_cpu_seconds(pid_t pgid, std::string_view mark = {});

/// Sends SIGTERM to the group (unless `pgid` is 0 or 1, which name no agent's
/// group) and to every process carrying `mark`, waits
/// until none is left or `grace` has passed, then sends SIGKILL to the group
/// and to the marked processes still there. Failed sends are ignored (they may
/// be gone already). The caller must not have reaped the group's leader: its
/// unreaped exit keeps the group's id from being reused meanwhile.
void end_group(pid_t pgid, std::string_view mark = {},
               std::chrono::milliseconds grace = TERM_GRACE);

}  // namespace run
