#pragma once
// Supervising one agent process from start to reaping: feeding its input,
// reading its two output streams line by line, enforcing a time limit and a
// stop request, and ending its whole process group when it must.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "proc/spawn.hpp"
#include "util/result.hpp"

namespace run {

/// Why the supervisor ended the agent: `stalled`, no progress while idle (see
/// `StallWatch`); `after_result`, it did not exit after writing its result.
enum class StopReason { none, timeout, stopped, stalled, after_result };

/// How long the agent ended for a stall has between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds STALL_TERM_GRACE{10'000};

/// What the supervisor is told and whom it tells.
struct Supervision {
  /// Time from the start after which the agent is ended ("timeout").
  std::chrono::milliseconds limit{std::chrono::minutes(1)};
  /// The environment entry every process of the agent carries (see
  /// `new_agent_mark`); ending the agent also ends the processes with it.
  /// Empty: the process group alone.
  std::string mark;
  /// Asked a few times a second; true ends the agent ("stopped"). May be empty.
  std::function<bool()> stop_requested;
  /// Called once the process has started, with its id (also its group's).
  std::function<void(pid_t)> on_start;
  /// Every line of standard output / standard error, raw bytes without the
  /// line feed, in order. May be empty.
  std::function<void(std::string_view)> on_out;
  std::function<void(std::string_view)> on_err;
  /// The stall watchdog's window; zero: no watchdog.
  std::chrono::milliseconds stall{0};
  /// How many progress lines (answers, tool results, the result) the agent has
  /// written so far; asked every tick. May be empty (then nothing counts).
  std::function<uint64_t()> progress;
  /// How long the agent may stay after `result_written` turned true; zero: as
  /// long as the limit allows.
  std::chrono::milliseconds result_grace{0};
  std::function<bool()> result_written;
  /// Called after the group has been dealt with and just before the process is
  /// reaped (its id is still reserved until then). May be empty.
  std::function<void()> on_before_reap;
};

/// How the agent ended.
struct AgentEnd {
  pid_t pid = -1;  ///< the process it was (reaped by now)
  StopReason stop = StopReason::none;
  std::optional<int> exit_code;  ///< none when a signal ended it
};

/// Starts the program, writes `input` to its standard input and closes it, and
/// supervises it until it has exited and its outputs are done:
/// - both streams are read whenever they have data, so a flood on one never
///   blocks the other; the input is written only as the agent takes it;
/// - the time limit and the stop request stay in force until the agent exits,
///   also after it has closed its outputs; either one ends the group
///   (SIGTERM, TERM_GRACE, SIGKILL);
/// - once the agent itself has exited, what is left in the pipes is read; if
///   processes it started still hold the pipes open (for 2 seconds) or are
///   still running, the group is ended as well, so that nothing of the run
///   outlives it.
/// Fails only when the program cannot be started, with the system's error text.
util::Result<AgentEnd> run_agent(const Command& cmd, std::string_view input,
                                 const Supervision& sup);

}  // namespace run
