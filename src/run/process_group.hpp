#pragma once
// Ending an agent's whole process group.
#include <sys/types.h>

#include <chrono>

namespace run {

/// How long a group has between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds TERM_GRACE{3000};

/// True while some member of the group has not ended (ended but unreaped
/// members do not count).
bool group_alive(pid_t pgid);

/// Sends SIGTERM to the group, waits until no member is left or `grace` has
/// passed, then sends SIGKILL to the group. Failed sends are ignored (the group
/// may be gone already). The caller must not have reaped the group's leader:
/// its unreaped exit keeps the group's id from being reused meanwhile.
void end_group(pid_t pgid, std::chrono::milliseconds grace = TERM_GRACE);

}  // namespace run
