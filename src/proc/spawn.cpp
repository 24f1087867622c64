#include "proc/spawn.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <optional>

#include "proc/spawn_child.hpp"
#include "util/files.hpp"

namespace run {

namespace {

using util::UniqueFd;

struct Pipe {
  UniqueFd read, write;
};

util::Result<Pipe> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return util::fail(util::os_error(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Null-terminated pointer arrays into strings that outlive the fork.
std::vector<char*> c_array(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const auto& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

void set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The child's exec verdict: 0 bytes when exec succeeded (the close-on-exec end
// closed), else the child's errno.
std::optional<int> read_report(int fd) {
  int code = 0;
  ssize_t n;
  do {
    n = read(fd, &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof code)) return code;
  return std::nullopt;
}

}  // namespace

util::Result<ChildProcess> spawn(const Command& cmd) {
  std::error_code ec;
  const std::string program = std::filesystem::absolute(cmd.program, ec).string();
  const std::string cwd = cmd.cwd.string();
  std::vector<std::string> args{program};
  args.insert(args.end(), cmd.args.begin(), cmd.args.end());
  std::vector<char*> argv = c_array(args);
  std::vector<char*> envp = c_array(cmd.env);

  std::array<Pipe, 4> pipes;  // stdin, stdout, stderr, exec report
  for (auto& p : pipes) {
    auto made = make_pipe();
    if (!made) return util::fail(made.error());
    p = std::move(*made);
  }
  const ChildPlan plan{program.c_str(),      argv.data(),         envp.data(),
                       cwd.c_str(),          pipes[0].read.get(), pipes[1].write.get(),
                       pipes[2].write.get(), pipes[3].write.get()};
  const pid_t pid = fork();
  if (pid < 0) return util::fail(util::os_error(errno));
  if (pid == 0) exec_child(plan);

  // Also set here, so that the group exists before anyone signals it.
  setpgid(pid, pid);
  pipes[0].read.reset();
  pipes[1].write.reset();
  pipes[2].write.reset();
  pipes[3].write.reset();
  if (auto code = read_report(pipes[3].read.get())) {
    reap(pid);
    return util::fail(util::os_error(*code));
  }
  ChildProcess child{pid, std::move(pipes[0].write), std::move(pipes[1].read),
                     std::move(pipes[2].read)};
  set_nonblocking(child.in.get());
  set_nonblocking(child.out.get());
  set_nonblocking(child.err.get());
  return child;
}

ssize_t write_some(int fd, const char* data, size_t size) {
  // SIGPIPE from write() goes to the writing thread: block it here and take it
  // back if it came, so that a vanished reader costs EPIPE and nothing more.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n;
  do {
    n = write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  const int saved = errno;
  if (n < 0 && saved == EPIPE && !sigismember(&old, SIGPIPE)) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

bool has_exited(pid_t pid) {
  siginfo_t info{};
  int r;
  do {
    r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  // An error here means there is no such child of ours: nothing left to wait for.
  return r < 0 || info.si_pid == pid;
}

std::optional<int> reap(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r == pid && WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

}  // namespace run
