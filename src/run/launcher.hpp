#pragma once
// Running one task through the coding agent, from the workspace files it needs
// to the classified ending.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "run/ending.hpp"
#include "ws/task.hpp"

namespace run {

/// What one run is given beyond its task.
struct RunOptions {
  /// The agent's session to go on with (a run cut off by a usage limit); empty: a new one.
  std::string resume_session;
  /// The cap on the run's cost, passed to the agent; none: no cap.
  std::optional<double> run_budget_usd;
  /// Minutes without progress while idle after which the run is stalled.
  uint64_t stall_min = 15;
};

/// Runs `task` with the agent `claude` in the workspace `root` and returns its
/// status and summary (masked). Writes the agent's hook settings file, prepares
/// ".workhand/tmp", builds the accounts' environment and the prompt, creates or
/// empties the `log`, starts the agent in a process group of its own and
/// supervises it: every output line is masked, logged and turned into steps of
/// run `run_id`; the task's time limit and `app.stop()` end the group. Records
/// the agent's process id in the shared state while it runs, and its group in
/// the workspace (see agent_record.hpp). Adds the start step and the final step.
/// A stop sent after `stop_ticket` was taken ends the run as "stopped", also
/// one sent while the run was still being prepared (then the agent is never
/// started); so does quitting (`QUITTING`), with the interruption summary.
/// Fails at once, starting nothing, when this program's file is gone, since
/// the agent would then run without its guard. Exceptions inside the launch
/// become a "failed" ending with the internal-error summary; the agent's record
/// and the run's scratch folder are removed in every case.
Ending exec(const app::App& app, const std::filesystem::path& root, const ws::Task& task,
            const std::filesystem::path& claude, const std::string& search_path,
            const std::filesystem::path& log, uint64_t run_id, app::StopSignal::Ticket stop_ticket,
            const RunOptions& options = {});

/// The ending of a run that an exception broke off: "failed" with the
/// internal-error summary in the current language (not yet masked).
Ending internal_error(std::string_view what);

}  // namespace run
