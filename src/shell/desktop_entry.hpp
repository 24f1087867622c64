#pragma once
// The one entry point the desktop module exports, shared by the module and the
// loader that finds it beside the executable.
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "command/dispatch.hpp"
#include "shell/desktop.hpp"
#include "shell/menu.hpp"

namespace shell {

/// The core services the module reaches through the loader, so that the module
/// never calls into the core itself (it links none of it).
struct DesktopServices {
  /// The menu bar in the current language.
  std::function<Menu()> menu;
  /// Installs the menu rebuilder on the host's App (App::set_menu_rebuilder).
  std::function<void(app::App::MenuRebuilder rebuild)> set_menu_rebuilder;
  /// Hands `url` to the system's URL opener when it is an http or https
  /// address; anything else opens nothing.
  std::function<void(std::string_view url)> open_url;
  /// Runs several of the page's calls: `text` and the answer's text are those
  /// of web mode's POST /batch (app::run_batch, through the host's dispatcher).
  /// A malformed batch answers `bad_request` with the reason as a JSON string.
  /// The reply may come from another thread.
  std::function<void(std::string_view text, app::Reply reply)> batch;
};

/// Runs the window until the application ends and returns the exit code; on a
/// failure before the event loop (no display, no window) returns -1 with the
/// description in `*error`. Called once, on the main thread.
using DesktopEntry = int (*)(DesktopHost* host, const DesktopServices* services,
                             std::string* error);

}  // namespace shell

#define FERRULE_DESKTOP_ENTRY_NAME "ferrule_desktop_run"
