#pragma once
// What the runs cost, from the accounting each history line carries: today's
// total for the sidebar and the daily budget, and the totals of recent days.
#include <cstdint>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace app {

struct Inner;

/// The recorded cost of the runs started on the local day of `now` (their
/// start's date), in US dollars; the running run counts once it has ended.
double today_cost(const Inner& in, int64_t now);

/// What the overview shows as "today_cost_usd".
util::Json today_cost_json(const Inner& in, int64_t now);

/// The totals of the runs (of one task, or of all) started today, in the last
/// 7 and in the last 30 local days, today included:
/// {"today"|"days7"|"days30": {"cost_usd", "runs", "tokens"}, "estimate"}.
/// "estimate" is true when any cost among them is an estimate.
util::Json cost_summary(const Inner& in, const std::optional<std::string>& task_id, int64_t now);

/// The local midnight that ends the day of `now`, in epoch seconds.
int64_t next_local_midnight(int64_t now);

}  // namespace app
