#pragma once
// Process-wide switches read by the run engine, outside the shared state.
#include <atomic>

namespace run {

/// Human acceptance is on: the agent writes acceptance sheets. Set at start-up
/// from the settings and by `App::set_accept`.
extern std::atomic<bool> ACCEPT;

/// The application is quitting; set once with an exchange by the exit path. A run
/// whose agent dies while this is true ends as interrupted.
extern std::atomic<bool> QUITTING;

}  // namespace run
