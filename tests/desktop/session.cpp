/*
 * Starts child programs with posix_spawn, waits for them by polling, and builds a throwaway X
 * server and a screenshot helper on top. `eventually` is the shared waiting loop: Process::wait
 * polls waitpid through it, and VirtualDisplay polls for the server's socket file. A Process owns
 * its child through pid_, which stays positive until wait has seen the end, so the destructor can
 * tell whether a child is left to kill and reap.
 */
#include "desktop/session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace desktop_test {

namespace fs = std::filesystem;

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const fs::path& log) {
  // posix_spawnp takes arrays of mutable `char*` ended by a null pointer. These copies own the
  // bytes, so they must outlive the call and not change once the pointers are taken.
  std::vector<std::string> a = argv;
  std::vector<std::string> e = env;
  std::vector<char*> av;
  for (auto& s : a) av.push_back(s.data());
  av.push_back(nullptr);
  std::vector<char*> ev;
  for (auto& s : e) ev.push_back(s.data());
  ev.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no signal blocked, whatever the calling thread blocks, so a later
  // SIGTERM can reach it.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  const int err = posix_spawnp(&pid_, av[0], &actions, &attr, av.data(), ev.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Process::~Process() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void Process::signal(int sig) const {
  if (pid_ > 0) ::kill(pid_, sig);
}

int Process::wait(std::chrono::milliseconds limit) {
  int status = 0;
  const bool ended = eventually(
      [&] {
        // 0 means the child still runs and an interrupted call is tried again.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        return r == pid_ || (r < 0 && errno != EINTR);
      },
      limit);
  if (!ended) return -1;  // the destructor kills it
  // The child is reaped and its number may be reused, so neither `signal` nor the destructor may
  // use it again.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // `done` is asked before the clock, so it runs at least once even with a limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

VirtualDisplay::VirtualDisplay(const fs::path& log) {
  for (int n = 90; n < 400; ++n) {
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const fs::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (fs::exists(socket) || fs::exists(lock)) continue;
    name_ = ":" + std::to_string(n);
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", name_, "-screen", "0", "1280x900x24", "-nolisten", "tcp",
                                 "-noreset"},
        std::vector<std::string>{"PATH=/usr/bin:/bin"}, log);
    ready_ = eventually([&] { return fs::exists(socket); }, std::chrono::seconds(20));
    if (ready_) return;
    server_.reset();  // another server took the number first: try the next
  }
}

VirtualDisplay::~VirtualDisplay() {
  // A server that outlasts the 10 seconds is killed when server_ is destroyed.
  if (server_) {
    server_->signal(SIGTERM);
    server_->wait(std::chrono::seconds(10));
  }
}

bool screenshot(const std::string& display, const fs::path& png) {
  Process import({"import", "-display", display, "-window", "root", png.string()},
                 {"PATH=/usr/bin:/bin"}, png.string() + ".log");
  return import.wait(std::chrono::seconds(30)) == 0 && fs::exists(png);
}

}  // namespace desktop_test
