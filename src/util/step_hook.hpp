#pragma once
// A point between the steps of a multi-step file change (a write put in place, a
// file moved), where tests end the process as a crash would, to check that every
// such point leaves the files whole. The application never sets a hook.
namespace util {

/// Called with the step's name each time a step has completed.
using StepHook = void (*)(const char* step);

/// Installs `hook` (nullptr removes it) for the whole process.
void set_step_hook(StepHook hook);

/// Reports a completed step to the hook, if one is set.
void step_done(const char* step);

}  // namespace util
