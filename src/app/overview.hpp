#pragma once
// The two summaries the page polls every two seconds: the sidebar's overview
// and one row per task with its live state, last result and next due time.
// The workspace is read through its kept reading (ws/workspace_cache.hpp), so
// a call where nothing changed reads no file.
#include <memory>
#include <string>

#include "app/app.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "ws/workspace_cache.hpp"

namespace app {

/// {"root", "paused", "accept_on", "lang", "lang_pref", "claude", "current",
/// "queue", "confirm", "accept", "today_ok", "today_failed"} in that order.
/// Holds the state lock for the whole call, file reading included, so the
/// counts and the queue belong to one moment. Never fails.
util::Json overview(const App& app, util::Instant now);

/// One object per task in display order: the task's own keys, then "state",
/// "last_time", "last_summary", "next" and "schedule_error". The state is read
/// under one lock, schedules outside it. Never fails.
util::Json list_tasks(const App& app, util::Instant now);

/// What the task rows are made of besides the clock. Two inputs with the same
/// `key` give the same rows at the same instant.
struct RowsInput {
  struct Runs;
  std::shared_ptr<const ws::TaskList> tasks;
  std::shared_ptr<const Runs> runs;
  std::string key;
};
RowsInput rows_input(const App& app);

/// `list_tasks` from its input, every row made afresh. `until` is set to the first
/// instant after `now` from which the rows can differ with the same input (the
/// clock alone moves them); the time point's maximum when the clock cannot.
util::Json task_rows(const RowsInput& input, util::Instant now, util::Instant& until);

/// `task_rows` as compact JSON text, each row's text kept from the previous call
/// while its task (compared whole), its runs, the pause, the language and the
/// clock's span it holds for are unchanged: an edit of one task file makes one row.
/// Safe to call from many threads.
std::string task_rows_text(const RowsInput& input, util::Instant now, util::Instant& until);

}  // namespace app
