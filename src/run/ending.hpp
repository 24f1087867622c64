#pragma once
// Turning the way an agent run ended into the run's status and summary.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "history/run.hpp"
#include "i18n/i18n.hpp"
#include "proc/agent_process.hpp"
#include "stream/stream.hpp"

namespace run {

/// How many of the agent's last standard-error lines a failure message quotes.
inline constexpr size_t STDERR_TAIL_LINES = 20;

struct Ending {
  Ending() = default;
  Ending(std::string status_, std::string summary_)
      : status(std::move(status_)), summary(std::move(summary_)) {}

  /// "ok", "failed", "timeout", "stopped", "limited", "stalled" or "signin"
  std::string status;
  std::string summary;  ///< in the current language; not yet masked
  Source source;        ///< the summary's untranslated form, when it is ferrule's own text
  /// The agent's result line, for the run's accounting; none without one.
  std::optional<AgentResult> result;
  bool estimate = false;  ///< the cost is an estimate (subscription sign-in)
  /// "limited": when the limit resets (epoch seconds), when the agent said.
  std::optional<int64_t> resets_at;

  bool operator==(const Ending&) const = default;
};

/// An ending whose summary is one of ferrule's own texts: translated into the current language
/// now, with its Chinese text and values kept so a page in another language translates it again.
Ending own_ending(std::string status, std::string_view zh, const i18n::Vars& vars = {});

/// What a launch observed.
struct Observed {
  StopReason stop = StopReason::none;
  std::optional<AgentResult> result;  ///< the last result line seen
  std::optional<int> exit_code;       ///< none when a signal ended the agent
  bool quitting = false;              ///< the application was quitting
  uint64_t timeout_min = 0;           ///< the task's limit as written
  uint64_t stall_min = 0;             ///< the stall watchdog's window
  std::deque<std::string> stderr_tail;
  std::optional<RateLimit> rejected;        ///< the last usage-limit event that refused
  std::optional<ApiRetry> last_retry;       ///< the agent's last API retry notice
  std::optional<std::string> api_key_source;  ///< from the init line
  std::optional<double> run_budget_usd;     ///< the cap the agent was given
};

/// The first matching rule decides: the stop reason (the time limit, the
/// person's stop, a stall); a usage limit; a refused sign-in; the per-run
/// budget; then a result (ok only when it is no error and the agent exited
/// with 0, or the agent was ended for lingering after it); then the exit code
/// with the stderr tail; then an end without exit code, "stopped" while
/// quitting. `now` (epoch seconds) dates a reset named only by its hour.
Ending classify(const Observed& seen, int64_t now);

/// The reset a usage-limit text names, in epoch seconds: "…|1734200000"
/// or "resets 3pm" / "resets 3:30pm" / "resets 15:00" (the next such local
/// time after `now`). None when it names none.
std::optional<int64_t> reset_from_text(std::string_view text, int64_t now);

}  // namespace run
