#include "run/stream_push.hpp"

#include <algorithm>

#include "history/steps_log.hpp"

namespace run {

void push_step(const app::App& app, uint64_t run_id, Step step, util::AppendFile* log) {
  if (log != nullptr) (void)log->append(step_log_line(step));  // best effort: memory keeps the step
  app::Locked in = app.lock();
  // The running run is the newest, so search from the back.
  const auto found = std::find_if(in->runs.rbegin(), in->runs.rend(),
                                  [&](const Run& run) { return run.id == run_id; });
  if (found != in->runs.rend()) found->steps.push_back(std::move(step));
}

}  // namespace run
