#pragma once
// Recording a transcript step of the running run.
#include <cstdint>

#include "app/app.hpp"
#include "history/run.hpp"
#include "util/append_file.hpp"

namespace run {

/// Appends the step's line to the run's log unless that is null (a write failure
/// is ignored), then, under the state lock, adds the step to the run with
/// `run_id`; with no such run the step stays only in the log. The log is
/// written outside the lock.
/// The step's text must already be masked.
void push_step(const app::App& app, uint64_t run_id, Step step, util::AppendFile* log);

}  // namespace run
