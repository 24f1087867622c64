// Finds the desktop module (platform::module_file), loads it (GTK, WebKit and
// libnotify come with it) and runs its entry with the host.
#include <utility>

#include "command/batch.hpp"
#include "history/run.hpp"
#include "platform/dynlib.hpp"
#include "platform/open.hpp"
#include "shell/desktop.hpp"
#include "shell/desktop_entry.hpp"
#include "shell/link.hpp"
#include "util/json.hpp"

#ifndef FERRULE_DESKTOP_MODULE
#error "FERRULE_DESKTOP_MODULE must name the desktop module's file"
#endif

namespace shell {

namespace {

DesktopServices services_for(const DesktopHost& host) {
  const app::App& state = host.app;
  DesktopServices s;
  s.menu = describe_menu;
  s.set_menu_rebuilder = [copy = state](app::App::MenuRebuilder rebuild) mutable {
    copy.set_menu_rebuilder(std::move(rebuild));
  };
  s.open_url = [](std::string_view url) {
    // Only web links leave the application; a failure to start the opener has
    // no one to tell (the page's call has already been answered).
    if (link_kind(url) == LinkKind::web) (void)platform::open_detached(std::string(url));
  };
  s.batch = [dispatch = host.dispatch](std::string_view text, app::Reply reply) {
    auto calls = app::parse_batch(text);
    if (!calls)
      return reply({app::Answer::Kind::bad_request, run::compact_json(util::Json(calls.error()))});
    app::run_batch(std::move(*calls), dispatch, [reply](std::string out) {
      reply({app::Answer::Kind::ok, std::move(out)});
    });
  };
  return s;
}

}  // namespace

util::Result<int> run_desktop(DesktopHost host) {
  const auto file = platform::module_file(FERRULE_DESKTOP_MODULE);
  if (!file) return util::fail(file.error());
  const auto module = platform::load_module(*file);
  if (!module) return util::fail("desktop module: " + module.error());
  const auto symbol = platform::module_symbol(*module, FERRULE_DESKTOP_ENTRY_NAME);
  if (!symbol) return util::fail("desktop module: " + symbol.error());
  const DesktopServices services = services_for(host);
  std::string error;
  const int code = reinterpret_cast<DesktopEntry>(*symbol)(&host, &services, &error);
  if (code < 0)
    return util::fail(error.empty() ? std::string("the window could not be built") : error);
  return code;
}

}  // namespace shell
