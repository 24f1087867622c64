#include "proc/spawn_child.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace run {

namespace {

[[noreturn]] void report_and_exit(int report) {
  int code = errno;
  while (write(report, &code, sizeof code) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// Moves a descriptor off 0, 1 and 2, so that wiring one stream never
// overwrites the pipe end another still needs.
int above_std(int fd, int report) {
  if (fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) report_and_exit(report);
  return moved;
}

void wire(int fd, int target, int report) {
  while (dup2(fd, target) < 0) {
    if (errno != EINTR) report_and_exit(report);
  }
}

}  // namespace

void exec_child(const ChildPlan& plan) noexcept {
  setpgid(0, 0);
  // Ignored signals and the blocked mask survive exec; the agent must start clean.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  }
  // The pipe ends sit on 0, 1 or 2 themselves when this process had those closed.
  const int report = above_std(plan.report, plan.report);
  const int in = above_std(plan.in, report);
  const int out = above_std(plan.out, report);
  const int err = above_std(plan.err, report);
  wire(in, 0, report);
  wire(out, 1, report);
  wire(err, 2, report);
  if (chdir(plan.cwd) != 0) report_and_exit(report);
  execve(plan.program, plan.argv, plan.envp);
  report_and_exit(report);
}

}  // namespace run
