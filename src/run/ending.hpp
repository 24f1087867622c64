#pragma once
// Turning the way an agent run ended into the run's status and summary.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "proc/agent_process.hpp"
#include "stream/stream.hpp"

namespace run {

/// How many of the agent's last standard-error lines a failure message quotes.
inline constexpr size_t STDERR_TAIL_LINES = 20;

struct Ending {
  std::string status;   ///< "ok", "failed", "timeout" or "stopped"
  std::string summary;  ///< in the current language; not yet masked

  bool operator==(const Ending&) const = default;
};

/// What a launch observed.
struct Observed {
  StopReason stop = StopReason::none;
  std::optional<AgentResult> result;  ///< the last result line seen
  std::optional<int> exit_code;       ///< none when a signal ended the agent
  bool quitting = false;              ///< the application was quitting
  uint64_t timeout_min = 0;           ///< the task's limit as written
  std::deque<std::string> stderr_tail;
};

/// The first matching rule decides: the stop reason; then a result (ok only when
/// it is no error and the agent exited with 0); then the exit code with the
/// stderr tail; then an end without exit code, "stopped" while quitting.
Ending classify(const Observed& seen);

}  // namespace run
