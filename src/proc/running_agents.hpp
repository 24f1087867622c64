#pragma once
// The agents this process supervises at this moment (a run's and any
// discussion's), so that the application's exit can end all of them, also
// the processes that left their groups.
#include <sys/types.h>

#include <string>

namespace run {

/// Adds a started agent: its group's id and its mark (may be empty).
void register_agent(pid_t pgid, const std::string& mark);

/// Removes the agent; call before its leader is reaped.
void unregister_agent(pid_t pgid);

/// Sends SIGKILL to every registered agent's group and marked processes
/// without waiting. For the exit path; safe to call from any thread.
void kill_running_agents();

}  // namespace run
