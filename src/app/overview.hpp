#pragma once
// The two summaries the page polls every two seconds: the sidebar's overview
// and one row per task with its live state, last result and next due time.
// Nothing is cached: each call reads the workspace afresh.
#include "app/app.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace app {

/// {"root", "paused", "accept_on", "lang", "lang_pref", "claude", "current",
/// "queue", "confirm", "accept", "today_ok", "today_failed"} in that order.
/// Holds the state lock for the whole call, file reading included, so the
/// counts and the queue belong to one moment. Never fails.
util::Json overview(const App& app, util::Instant now);

/// One object per task in display order: the task's own keys, then "state",
/// "last_time", "last_summary", "next" and "schedule_error". The lock is taken
/// once per row; files and schedules are read outside it. Never fails.
util::Json list_tasks(const App& app, util::Instant now);

}  // namespace app
