#pragma once
// The person's notify command (the `notify_cmd` preference): a shell command
// run for each notification, so that notifications can reach a phone, a mail
// box or a chat. Runs never overlap; each is ended after a time limit; a
// failure is kept for Settings to show and is never retried.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/notifier.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace run {

/// How long one run of the notify command may take before its group is ended.
inline constexpr std::chrono::seconds NOTIFY_LIMIT{10};

/// The environment of the command: this process's environment for children
/// (none of ferrule's own variables) with FERRULE_EVENT, FERRULE_TITLE,
/// FERRULE_BODY and FERRULE_TASK set to the notification's texts.
std::vector<std::string> notify_environment(const Notification& note);

/// Runs `command` once with `/bin/sh -c` and the environment above, waiting at
/// most `limit`; then its whole process group is ended. Error (translated): it
/// could not start, it was ended at the limit, or it exited with another code
/// than 0 (with the last line it wrote).
util::Status run_notify_command(const std::string& command, const Notification& note,
                                std::chrono::milliseconds limit = NOTIFY_LIMIT);

/// Runs notify commands one after the other on a thread of its own.
class NotifyCommands {
 public:
  /// At most this many runs wait; a flood beyond it drops the newest.
  static constexpr size_t WAITING_MAX = 20;
  using Done = std::function<void(const util::Status&)>;

  explicit NotifyCommands(std::chrono::milliseconds limit = NOTIFY_LIMIT) : limit_(limit) {}
  /// Drops the runs still waiting and waits for the one under way.
  ~NotifyCommands();
  NotifyCommands(const NotifyCommands&) = delete;
  NotifyCommands& operator=(const NotifyCommands&) = delete;

  /// Queues one run of `command` for `note`; `done` (may be empty) is called
  /// with its outcome on the runner's thread. False, and nothing queued, for an
  /// empty command or when WAITING_MAX runs wait already.
  bool submit(std::string command, Notification note, Done done = {});

  /// {"error": text or null, "failed_at": seconds since the epoch or null,
  /// "busy": bool}: the last run's failure, kept until a run succeeds.
  util::Json status_json() const;

 private:
  struct Job {
    std::string command;
    Notification note;
    Done done;
  };
  void work();

  std::chrono::milliseconds limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> waiting_;
  std::thread thread_;  // started with the first run
  bool ending_ = false;
  bool busy_ = false;
  std::optional<std::string> error_;
  int64_t failed_at_ = 0;
};

/// The process's runner, used by every notifier `fan_out` builds and by the
/// "send a test" command.
NotifyCommands& notify_commands();

}  // namespace run
