#pragma once
// The shared application state: one `Inner` behind one lock, and the two
// signals beside it. `App` is a cheap handle; all copies share the same state.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/costs.hpp"
#include "app/hold.hpp"
#include "app/preferences.hpp"
#include "app/stop_signal.hpp"
#include "app/wake_signal.hpp"
#include "history/run.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace app {

/// Everything mutable the application shares. Read and written only with the
/// lock held (`App::lock`).
struct Inner {
  std::filesystem::path root;
  bool paused = false;
  Preferences prefs;
  std::deque<std::string> queue;                // task ids waiting to run, oldest first
  std::optional<uint64_t> current;              // id of the run now executing
  std::vector<run::Run> runs;                   // the workspace's history, file order
  std::string path;                             // the login shell's search path
  std::optional<std::filesystem::path> claude;  // the agent's executable
  std::optional<uint32_t> pid;                  // the running agent (group leader)
  // The worker holds a job: from taking it until its history line is written.
  // The exit waits for it, so that a run cut off by quitting is recorded.
  bool working = false;
  // Automatic runs wait while a hold stands; runs queued by hand do not.
  std::optional<Hold> hold;
  std::set<std::string> by_hand;    // queued task ids the person started
  int limit_streak = 0;             // usage-limit holds in a row without a named reset
  std::string resume_task;          // the task a usage limit cut off
  std::string resume_session;       // and its session, to go on with
  std::map<std::string, int> retries;        // task id → retries after server errors
  std::map<std::string, int64_t> retry_at;   // task id → when to retry (epoch seconds)
};

/// Holds the state lock for its lifetime and gives access to `Inner`. Never keep
/// one across a wait, a sleep or an agent launch.
class Locked {
 public:
  Locked(std::mutex& mutex, Inner& inner) : lock_(mutex), inner_(&inner) {}
  Inner* operator->() const { return inner_; }
  Inner& operator*() const { return *inner_; }

 private:
  std::unique_lock<std::mutex> lock_;
  Inner* inner_;
};

class App {
 public:
  /// Rebuilds and installs the menu bar in the current language; set by the
  /// desktop shell. Returns the error's description on failure.
  using MenuRebuilder = std::function<util::Status()>;

  explicit App(Inner inner);

  Locked lock() const;
  WakeSignal& wake() const;
  StopSignal& stop() const;

  /// Stops the executing run: any one when `run_id` is none, else only the run
  /// with that id, so a stop meant for a run that has ended meanwhile never
  /// reaches the next one.
  void stop_run(std::optional<uint64_t> run_id) const;

  /// The runs of the workspace's history file (its last 1000 lines; damaged
  /// lines skipped). Missing or unreadable files give an empty list.
  static std::vector<run::Run> load_runs(const std::filesystem::path& root);

  /// A copy of the current root.
  std::filesystem::path root() const;

  /// Writes the settings from the live state. The lock is held across the write
  /// so that two saves cannot interleave their snapshots. Failures are ignored.
  void save_settings() const;

  /// Switches the workspace to the folder `workspace_path` makes of `new_root`:
  /// prepares it, then (unless a run is executing) loads its history, back-fills
  /// task ids, empties the queue and saves the settings. Errors: the path's
  /// message, the preparation's text, or the running-task message.
  util::Status set_root(const std::string& new_root);

  void set_paused(bool paused);

  /// Applies the changes to the preferences (all or none) and saves the
  /// settings; answers the preferences as they now are.
  util::Result<util::Json> change_preferences(const util::Json& changes);
  void set_accept(bool accept);

  /// Sets the language and saves the settings, then rebuilds the menu through
  /// the shell's hook (if one is set); only the menu can fail.
  util::Status set_lang(std::string_view code);
  void set_menu_rebuilder(MenuRebuilder rebuild);

  /// Queues a task id unless it is the running run's task or already queued;
  /// then wakes the worker. Does not check that the task exists or is enabled.
  bool enqueue(const std::string& task_id);

  /// `enqueue` for a run the person started: it goes even while a hold stands.
  bool enqueue_by_hand(const std::string& task_id);

  /// Lifts the hold (the person's "Try again"), wakes the worker; false when
  /// there was none.
  bool clear_hold();

  /// Takes a task id out of the queue; false when it was not queued.
  bool dequeue(const std::string& task_id);

  /// The start of the newest run of the task, whatever its status; none when
  /// there is no such run or its start cannot be read.
  std::optional<util::Instant> last_start(std::string_view task_id) const;

  /// At most `limit` runs, newest first, of one task (or of all when `task_id`
  /// is none).
  std::vector<run::Run> list_runs(const std::optional<std::string>& task_id, size_t limit) const;

  /// The run's steps after the first `from`: its live steps when it has any,
  /// else those stored in its log. Unknown ids give an empty list.
  std::vector<run::Step> run_steps(uint64_t id, size_t from) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace app
