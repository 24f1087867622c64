#pragma once
// Starting a child program as the leader of its own process group, with its
// standard input, output and error on pipes to this process.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace run {

struct Command {
  std::filesystem::path program;  ///< made absolute against this process's folder
  std::vector<std::string> args;  ///< the arguments after the program's own name
  std::filesystem::path cwd;      ///< working folder of the child
  std::vector<std::string> env;   ///< the child's whole environment, "NAME=value"
};

/// A started child. The descriptors are this process's ends of the pipes, all
/// non-blocking and close-on-exec. The caller must reap `pid`.
struct ChildProcess {
  pid_t pid = -1;      ///< also the id of the child's process group
  util::UniqueFd in;   ///< write end of the child's standard input
  util::UniqueFd out;  ///< read end of its standard output
  util::UniqueFd err;  ///< read end of its standard error
};

/// Starts `cmd.program`. The child is a new process group's leader (set in
/// both processes, so no signal to the group can miss it), with every signal
/// unblocked and at its default action. Fails with the system's error text when
/// the pipes cannot be made, the fork fails, the folder cannot be entered or the
/// program cannot be executed; a child that failed is already reaped.
util::Result<ChildProcess> spawn(const Command& cmd);

/// Writes as much of `data` as the non-blocking descriptor takes now, retrying
/// on EINTR. Returns the byte count, or -1 with errno set (EAGAIN when full).
/// Never raises SIGPIPE: a reader that has gone away gives EPIPE.
ssize_t write_some(int fd, const char* data, size_t size);

/// True once the child has ended. Does not reap it: while it is unreaped its
/// process id, and so its group's id, cannot be given to another process.
bool has_exited(pid_t pid);

/// Waits for the child to end and reaps it. The exit code when it exited, none
/// when a signal ended it or the status cannot be read.
std::optional<int> reap(pid_t pid);

}  // namespace run
