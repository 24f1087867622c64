#include "app/overview.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "app/flags.hpp"
#include "history/run.hpp"
#include "i18n/i18n.hpp"
#include "sched/schedule.hpp"
#include "util/digest.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/workspace_cache.hpp"

namespace app {

namespace {

using util::Json;

const run::Run* find_run(const Inner& in, uint64_t id) {
  const auto it =
      std::find_if(in.runs.begin(), in.runs.end(), [&](const run::Run& r) { return r.id == id; });
  return it == in.runs.end() ? nullptr : &*it;
}

// --- The overview's keys, each from the state read under the one lock.

// The queue by task names; an id whose task is gone shows as the id itself.
Json queue_names(const std::deque<std::string>& queue, const std::vector<ws::Task>& tasks) {
  Json out = Json::array();
  for (const std::string& id : queue) {
    const auto task =
        std::find_if(tasks.begin(), tasks.end(), [&](const ws::Task& t) { return t.id == id; });
    out.push_back(task == tasks.end() ? id : task->name);
  }
  return out;
}

// The queue by task ids, in order, so the page can take one out of it.
Json queued_ids(const std::deque<std::string>& queue) {
  Json out = Json::array();
  for (const std::string& id : queue) out.push_back(util::to_valid_utf8(id));
  return out;
}

struct TodayCounts {
  int ok = 0;
  int failed = 0;
};

TodayCounts today_counts(const Inner& in, util::Instant now) {
  const std::string today = util::format_local(now, "%Y-%m-%d");
  TodayCounts counts;
  for (const run::Run& r : in.runs) {
    if (r.start.compare(0, today.size(), today) != 0) continue;
    if (r.status == "ok") ++counts.ok;
    if (r.status == "failed" || r.status == "timeout" || r.status == "stalled") ++counts.failed;
  }
  return counts;
}

Json current_run(const Inner& in) {
  const run::Run* current = in.current ? find_run(in, *in.current) : nullptr;
  return current ? run::to_json(*current) : Json(nullptr);
}

size_t pending_count(const Inner& in, std::string_view kind) {
  return ws::cached_pending(in.root, kind)->sheets.size();
}

// --- The task rows.

// What one row needs from the shared state.
struct Live {
  bool running = false;
  bool queued = false;
  bool paused = false;
  const run::Run* last = nullptr;           // the newest finished run
  std::optional<util::Instant> last_start;  // of the newest run, whatever its status
};

const char* state_of(const ws::Task& task, const Live& live) {
  if (live.running) return "run";
  if (live.queued) return "queued";
  if (!task.enabled) return "off";
  if (!live.last) return "new";
  if (live.last->status == "ok" || live.last->status == "stopped") return "ok";
  return "bad";
}

Json task_row(const ws::Task& task, const Live& live, util::Instant now, util::Instant& until) {
  const auto schedule = sched::parse(task.schedule);
  Json row = ws::to_json(task);
  row["state"] = state_of(task, live);
  row["last_time"] = live.last ? Json(live.last->start) : Json(nullptr);
  row["last_summary"] = live.last ? live.last->summary : std::string();
  if (live.last)
    run::put_source(row, live.last->summary_source, "last_summary_key", "last_summary_vars");
  row["next"] = nullptr;
  if (task.enabled && !live.paused && schedule) {
    const util::Instant next = sched::next(*schedule, live.last_start, now);
    row["next"] = util::format_local(next, "%m-%d %H:%M");
    // Not due yet: the row stays as it is until the next start.
    if (next > now) until = std::min(until, next);
  }
  row["schedule_error"] = schedule ? Json(nullptr) : Json(schedule.error());
  return row;
}

}  // namespace

// The state of the rows, copied under one lock: the runs that matter by task.
struct RowsInput::Runs {
  bool paused = false;
  std::unordered_set<std::string> queued;
  std::string running;                             // the executing run's task; empty when none
  std::unordered_map<std::string, run::Run> last;  // newest finished run by task
  std::unordered_map<std::string, std::string> last_start;  // newest start by task
};

RowsInput rows_input(const App& app) {
  RowsInput input;
  auto runs = std::make_shared<RowsInput::Runs>();
  std::string key;
  {
    Locked in = app.lock();
    input.tasks = ws::cached_tasks(in->root);
    key = in->root.native();
    runs->paused = in->paused;
    key += in->paused ? "\np" : "\nr";
    for (const std::string& id : in->queue) {
      runs->queued.insert(id);
      key += "\nq" + id;
    }
    if (in->current)
      if (const run::Run* current = find_run(*in, *in->current)) runs->running = current->task_id;
    key += "\nc" + runs->running;
    for (auto r = in->runs.rbegin(); r != in->runs.rend(); ++r) {
      runs->last_start.try_emplace(r->task_id, r->start);
      if (r->status != "running" && !runs->last.contains(r->task_id))
        runs->last.emplace(r->task_id, *r);
      key += '\n';
      key += r->task_id;
      key += '\t';
      key += r->status;
      key += '\t';
      key += r->start;
      key += '\t';
      key += r->summary;
    }
  }
  input.key =
      std::to_string(input.tasks->generation) + '\n' + i18n::lang() + '\n' + util::digest(key);
  input.runs = std::move(runs);
  return input;
}

namespace {

// What a row shows besides its task: with the task, the language and the clock,
// all a row is made of.
struct LiveKey {
  bool running = false;
  bool queued = false;
  bool paused = false;
  std::optional<run::Run> last;
  std::string last_start;  // empty: never started

