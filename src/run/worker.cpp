#include <algorithm>
#include <thread>

#include "app/flags.hpp"
#include "history/history.hpp"
#include "i18n/i18n.hpp"
#include "proc/agent_record.hpp"
#include "run/engine.hpp"
#include "run/holds.hpp"
#include "run/fan_out.hpp"
#include "run/launcher.hpp"
#include "run/sheet_watch.hpp"
#include "util/files.hpp"
#include "ws/layout.hpp"
#include "ws/tasks.hpp"

namespace run {

namespace fs = std::filesystem;

namespace {

struct Job {
  std::string task_id;
  fs::path root;
  std::string search_path;
  std::optional<fs::path> claude;
  app::StopSignal::Ticket stop_ticket;  // a stop sent after it ends this job's run
  RunOptions options;
};

// Where the next job is in the queue: the oldest, or while a hold stands the
// oldest the person started by hand.
std::optional<size_t> next_in_queue(const app::Inner& in) {
  if (in.queue.empty()) return std::nullopt;
  if (!in.hold) return 0;
  for (size_t i = 0; i < in.queue.size(); ++i)
    if (in.by_hand.count(in.queue[i])) return i;
  return std::nullopt;
}

// Takes the next queued task, unless the application is quitting: a job
// taken then would start an agent that the exit has already passed by.
std::optional<Job> take_job(const app::App& app) {
  app::Locked in = app.lock();
  if (QUITTING.load()) return std::nullopt;
  const auto at = next_in_queue(*in);
  if (!at) return std::nullopt;
  const auto pos = in->queue.begin() + static_cast<std::ptrdiff_t>(*at);
  Job job{*pos, in->root, in->path, in->claude, app.stop().ticket(), {}};
  in->queue.erase(pos);
  in->by_hand.erase(job.task_id);
  job.options.run_budget_usd = in->prefs.run_budget_usd;
  job.options.stall_min = static_cast<uint64_t>(std::max(1, in->prefs.stall_min));
  if (job.task_id == in->resume_task) job.options.resume_session = in->resume_session;
  in->working = true;
  return job;
}

// Clears `working` when the job is done with, its history line written (or
// the job dropped); also when an exception ends it.
struct WorkingFlag {
  const app::App& app;
  ~WorkingFlag() { app.lock()->working = false; }
};

// Creates the "running" run and makes it current; returns its id. None when
// the workspace was switched since the job was taken: the switch dropped the
// old workspace's queue, and this job was still part of it.
std::optional<uint64_t> begin_run(const app::App& app, const Job& job, const std::string& name,
                                  util::Instant now, const fs::path& log) {
  app::Locked in = app.lock();
  if (in->root != job.root) return std::nullopt;
  Run r;
  r.id = next_run_id(in->runs, util::unix_millis(now));
  r.task_id = job.task_id;
  r.task = name;
  r.start = util::rfc3339_local(now);
  r.status = "running";
  r.log = util::path_text(log);
  in->runs.push_back(r);
  in->current = r.id;
  return r.id;
}

// Clears the current run and gives it its ending; returns a copy.
Run finish_run(const app::App& app, uint64_t id, const Ending& ending) {
  app::Locked in = app.lock();
  in->current.reset();
  in->pid.reset();
  auto found =
      std::find_if(in->runs.rbegin(), in->runs.rend(), [&](const Run& r) { return r.id == id; });
  if (found == in->runs.rend()) return Run{};  // cannot happen: no root switch while running
  found->status = ending.status;
  found->summary = ending.summary;
  found->summary_source = ending.source;
  found->end = util::rfc3339_local(util::Clock::now());
  if (ending.result) {
    found->cost_usd = ending.result->cost_usd;
    found->tokens = ending.result->tokens;
    found->turns = ending.result->turns;
    found->session = ending.result->session;
    found->api_error = ending.result->api_error_status;
    found->estimate = ending.estimate;
  }
  Run copy = *found;
  copy.steps.clear();
  return copy;
}

Ending outcome(const app::App& app, const Job& job, const std::optional<ws::Task>& task,
               const fs::path& log, uint64_t id) {
  if (!task) return own_ending("failed", "任务文件不见了");
  if (!job.claude) return own_ending("failed", "没找到 Claude Code（claude 命令），请在设置里检查");
  try {
    return exec(app, job.root, *task, *job.claude, job.search_path, log, id, job.stop_ticket,
                job.options);
  } catch (const std::exception& e) {
    // The worker must go on: a failure inside the launch before its secrets
    // were known ends this run only.
    return internal_error(e.what());
  }
}

// The task with the queued id; an exception while reading the tasks (such as
// memory running out on a huge file) is the run's failure, as text.
std::optional<ws::Task> find_queued(const fs::path& root, const std::string& id,
                                    std::optional<std::string>& error) {
  try {
    for (auto& t : ws::load_tasks(root)) {
      if (t.id == id) return std::move(t);
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  return std::nullopt;
}

void job_once(const app::App& app, const Job& job, Notifier& notifier) {
  try {
    end_stray_agents(job.root);
  } catch (const std::exception&) {
    // Best effort: the records are looked at again before the next job.
  }
  std::optional<std::string> error;
  std::optional<ws::Task> task = find_queued(job.root, job.task_id, error);
  const util::Instant now = util::Clock::now();
  const fs::path log = log_path(job.root, job.task_id, now);
  const auto id = begin_run(app, job, task ? task->name : job.task_id, now, log);
  if (!id) return;
  const Ending ending = error ? internal_error(*error) : outcome(app, job, task, log, *id);
  const Run done = finish_run(app, *id, ending);
  (void)append_run(job.root, done);  // a failed append leaves the run in memory only
  try {
    if (auto note = run_notification(done)) notifier.notify(*note);
  } catch (const std::exception&) {
    // A notification that cannot be shown is ignored.
  }
  after_run(app, done, ending.resets_at, util::unix_seconds(util::Clock::now()), notifier);
}

}  // namespace

fs::path log_path(const fs::path& root, const std::string& task_id, util::Instant start) {
  std::string safe = task_id;
  for (char& c : safe) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return root / ws::LOGS_DIR / (util::format_local(start, "%Y%m%d-%H%M%S") + "-" + safe + ".jsonl");
}

bool work_once(const app::App& app, Notifier& notifier) {
  std::optional<Job> job = take_job(app);
  if (!job) return false;
  WorkingFlag working{app};
  try {
    job_once(app, *job, notifier);
  } catch (const std::exception&) {
    // Nothing of one job may end the worker; what it recorded stays.
  }
  return true;
}

void worker(app::App app, std::shared_ptr<Notifier> notifier) {
  if (!notifier) notifier = std::make_shared<NoNotifier>();
  try {
    end_stray_agents(app.root());
  } catch (const std::exception&) {
  }
  while (true) {
    // Holds end and retries come due with the clock: look between runs.
    hold_tick(app, util::unix_seconds(util::Clock::now()), *notifier);
    if (!work_once(app, *notifier)) app.wake().wait_for(SCHEDULER_PERIOD);
  }
}

void start_engine(const app::App& app, std::shared_ptr<Notifier> notifier) {
  // Every notification reaches the front end, the page's feed and the notify command.
  std::shared_ptr<Notifier> everywhere = fan_out(app, std::move(notifier));
  std::thread(scheduler, app).detach();
  std::thread(sheet_watcher, app, everywhere).detach();
  std::thread(worker, app, std::move(everywhere)).detach();
}

}  // namespace run
