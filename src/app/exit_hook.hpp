#pragma once
// What the application does when it ends: the shell calls these for its
// exit-requested and exit events, and `shutdown` runs the whole sequence.
#include <chrono>

#include "app/app.hpp"

namespace app {

/// How long `shutdown` waits at most for the worker to record a cut-off run.
inline constexpr std::chrono::seconds EXIT_RECORD_LIMIT{10};

/// The user asked to quit (or closed the last window): marks the process as
/// quitting, so that a run killed from now on counts as interrupted and the
/// worker takes no new job.
void on_exit_requested();

/// The process is ending: marks it as quitting and kills the running agent's
/// whole process group, if one is recorded, and every other agent this
/// process supervises. Holds the state lock only to read the agent's id.
void on_exit(const App& app);

/// Waits until the worker holds no job, at most `limit`: a job cut off by the
/// exit is then recorded, its history line written. True when the worker is
/// idle. Call after `on_exit_requested`, so that no new job starts meanwhile.
bool wait_for_run_to_end(const App& app, std::chrono::milliseconds limit);

/// The exit sequence: marks quitting, kills the agents, then waits (at most
/// EXIT_RECORD_LIMIT) until the cut-off run is in the history file. What cannot
/// be recorded in time is repaired at the next start.
void shutdown(const App& app);

}  // namespace app
