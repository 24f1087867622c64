/*
 * Passes one notification to three outlets in turn: the front notifier, the feed and the command
 * queue.
 */
#include "run/fan_out.hpp"

namespace run {

void FanOutNotifier::notify(const Notification& note) {
  if (front_) front_->notify(note);
  feed_.add(note);
  // Copied under a lock that ends with this statement, so submitting happens unlocked.
  std::string command = app_.lock()->prefs.notify_cmd;
  commands_.submit(std::move(command), note);
}

std::shared_ptr<Notifier> fan_out(const app::App& app, std::shared_ptr<Notifier> front) {
  return std::make_shared<FanOutNotifier>(app, std::move(front), notification_feed(),
                                          notify_commands());
}

}  // namespace run
