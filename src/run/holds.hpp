#pragma once
// What a finished run means for the runs after it: a usage limit, a failed
// sign-in or a spent daily budget hold automatic runs; a server error tries
// the task again later. The worker applies these after each run and looks at
// the clock between runs.
#include <cstdint>

#include "app/app.hpp"
#include "history/run.hpp"
#include "run/notifier.hpp"

namespace run {

/// Retries after a server error, in minutes; their count is the most a task gets.
inline constexpr int64_t RETRY_MINUTES[] = {5, 15, 60};

/// A usage-limit hold without a named reset: 15 minutes, doubling while the
/// limit persists, at most 2 hours.
inline constexpr int64_t LIMIT_WAIT_FIRST_S = 15 * 60;
inline constexpr int64_t LIMIT_WAIT_MAX_S = 2 * 60 * 60;

/// After a run has been recorded: starts the hold its ending calls for (and
/// notifies it once; a usage limit met again while its hold stands notifies
/// "run_limited"), or the budget hold when today's cost has reached the
/// daily budget; plans the retry of a server error. `reset_at` is the usage
/// limit's reset when the agent named one.
void after_run(const app::App& app, const Run& done, std::optional<int64_t> reset_at, int64_t now,
               Notifier& notifier);

/// Between runs: ends a hold whose time has come (notifying it once), starts
/// the budget hold when the budget is spent, and queues retries that are due.
void hold_tick(const app::App& app, int64_t now, Notifier& notifier);

/// The notification of a hold that starts, or of the end of one.
Notification hold_started_note(const app::Hold& hold, const app::Inner& in);
Notification hold_ended_note();

}  // namespace run
