#pragma once
// Process-wide switches beside the shared state, read by the run engine. They
// keep the names run::ACCEPT and run::QUITTING, under which the engine reads them.
#include <atomic>

namespace run {

/// Human acceptance is on: the agent writes acceptance sheets. Set at start-up
/// from the settings and by `App::set_accept`.
extern std::atomic<bool> ACCEPT;

/// The application is quitting; set once with an exchange by the exit path. A run
/// whose agent dies while this is true ends as interrupted.
extern std::atomic<bool> QUITTING;

}  // namespace run
