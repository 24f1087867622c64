#pragma once
// Noticing new pending sheets: a confirmation sheet, or an acceptance sheet
// while human acceptance is on, that was not there at the last look makes one
// notification, however many appeared together. What a workspace holds when
// it is first looked at (start-up, a switch of workspace) notifies nothing.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "run/notifier.hpp"

namespace run {

class SheetWatch {
 public:
  /// Looks at the pending folders of `root`. The notification for the sheets
  /// that are new since the last look, if any; acceptance sheets count only
  /// when `accept` is true (those that came while it was off are never news).
  std::optional<Notification> look(const std::filesystem::path& root, bool accept);

 private:
  std::optional<std::filesystem::path> root_;
  std::map<std::string, std::set<std::string>> known_;  // kind -> file names
};

/// The notification for `sheets` new sheets: for one, "‹task› 等待确认" (or
/// "等待验收") with the sheet's title as the body; for several, their count
/// as the title and "task: title" of each as the body. `task` is set when
/// every sheet belongs to the same task.
struct NewSheet {
  std::string kind;  // "confirm" or "accept"
  std::string task;
  std::string title;
};
Notification sheets_notification(const std::vector<NewSheet>& sheets);

/// Looks every SCHEDULER_PERIOD, forever, and notifies what is new.
[[noreturn]] void sheet_watcher(app::App app, std::shared_ptr<Notifier> notifier);

}  // namespace run