  bool same_as(const LiveKey& o) const {
    const auto same_run = [](const run::Run& a, const run::Run& b) {
      return a.start == b.start && a.status == b.status && a.summary == b.summary;
    };
    return running == o.running && queued == o.queued && paused == o.paused &&
           last.has_value() == o.last.has_value() && (!last || same_run(*last, *o.last)) &&
           last_start == o.last_start;
  }
};

LiveKey live_key(const RowsInput::Runs& runs, const ws::Task& task) {
  LiveKey key;
  key.paused = runs.paused;
  key.queued = runs.queued.contains(task.id);
  key.running = !runs.running.empty() && runs.running == task.id;
  if (const auto it = runs.last.find(task.id); it != runs.last.end()) key.last = it->second;
  if (const auto it = runs.last_start.find(task.id); it != runs.last_start.end())
    key.last_start = it->second;
  return key;
}

Live live_of(const LiveKey& key) {
  Live live;
  live.paused = key.paused;
  live.queued = key.queued;
  live.running = key.running;
  live.last = key.last ? &*key.last : nullptr;
  if (!key.last_start.empty()) live.last_start = util::parse_rfc3339(key.last_start);
  return live;
}

// The row of `task` at `now`, and the span of the clock it stays the same for.
struct MadeRow {
  Json row;
  util::Instant from;
  util::Instant until;
};

MadeRow make_row(const ws::Task& task, const Live& live, util::Instant now) {
  MadeRow made{Json(), util::Instant::min(), util::Instant::max()};
  made.row = task_row(task, live, now, made.until);
  // The next start shows to the minute: a row that shows one changes with the minute.
  if (!made.row["next"].is_null()) {
    made.from = std::chrono::floor<std::chrono::minutes>(now);
    made.until = std::min(made.until, made.from + std::chrono::minutes(1));
  }
  return made;
}

// One row kept as text with everything it was made of; the task is compared whole
// (file version and every field), so an edited file is never mistaken for the old one.
struct KeptRow {
  ws::Task task;
  LiveKey live;
  std::string lang;
  util::Instant from;
  util::Instant until;
  std::string text;
};

std::mutex kept_rows_mutex;
std::unordered_map<std::string, KeptRow> kept_rows;  // by task identifier

}  // namespace

Json task_rows(const RowsInput& input, util::Instant now, util::Instant& until) {
  until = util::Instant::max();
  Json rows = Json::array();
  for (const ws::Task& task : input.tasks->tasks) {
    MadeRow made = make_row(task, live_of(live_key(*input.runs, task)), now);
    until = std::min(until, made.until);
    rows.push_back(std::move(made.row));
  }
  return rows;
}

std::string task_rows_text(const RowsInput& input, util::Instant now, util::Instant& until) {
  until = util::Instant::max();
  const std::string lang = i18n::lang();
  const std::lock_guard lock(kept_rows_mutex);
  std::unordered_map<std::string, KeptRow> next;
  next.reserve(input.tasks->tasks.size());
  std::string text = "[";
  for (const ws::Task& task : input.tasks->tasks) {
    LiveKey live = live_key(*input.runs, task);
    const auto it = kept_rows.find(task.id);
    const bool reuse = it != kept_rows.end() && it->second.from <= now && now < it->second.until &&
                       it->second.lang == lang && it->second.live.same_as(live) &&
                       it->second.task == task;
    KeptRow row;
    if (reuse) {
      row = std::move(it->second);
      kept_rows.erase(it);
    } else {
      MadeRow made = make_row(task, live_of(live), now);
      row =
          KeptRow{task, std::move(live), lang, made.from, made.until, run::compact_json(made.row)};
    }
    until = std::min(until, row.until);
    if (text.size() > 1) text += ',';
    text += row.text;
    // Two tasks with one identifier (copied files) keep the first's row.
    next.try_emplace(task.id, std::move(row));
  }
  text += ']';
  kept_rows = std::move(next);
  return text;
}

Json overview(const App& app, util::Instant now) {
  Locked in = app.lock();
  const TodayCounts today = today_counts(*in, now);
  Json out = Json::object();
  out["root"] = util::path_text(in->root);
  out["paused"] = in->paused;
  out["accept_on"] = run::ACCEPT.load();
  out["lang"] = i18n::lang();
  out["lang_pref"] = i18n::pref();
  out["claude"] = in->claude ? Json(util::path_text(*in->claude)) : Json(nullptr);
  out["current"] = current_run(*in);
  out["queue"] = queue_names(in->queue, ws::cached_tasks(in->root)->tasks);
  out["queued"] = queued_ids(in->queue);
  out["confirm"] = pending_count(*in, "confirm");
  out["accept"] = pending_count(*in, "accept");
  out["today_ok"] = today.ok;
  out["today_failed"] = today.failed;
  out["today_cost_usd"] = today_cost_json(*in, util::unix_seconds(now));
  out["hold"] = hold_json(*in);
  return out;
}

Json list_tasks(const App& app, util::Instant now) {
  util::Instant until;
  return task_rows(rows_input(app), now, until);
}

}  // namespace app
