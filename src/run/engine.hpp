#pragma once
// The two background loops of the run engine: the scheduler queues due tasks,
// the worker runs queued tasks one at a time. Both live until the process ends.
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "run/notifier.hpp"
#include "util/clock.hpp"

namespace run {

/// How often the scheduler looks at the tasks.
inline constexpr std::chrono::seconds SCHEDULER_PERIOD{5};

/// One look of the scheduler: unless automatic runs are paused, queues every
/// enabled task whose schedule reads and is due at `now` given its last start.
/// Never throws: a look that fails (a task file too large for the memory)
/// queues nothing more, and the next look tries again.
void schedule_once(app::App app, util::Instant now);

/// Looks at once, then every SCHEDULER_PERIOD, forever.
[[noreturn]] void scheduler(app::App app);

/// Runs the oldest queued task to its end, if any: records a "running" run,
/// launches the agent (or fails at once when the task file or the agent is
/// missing), records the outcome, appends it to the history and notifies a
/// failure or time-out. Before that, ends agent groups that an earlier
/// application process left behind in the workspace. False when the queue was
/// empty or the application is quitting (`QUITTING`): then no job is taken.
/// Never throws: a job that fails inside is recorded as a failed run when it
/// got that far, with the internal-error summary.
bool work_once(const app::App& app, Notifier& notifier);

/// Waits for queued tasks and runs them one by one, forever.
[[noreturn]] void worker(app::App app, std::shared_ptr<Notifier> notifier);

/// Starts `scheduler` and then `worker` on threads of their own, never joined.
void start_engine(const app::App& app, std::shared_ptr<Notifier> notifier);

/// The log file of a run of `task_id` started at `start`: ".workhand/logs/",
/// the local start time as "%Y%m%d-%H%M%S", "-", the task id and ".jsonl".
/// Characters other than ASCII letters, digits, "-" and "_" in the id become
/// "_", so that no id can lead the file out of the folder.
std::filesystem::path log_path(const std::filesystem::path& root, const std::string& task_id,
                               util::Instant start);

}  // namespace run
