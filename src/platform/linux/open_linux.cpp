// Linux: the desktop's opener is xdg-open, found in the search path.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/open.hpp"
#include "util/files.hpp"

namespace platform {

util::Status open_detached(const std::string& path) {
  // Our threads block SIGINT and SIGTERM to receive them in one place; the
  // opener starts with every signal unblocked and at its default action.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string program = "xdg-open";
  std::string arg = path;
  char* argv[] = {program.data(), arg.data(), nullptr};
  std::vector<std::string> env = platform::child_environment();
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // glibc's posix_spawnp reports a failed exec (missing program) as its result.
  const int err = posix_spawnp(&pid, "xdg-open", nullptr, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  if (err != 0) return util::fail(util::os_error(err));
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the reaper: wait here rather than leave a zombie.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return {};
}

}  // namespace platform
