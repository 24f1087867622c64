#pragma once
// Inside the desktop module only: the window's parts and the pieces that wire
// them. Nothing outside the module includes this header.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "run/notifier.hpp"
#include "shell/desktop.hpp"
#include "shell/desktop_entry.hpp"

namespace shell::desktop {

struct Shell {
  DesktopHost* host = nullptr;
  const DesktopServices* services = nullptr;
  GtkWindow* window = nullptr;
  GtkBox* box = nullptr;          // the menu bar above the web view
  GtkWidget* menu_bar = nullptr;  // the one in place, replaced whole on rebuild
  GtkAccelGroup* accels = nullptr;
  WebKitWebView* view = nullptr;
  std::string about_comment;  // from the menu in place
  bool quitting = false;
};

/// Ends the application as Quit does: the exit-requested hook, then the event
/// loop ends. Further calls do nothing.
void request_quit(Shell& shell);

/// Builds the menu bar in the current language and puts it in place of the
/// old one.
util::Status build_menu(Shell& shell);

/// Serves the embedded page at the app scheme of `context`.
void install_scheme(Shell& shell, WebKitWebContext* context);

/// Refuses every navigation and new window away from the app's pages; web
/// links go to the URL opener instead.
void install_navigation_policy(Shell& shell);

/// The "ferrule" (commands) and "shell" (facilities) message handlers.
void install_bridge(Shell& shell, WebKitUserContentManager* content);

/// True when the page shown now is the application's own.
bool showing_app_page(const Shell& shell);

/// Run notifications through libnotify; `notify_init` must have been called.
std::shared_ptr<run::Notifier> make_notifier();

}  // namespace shell::desktop
