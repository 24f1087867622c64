/*
 * Operations on the shared state are short critical sections: they take the state lock, check and
 * change `Inner`, and release it before saving settings, waking the worker or reading a log. The
 * lock is a plain mutex, so a method must have let go of its own `Locked` before it calls
 * `save_settings`, `enqueue` or another method that locks, or the thread waits for itself. The
 * menu hook has a separate mutex.
 */
#include "app/app.hpp"

#include <algorithm>

#include "acct/keychain.hpp"
#include "app/fill_task_ids.hpp"
#include "app/flags.hpp"
#include "app/settings.hpp"
#include "app/workspace_path.hpp"
#include "history/history.hpp"
#include "history/steps_log.hpp"
#include "i18n/i18n.hpp"
#include "platform/platform.hpp"
#include "util/files.hpp"
#include "ws/layout.hpp"

namespace app {

namespace fs = std::filesystem;

struct App::Shared {
  mutable std::mutex mutex;
  Inner inner;
  WakeSignal wake;
  StopSignal stop;
  std::mutex menu_mutex;  // guards `rebuild_menu` only
  MenuRebuilder rebuild_menu;
};

namespace {

// Where account secrets go follows the person's choice and nothing else.
void apply_secret_store(const Preferences& prefs) {
  // Any value other than "file", an empty one included, selects the keyring.
  acct::use_secret_store(prefs.secret_store == "file" ? acct::SecretStore::file
                                                      : acct::SecretStore::keyring);
}

}  // namespace

App::App(Inner inner) : shared_(std::make_shared<Shared>()) {
  shared_->inner = std::move(inner);
  // Applied in the constructor, so the saved choice is in force before any caller has a handle.
  apply_secret_store(shared_->inner.prefs);
}

Locked App::lock() const { return Locked(shared_->mutex, shared_->inner); }
WakeSignal& App::wake() const { return shared_->wake; }
StopSignal& App::stop() const { return shared_->stop; }

void App::stop_run(std::optional<uint64_t> run_id) const {
  // The worker takes its next job, and with it its stop ticket, under this lock:
  // a run that starts after the check is never reached by this signal.
  const Locked in = lock();
  // An empty `current` differs from any given id, so nothing is signalled then. While run 7
  // executes, a stop for 6 returns here; one for 7, or for none, goes through.
  if (run_id && in->current != run_id) return;
  stop().notify_all();
}

std::vector<run::Run> App::load_runs(const fs::path& root) {
  return run::read_history(run::history_path(root));
}

fs::path App::root() const { return lock()->root; }

void App::save_settings() const {
  Locked in = lock();
  Settings s;
  s.root = util::path_text(in->root);
  s.paused = in->paused;
  // Acceptance and language live outside `Inner`; their setters store the new value before calling
  // here, so the snapshot contains it.
  s.accept = run::ACCEPT.load();
  s.lang = i18n::pref();
  s.prefs = in->prefs;
  write_settings(s);
}

util::Status App::set_root(const std::string& new_root) {
  const util::Result<fs::path> named = workspace_path(new_root, platform::home_dir());
  if (!named) return util::fail(named.error());
  const fs::path& root = *named;
  // Preparing the folder comes before the lock and before any change to the state: a failure
  // leaves the old workspace in place.
  if (auto st = ws::ensure(root); !st) return st;
  {
    Locked in = lock();
    // Checked under the same lock that guards the swap below, so no run can begin between the two.
    if (in->current) return util::fail(i18n::tr("有任务正在运行，停下后再换工作区"));
    std::vector<run::Run> runs = load_runs(root);
    fill_task_ids(root, runs);
    in->runs = std::move(runs);
    // The queue, the hand marks, the retries and the resume data name tasks of the old workspace;
    // kept, they would be applied to the new one.
    in->queue.clear();
    in->by_hand.clear();
    in->retries.clear();
    in->retry_at.clear();
    in->resume_task.clear();
    in->resume_session.clear();
    in->root = root;
  }
  save_settings();
  return {};
}

util::Result<util::Json> App::change_preferences(const util::Json& changes) {
  util::Json now;
  {
    Locked in = lock();
    // Works out the new preferences as a separate value, so an error returns with `prefs`
    // untouched.
    auto changed = app::change_preferences(in->prefs, changes);
    if (!changed) return util::fail(changed.error());
    in->prefs = *changed;
    apply_secret_store(in->prefs);
    now = preferences_json(in->prefs);
  }
  save_settings();
  return now;
}

void App::set_paused(bool paused) {
  // The temporary `Locked` dies at the end of this statement, which frees the mutex for
  // `save_settings`.
  lock()->paused = paused;
  save_settings();
}

void App::set_accept(bool accept) {
  run::ACCEPT.store(accept);
  save_settings();
}

util::Status App::set_lang(std::string_view code) {
  i18n::set(code);
  save_settings();
  MenuRebuilder rebuild;
  {
    std::lock_guard guard(shared_->menu_mutex);
    // The hook is copied and then called with no lock held, so it may use this object, even
    // `set_menu_rebuilder`, without deadlock.
    rebuild = shared_->rebuild_menu;
  }
  if (!rebuild) return {};
  return rebuild();
}

void App::set_menu_rebuilder(MenuRebuilder rebuild) {
  std::lock_guard guard(shared_->menu_mutex);
  shared_->rebuild_menu = std::move(rebuild);
}

bool App::enqueue(const std::string& task_id) {
  {
    Locked in = lock();
    if (in->current) {
      const auto running = std::find_if(in->runs.begin(), in->runs.end(),
                                        [&](const run::Run& r) { return r.id == *in->current; });
      if (running != in->runs.end() && running->task_id == task_id) return false;
    }
    if (std::find(in->queue.begin(), in->queue.end(), task_id) != in->queue.end()) return false;
    in->queue.push_back(task_id);
  }
  wake().notify();
  return true;
}

bool App::enqueue_by_hand(const std::string& task_id) {
  const bool queued = enqueue(task_id);
  {
    Locked in = lock();
    // Also a task the scheduler queued before: the person wants it now.
    if (std::find(in->queue.begin(), in->queue.end(), task_id) != in->queue.end())
      in->by_hand.insert(task_id);
  }
  // Needed besides the wake in `enqueue`: the worker may have woken before the mark was set and
  // left the task waiting behind a hold, and a task that was already queued caused no wake at all.
  wake().notify();
  return queued;
}

bool App::clear_hold() {
  // The temporary lock lasts until the end of the full expression, so it covers the whole of
  // `lift_hold`.
  const bool lifted = lift_hold(*lock());
  if (lifted) wake().notify();
  return lifted;
}

bool App::dequeue(const std::string& task_id) {
  Locked in = lock();
  const auto it = std::find(in->queue.begin(), in->queue.end(), task_id);
  if (it == in->queue.end()) return false;
  in->queue.erase(it);
  in->by_hand.erase(task_id);  // queued again later, it waits for a hold like any other
  return true;
}

std::optional<util::Instant> App::last_start(std::string_view task_id) const {
  std::string start;
  {
    Locked in = lock();
    // History is in file order, so the search from the back meets the newest run first.
    const auto newest = std::find_if(in->runs.rbegin(), in->runs.rend(),
                                     [&](const run::Run& r) { return r.task_id == task_id; });
    if (newest == in->runs.rend()) return std::nullopt;
    start = newest->start;
  }
  return util::parse_rfc3339(start);
}

std::vector<run::Run> App::list_runs(const std::optional<std::string>& task_id,
                                     size_t limit) const {
  std::vector<run::Run> out;
  Locked in = lock();
  // Only matching runs count towards `limit`: with tasks A, B, A, A in file order, a limit of 2
  // for A gives the last two.
  for (auto it = in->runs.rbegin(); it != in->runs.rend() && out.size() < limit; ++it) {
    if (task_id && it->task_id != *task_id) continue;
    // The transcript travels through run_steps only.
    run::Run copy = *it;
    copy.steps.clear();
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<run::Step> App::run_steps(uint64_t id, size_t from) const {
  fs::path log;
  {
    Locked in = lock();
    const auto run = std::find_if(in->runs.begin(), in->runs.end(),
                                  [&](const run::Run& r) { return r.id == id; });
    if (run == in->runs.end()) return {};
    if (!run->steps.empty()) {
      if (from >= run->steps.size()) return {};
      return {run->steps.begin() + static_cast<std::ptrdiff_t>(from), run->steps.end()};
    }
    // The path is copied because `run` points into `runs`, which may change once the lock is
    // released.
    log = run->log;
  }
  // The log is read outside the lock: it may be long, and its steps are final.
  std::vector<run::Step> steps = run::steps_from_log(log);
  // Keeps the erase below in range; with 5 steps, `from` 3 leaves the last two and `from` 5 gives
  // an empty list.
  if (from >= steps.size()) return {};
  steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(from));
  return steps;
}

}  // namespace app
