#pragma once
// A record of every agent process group this application has running, kept in
// the workspace, so that a group left behind when the application died is
// ended at the next start instead of running on unsupervised.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace run {

/// The environment entry given to every agent process, "FERRULE_AGENT_MARK=…"
/// with a fresh random value. Processes of the group inherit it, which tells
/// them apart from unrelated processes once the group's leader is gone.
std::string new_agent_mark();

/// What identifies a running agent group and the application process that
/// supervises it. Start times are the system's (clock ticks since boot).
struct AgentRecord {
  int pid = 0;  ///< the group's leader; also the group's id
  uint64_t start = 0;
  std::string mark;  ///< the environment entry of `new_agent_mark`
  int owner_pid = 0;
  uint64_t owner_start = 0;
  std::string boot;  ///< the boot the start times belong to
};

/// The record of the agent `pid`, supervised by this process.
AgentRecord describe_agent(pid_t pid, const std::string& mark);

/// Writes the record to ".workhand/agents/<pid>.json". Best effort: a failure
/// is ignored.
void record_agent(const std::filesystem::path& root, const AgentRecord& record);

/// Removes the record of `pid`; call once its group has been dealt with.
void forget_agent(const std::filesystem::path& root, pid_t pid);

/// Ends the groups recorded in the workspace by an application process that
/// no longer runs, and removes their records. A recorded process is signalled
/// only when it is provably the same process: the group's leader by its start
/// time, other members (once the leader is gone) by the mark in their starting
/// environment. Records of a live application process (this one or another)
/// are left alone. The records lie where the agent can write, so a record is
/// trusted no further than this: its mark must have the exact form of
/// `new_agent_mark` (else nothing is signalled), and this process, its parent
/// and processes started before the recording application process are never
/// signalled. Waits at most TERM_GRACE per group.
void end_stray_agents(const std::filesystem::path& root);

}  // namespace run
