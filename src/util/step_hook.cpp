/*
 * Keeps the hook in an atomic, loaded once per step so test and call agree.
 */
#include "util/step_hook.hpp"

#include <atomic>

namespace util {

namespace {
std::atomic<StepHook> installed{nullptr};
}  // namespace

void set_step_hook(StepHook hook) { installed.store(hook); }

void step_done(const char* step) {
  if (const StepHook hook = installed.load()) hook(step);
}

}  // namespace util
