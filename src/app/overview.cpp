#include "app/overview.hpp"

#include <algorithm>

#include "i18n/i18n.hpp"
#include "app/flags.hpp"
#include "sched/schedule.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/pending.hpp"
#include "ws/tasks.hpp"

namespace app {

namespace {

using util::Json;

const run::Run* find_run(const Inner& in, uint64_t id) {
  const auto it =
      std::find_if(in.runs.begin(), in.runs.end(), [&](const run::Run& r) { return r.id == id; });
  return it == in.runs.end() ? nullptr : &*it;
}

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

// What one row needs from the shared state, read under one lock.
struct Live {
  bool running = false;
  bool queued = false;
  bool paused = false;
  std::optional<run::Run> last;  // the newest finished run
};

Live live_state(const App& app, const std::string& task_id) {
  Locked in = app.lock();
  Live live;
  live.paused = in->paused;
  live.queued = std::find(in->queue.begin(), in->queue.end(), task_id) != in->queue.end();
  if (in->current) {
    const run::Run* current = find_run(*in, *in->current);
    live.running = current != nullptr && current->task_id == task_id;
  }
  const auto last = std::find_if(in->runs.rbegin(), in->runs.rend(), [&](const run::Run& r) {
    return r.task_id == task_id && r.status != "running";
  });
  if (last != in->runs.rend()) live.last = *last;
  return live;
}

const char* state_of(const ws::Task& task, const Live& live) {
  if (live.running) return "run";
  if (live.queued) return "queued";
  if (!task.enabled) return "off";
  if (!live.last) return "new";
  if (live.last->status == "ok" || live.last->status == "stopped") return "ok";
  return "bad";
}

Json task_row(const App& app, const ws::Task& task, util::Instant now) {
  const Live live = live_state(app, task.id);
  const auto schedule = sched::parse(task.schedule);
  Json row = ws::to_json(task);
  row["state"] = state_of(task, live);
  row["last_time"] = live.last ? Json(live.last->start) : Json(nullptr);
  row["last_summary"] = live.last ? live.last->summary : std::string();
  row["next"] = nullptr;
  if (task.enabled && !live.paused && schedule) {
    const util::Instant next = sched::next(*schedule, app.last_start(task.id), now);
    row["next"] = util::format_local(next, "%m-%d %H:%M");
  }
  row["schedule_error"] = schedule ? Json(nullptr) : Json(schedule.error());
  return row;
}

}  // namespace

Json overview(const App& app, util::Instant now) {
  Locked in = app.lock();
  const std::string today = util::format_local(now, "%Y-%m-%d");
  int ok = 0;
  int failed = 0;
  for (const run::Run& r : in->runs) {
    if (r.start.compare(0, today.size(), today) != 0) continue;
    if (r.status == "ok") ++ok;
    if (r.status == "failed" || r.status == "timeout") ++failed;
  }
  Json out = Json::object();
  out["root"] = util::path_text(in->root);
  out["paused"] = in->paused;
  out["accept_on"] = run::ACCEPT.load();
  out["lang"] = i18n::lang();
  out["lang_pref"] = i18n::pref();
  out["claude"] = in->claude ? Json(util::path_text(*in->claude)) : Json(nullptr);
  const run::Run* current = in->current ? find_run(*in, *in->current) : nullptr;
  out["current"] = current ? run::to_json(*current) : Json(nullptr);
  out["queue"] = queue_names(in->queue, ws::load_tasks(in->root));
  out["queued"] = queued_ids(in->queue);
  out["confirm"] = ws::list_pending(in->root, "confirm").size();
  out["accept"] = ws::list_pending(in->root, "accept").size();
  out["today_ok"] = ok;
  out["today_failed"] = failed;
  return out;
}

Json list_tasks(const App& app, util::Instant now) {
  Json rows = Json::array();
  for (const ws::Task& task : ws::load_tasks(app.root())) rows.push_back(task_row(app, task, now));
  return rows;
}

}  // namespace app
