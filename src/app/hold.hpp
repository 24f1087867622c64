#pragma once
// Holds on automatic runs: a usage limit, the daily budget or a failed sign-in
// stops the scheduler and the worker from starting runs by themselves until
// the hold ends, while the queue keeps its order. Runs the person starts by
// hand still go.
#include <cstdint>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace app {

struct Inner;

struct Hold {
  std::string reason;            // "limit", "budget" or "signin"
  std::optional<int64_t> until;  // epoch seconds; none: until lifted by hand

  bool operator==(const Hold&) const = default;
};

/// What the overview shows: null, or {"reason", "until"}.
util::Json hold_json(const Inner& in);

/// Ends the hold, if any. A usage-limit hold puts the task it cut off at the
/// front of the queue, to go on with its session. True when there was one.
bool lift_hold(Inner& in);

}  // namespace app
