#pragma once
// What the application does when it ends: the shell calls these for its
// exit-requested and exit events.
#include <chrono>

#include "app/app.hpp"

namespace app {

/// The user asked to quit (or closed the last window): marks the process as
/// quitting, so that a run killed from now on counts as interrupted.
void on_exit_requested();

/// The process is ending: marks it as quitting and kills the running agent's
/// whole process group, if one is recorded.
void on_exit(const App& app);

/// Waits until no run is current, at most `limit`, so that the worker can record
/// a run cut off by the exit as "stopped" before the process ends. True when
/// nothing is running any more.
bool wait_for_run_to_end(const App& app, std::chrono::milliseconds limit);

}  // namespace app
