// Run notifications through libnotify. Showing talks to the notification
// server over the session bus and may wait for it; it runs on a thread of its
// own, so neither the worker nor the window ever waits, and a failure (no
// server, notifications switched off) is dropped.
#include <libnotify/notify.h>

#include <mutex>
#include <thread>

#include "shell/desktop/gtk_shell.hpp"

namespace shell::desktop {

namespace {

class LibnotifyNotifier final : public run::Notifier {
 public:
  void notify(const run::Notification& note) override {
    std::thread([title = note.title, body = note.body] {
      // libnotify keeps one connection to the server: one notification at a time.
      static std::mutex serial;
      std::lock_guard lock(serial);
      NotifyNotification* n =
          notify_notification_new(title.c_str(), body.c_str(), FERRULE_BUNDLE_ID);
      // The server shows the application's name and icon from its desktop entry.
      notify_notification_set_hint_string(n, "desktop-entry", FERRULE_BUNDLE_ID);
      GError* error = nullptr;
      if (!notify_notification_show(n, &error) && error != nullptr) g_error_free(error);
      g_object_unref(n);
    }).detach();
  }
};

}  // namespace

std::shared_ptr<run::Notifier> make_notifier() { return std::make_shared<LibnotifyNotifier>(); }

}  // namespace shell::desktop
