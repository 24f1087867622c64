#pragma once
// The desktop notification for a run that ended badly. The desktop shell
// supplies the real notifier; without one nothing is shown.
#include <optional>
#include <string>

#include "history/run.hpp"

namespace run {

class Notifier {
 public:
  virtual ~Notifier() = default;
  /// Shows one notification. Failures are the notifier's to ignore.
  virtual void notify(const std::string& title, const std::string& body) = 0;
};

/// Shows nothing.
class NoNotifier final : public Notifier {
 public:
  void notify(const std::string&, const std::string&) override {}
};

struct Notification {
  std::string title;
  std::string body;

  bool operator==(const Notification&) const = default;
};

/// The notification for a finished run: none for "ok" and "stopped"; otherwise
/// the title is the task name, a blank and "超时" (timeout) or "失败" (anything
/// else), translated; the body is the summary shortened to 60 characters.
std::optional<Notification> run_notification(const Run& run);

}  // namespace run
