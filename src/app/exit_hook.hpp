#pragma once
// What the application does when it ends: the shell calls these for its
// exit-requested and exit events.
#include "app/app.hpp"

namespace app {

/// The user asked to quit (or closed the last window): marks the process as
/// quitting, so that a run killed from now on counts as interrupted.
void on_exit_requested();

/// The process is ending: marks it as quitting and kills the running agent's
/// whole process group, if one is recorded.
void on_exit(const App& app);

}  // namespace app
