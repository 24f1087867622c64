#pragma once
// Every notification of the engine goes to all the ways it can reach the
// person: the front end's own notifier (desktop notifications; none in web
// mode), the feed the page polls for browser notifications, and the person's
// notify command.
#include <memory>

#include "app/app.hpp"
#include "run/notification_feed.hpp"
#include "run/notifier.hpp"
#include "run/notify_command.hpp"

namespace run {

class FanOutNotifier final : public Notifier {
 public:
  FanOutNotifier(app::App app, std::shared_ptr<Notifier> front, NotificationFeed& feed,
                 NotifyCommands& commands)
      : app_(std::move(app)), front_(std::move(front)), feed_(feed), commands_(commands) {}

  /// Shows `note` through the front end, adds it to the feed and queues the
  /// notify command as the preferences name it at this moment.
  void notify(const Notification& note) override;

 private:
  app::App app_;
  std::shared_ptr<Notifier> front_;
  NotificationFeed& feed_;
  NotifyCommands& commands_;
};

/// The front end's notifier (may be null) joined with the process's feed and
/// notify commands.
std::shared_ptr<Notifier> fan_out(const app::App& app, std::shared_ptr<Notifier> front);

}  // namespace run
