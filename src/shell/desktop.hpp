#pragma once
// The desktop front end: the window with the page, the menu bar and the run
// notifications. Its code lives in a module loaded only by the desktop role,
// so that the hook and credential roles never map GTK or WebKit.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "command/dispatch.hpp"
#include "run/notifier.hpp"
#include "shell/assets.hpp"
#include "util/result.hpp"

namespace shell {

/// What the desktop module needs from the core; every callback is called on the
/// user-interface thread unless it says otherwise.
struct DesktopHost {
  app::App app;
  /// Runs one command (see app::dispatch); the reply may come from another thread.
  std::function<void(std::string_view name, std::string_view args, app::Reply reply)> dispatch;
  /// The embedded page file at `path` ("index.html", "vendor/marked.min.js", ...).
  std::function<std::optional<Asset>(std::string_view path)> asset;
  /// Called once, after the window exists: starts the run engine with the
  /// shell's notifier.
  std::function<void(std::shared_ptr<run::Notifier> notifier)> setup;
  /// The user asked to quit or closed the window.
  std::function<void()> on_exit_requested;
  /// The event loop has ended: kills the running agent and waits for its record.
  std::function<void()> on_exit;
  /// The application's version, e.g. "0.1.0".
  std::string version;
};

/// Loads the desktop module and runs the window until the application ends.
/// Error: the module or the display is unavailable, or the window cannot be
/// built (the caller reports "启动失败" and the text).
util::Result<int> run_desktop(DesktopHost host);

}  // namespace shell
