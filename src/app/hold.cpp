/*
 * Reports and ends the hold; both functions expect the caller to hold the state lock.
 */
#include "app/hold.hpp"

#include <algorithm>

#include "app/app.hpp"

namespace app {

util::Json hold_json(const Inner& in) {
  if (!in.hold) return nullptr;
  return util::Json{{"reason", in.hold->reason},
                    {"until", in.hold->until ? util::Json(*in.hold->until) : util::Json(nullptr)}};
}

bool lift_hold(Inner& in) {
  if (!in.hold) return false;
  const bool limit = in.hold->reason == "limit";
  in.hold.reset();
  if (limit && !in.resume_task.empty()) {
    // Removed before it is pushed, so the task is queued once: [b, a] resuming a becomes [a, b].
    in.queue.erase(std::remove(in.queue.begin(), in.queue.end(), in.resume_task), in.queue.end());
    in.queue.push_front(in.resume_task);
  }
  return true;
}

}  // namespace app
