// Process entry: the role is chosen on the first argument alone, before anything
// else happens. The hook and credential roles touch no settings or workspace.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>

#include "acct/git_cred_main.hpp"
#include "app/command_line.hpp"
#include "app/exit_hook.hpp"
#include "app/startup.hpp"
#include "command/dispatch.hpp"
#include "guard/hook_main.hpp"
#include "run/engine.hpp"
#include "shell/desktop.hpp"
#include "shell/web_mode.hpp"

#ifndef FERRULE_VERSION
#error "FERRULE_VERSION must give the application's version"
#endif

namespace {

// The engine's threads are never joined and may still be running: end the
// process without static destructors pulling state from under them.
[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

[[noreturn]] void startup_failed(const std::string& why) {
  std::fprintf(stderr, "启动失败: %s\n", why.c_str());
  end_process(1);
}

// SIGINT and SIGTERM are blocked before any thread starts, so every thread
// (and the login shell start-up runs) inherits the mask and only the waiter of
// `end_on_termination_signal` receives them.
sigset_t block_termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

void end_on_termination_signal(const app::App& state, const sigset_t& set) {
  std::thread([state, set] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    app::shutdown(state);
    end_process(0);
  }).detach();
}

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Web mode when asked for, and instead of failing where no display exists.
bool web_mode_chosen() {
  return env_set("WORKHAND_WEB") || (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY"));
}

shell::DesktopHost make_host(const app::App& state) {
  shell::DesktopHost host{state, {}, {}, {}, {}, {}, FERRULE_VERSION};
  host.dispatch = [state](std::string_view name, std::string_view args, app::Reply reply) {
    app::dispatch(state, name, args, reply);
  };
  host.asset = shell::find_asset;
  host.setup = [state](std::shared_ptr<run::Notifier> notifier) {
    run::start_engine(state, std::move(notifier));
  };
  host.on_exit_requested = app::on_exit_requested;
  host.on_exit = [state] { app::shutdown(state); };
  return host;
}

int run_application() {
  const bool web = web_mode_chosen();
  std::optional<shell::WebOptions> web_options;
  if (web) {
    // A refused address or token ends start-up before anything is touched.
    const char* address = std::getenv("WORKHAND_WEB");
    auto options = shell::web_options(address && *address ? address : nullptr,
                                      std::getenv("WORKHAND_WEB_TOKEN"));
    if (!options) startup_failed(options.error());
    web_options = std::move(*options);
  }
  try {
    const sigset_t signals = block_termination_signals();
    util::Result<app::App> started = app::start();
    if (!started) startup_failed(started.error());
    app::App state = std::move(*started);
    end_on_termination_signal(state, signals);
    const shell::DesktopHost host = make_host(state);
    auto ended = web ? shell::run_web(host, *web_options) : shell::run_desktop(host);
    if (!ended) startup_failed(ended.error());
    end_process(*ended);
  } catch (const std::exception& e) {
    startup_failed(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view role = argv[1];
    if (role == "--guard") return guard::hook_main();
    if (role == "--git-cred") return acct::git_cred_main(argc, argv);
  }
  const app::CommandLine line = app::read_command_line(argc, argv, FERRULE_VERSION);
  if (line.action != app::CommandLine::Action::run) {
    std::fputs(line.text.c_str(), line.action == app::CommandLine::Action::print ? stdout : stderr);
    return line.status;
  }
  return run_application();
}
