#pragma once
// Notifications for the person: a run that ended badly, a sheet waiting, a
// hold on the schedule. The front end supplies the real notifier; without one
// nothing is shown.
#include <optional>
#include <string>

#include "history/run.hpp"

namespace run {

struct Notification {
  /// What happened, for programs: "run_failed", "run_timeout", "run_stalled",
  /// "run_limited", "sheet_waiting", "hold_started" or "hold_ended".
  std::string event;
  std::string title;
  std::string body;
  std::string task;  // the task's name; empty when no one task is meant
  /// Title and body before translation, when they are ferrule's own texts (the feed hands
  /// them to the page, which shows them in its own language).
  Source title_source = {};
  Source body_source = {};

  bool operator==(const Notification&) const = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  /// Shows one notification. Failures are the notifier's to ignore.
  virtual void notify(const Notification& note) = 0;
};

/// Shows nothing.
class NoNotifier final : public Notifier {
 public:
  void notify(const Notification&) override {}
};

/// The notification for a finished run: none for "ok" and "stopped", nor for
/// "limited" and "signin" (their hold is notified); otherwise the title is the
/// task name, a blank and "超时" (timeout), "卡住了" (stalled) or "失败"
/// (anything else), translated; the body is the summary shortened to 60
/// characters.
std::optional<Notification> run_notification(const Run& run);

}  // namespace run
