#pragma once
// Running code as if the machine were out of memory: in a child process whose
// address space may grow only a little, so that a large allocation fails
// there (std::bad_alloc) while this test process stays whole.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

namespace testkit {

/// Runs `body` in a forked child whose address space may grow by `headroom`
/// bytes. `body` returns an empty text when all its checks held, otherwise what
/// went wrong. Returns that text, or how the child ended when it did not return
/// (an uncaught exception ends it with SIGABRT).
inline std::string in_short_memory(size_t headroom, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    const std::string failure = body();
    (void)!write(fds[1], failure.data(), failure.size());
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return out + "child ended by signal " + std::to_string(WTERMSIG(status));
  return out;
}

}  // namespace testkit
