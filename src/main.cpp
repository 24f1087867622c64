// Process entry: the role is chosen on the first argument alone, before anything
// else happens. The hook and credential roles touch no settings or workspace.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "acct/git_cred_main.hpp"
#include "app/exit_hook.hpp"
#include "app/startup.hpp"
#include "guard/hook_main.hpp"
#include "run/engine.hpp"

namespace {

// Until the desktop shell exists the application lives until SIGINT or SIGTERM.
// The two are blocked before any thread starts, so every thread inherits the
// mask and only sigwait receives them.
sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void wait_for_termination(const sigset_t& set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
}

int run_desktop() {
  const sigset_t set = termination_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    app::App state = app::start();
    // The run engine: scheduler and worker threads. No desktop notifications
    // until the desktop shell supplies a notifier.
    run::start_engine(state, nullptr);
    wait_for_termination(set);
    app::shutdown(state);
    // The engine's threads are never joined and may still be running: end the
    // process without static destructors pulling state from under them.
    std::fflush(nullptr);
    std::_Exit(0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "启动失败: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view role = argv[1];
    if (role == "--guard") return guard::hook_main();
    if (role == "--git-cred") return acct::git_cred_main(argc, argv);
  }
  return run_desktop();
}
