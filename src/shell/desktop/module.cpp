// The desktop module's entry: the window "main" with the menu bar and the web
// view, the setup step, and the event loop until the application ends.
#include <glib-unix.h>
#include <libnotify/notify.h>
#include <signal.h>

#include <string>

#include "shell/desktop/gtk_shell.hpp"
#include "shell/desktop_entry.hpp"
#include "shell/link.hpp"

#ifndef FERRULE_BUNDLE_ID
#error "FERRULE_BUNDLE_ID must give the application id"
#endif

namespace shell::desktop {

namespace {

// The window as the application declares it.
constexpr const char* WINDOW_LABEL = "main";
constexpr int INITIAL_WIDTH = 1180;
constexpr int INITIAL_HEIGHT = 760;
constexpr int MIN_WIDTH = 900;
constexpr int MIN_HEIGHT = 560;

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  request_quit(*static_cast<Shell*>(data));
  return TRUE;  // the window stays until the loop has ended
}

gboolean on_signal(gpointer data) {
  request_quit(*static_cast<Shell*>(data));
  return G_SOURCE_CONTINUE;
}

// SIGINT and SIGTERM end the application like Quit. The process may have
// blocked them in every thread (to wait for them elsewhere); the loop's own
// handlers only run where they are unblocked.
void end_on_termination_signals(Shell& shell) {
  g_unix_signal_add(SIGINT, on_signal, &shell);
  g_unix_signal_add(SIGTERM, on_signal, &shell);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

WebKitWebView* make_view(Shell& shell) {
  WebKitWebContext* context = webkit_web_context_get_default();
  install_scheme(shell, context);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(shell, content);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  return view;
}

void make_window(Shell& shell) {
  shell.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(shell.window), WINDOW_LABEL);
  gtk_window_set_role(shell.window, WINDOW_LABEL);
  gtk_window_set_title(shell.window, "ferrule");
  gtk_window_set_default_size(shell.window, INITIAL_WIDTH, INITIAL_HEIGHT);
  GdkGeometry hints{};
  hints.min_width = MIN_WIDTH;
  hints.min_height = MIN_HEIGHT;
  gtk_window_set_geometry_hints(shell.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  shell.accels = gtk_accel_group_new();
  gtk_window_add_accel_group(shell.window, shell.accels);
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete), &shell);

  shell.box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.box));
  shell.view = make_view(shell);
  gtk_box_pack_end(shell.box, GTK_WIDGET(shell.view), TRUE, TRUE, 0);
  install_navigation_policy(shell);
}

// The setup step: the window is looked up by its label (it always exists,
// being built just before); the translucent material has no equivalent here
// and counts as a failure that is ignored; then the run engine starts.
util::Status setup(Shell& shell) {
  if (shell.window == nullptr ||
      std::string(gtk_widget_get_name(GTK_WIDGET(shell.window))) != WINDOW_LABEL) {
    return util::fail("the window \"main\" is missing");
  }
  shell.host->setup(make_notifier());
  return {};
}

int run(DesktopHost& host, const DesktopServices& services, std::string& error) {
  // The program name is the application id: GTK gives it to the window system
  // (X11 WM_CLASS, Wayland app_id), which matches the window to the desktop
  // entry of the same name and its icon.
  g_set_prgname(FERRULE_BUNDLE_ID);
  g_set_application_name("ferrule");
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "the display cannot be opened";
    return -1;
  }
  // Without a notification server showing fails later; initialising never blocks.
  notify_init(FERRULE_BUNDLE_ID);
  gtk_window_set_default_icon_name(FERRULE_BUNDLE_ID);
  static Shell shell;  // lives until the process ends: late replies may refer to it
  shell.host = &host;
  shell.services = &services;
  make_window(shell);
  if (auto built = build_menu(shell); !built) {
    error = built.error();
    return -1;
  }
  services.set_menu_rebuilder([] { return build_menu(shell); });
  webkit_web_view_load_uri(shell.view, std::string(APP_START).c_str());
  gtk_widget_show_all(GTK_WIDGET(shell.window));
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));
  if (auto ready = setup(shell); !ready) {
    error = ready.error();
    return -1;
  }
  end_on_termination_signals(shell);
  gtk_main();
  host.on_exit();
  return 0;
}

}  // namespace

void request_quit(Shell& shell) {
  if (shell.quitting) return;
  shell.quitting = true;
  shell.host->on_exit_requested();
  gtk_main_quit();
}

}  // namespace shell::desktop

extern "C" __attribute__((visibility("default"))) int ferrule_desktop_run(
    shell::DesktopHost* host, const shell::DesktopServices* services, std::string* error) {
  static_assert(std::is_same_v<decltype(&ferrule_desktop_run), shell::DesktopEntry>);
  return shell::desktop::run(*host, *services, *error);
}
