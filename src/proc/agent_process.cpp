#include "proc/agent_process.hpp"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "proc/line_splitter.hpp"
#include "proc/process_group.hpp"
#include "proc/running_agents.hpp"
#include "proc/stall_watch.hpp"

namespace run {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the loop looks at the stop request and the agent's exit.
constexpr milliseconds TICK{100};
// How long output is still read after the agent has exited while something
// else keeps its pipes open.
constexpr milliseconds DRAIN{2000};
// Bytes taken from one stream per pass, so that neither stream starves the other.
constexpr size_t READ_BUDGET = size_t{1} << 20;

struct Stream {
  util::UniqueFd fd;
  LineSplitter lines;
  const std::function<void(std::string_view)>* sink;

  bool open() const { return fd.valid(); }
  void deliver(std::string_view line) const {
    if (*sink) (*sink)(line);
  }
  void close() {
    lines.finish([this](std::string_view l) { deliver(l); });
    fd.reset();
  }
  // Reads what is there now; closes the stream at its end or on an error.
  void pump() {
    std::array<char, 65536> buf;
    for (size_t taken = 0; taken < READ_BUDGET;) {
      const ssize_t n = read(fd.get(), buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) return close();
      lines.feed(std::string_view(buf.data(), static_cast<size_t>(n)),
                 [this](std::string_view l) { deliver(l); });
      taken += static_cast<size_t>(n);
    }
  }
};

class Supervisor {
 public:
  Supervisor(ChildProcess child, std::string_view input, const Supervision& sup)
      : sup_(sup),
        pid_(child.pid),
        in_(std::move(child.in)),
        input_(input),
        out_{std::move(child.out), LineSplitter(), &sup.on_out},
        err_{std::move(child.err), LineSplitter(), &sup.on_err} {
    if (input_.empty()) in_.reset();
  }
  // Left by an exception from a handler: nothing of the agent may outlive it.
  ~Supervisor() {
    if (reaped_) return;
    end_group(pid_, sup_.mark, milliseconds(0));
    unregister_agent(pid_);
    reap(pid_);
  }
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  AgentEnd run() {
    const auto deadline = Clock::now() + sup_.limit;
    StopReason stop = StopReason::none;
    while (!done()) {
      const auto now = Clock::now();
      if (sup_.stop_requested && sup_.stop_requested())
        stop = StopReason::stopped;
      else if (now >= deadline)
        stop = StopReason::timeout;
      else
        stop = watch(now);
      if (stop != StopReason::none) break;
      poll_once(std::min({deadline - now, Clock::duration(TICK)}));
    }
    // Ended on request, or the agent left processes behind: end the group.
    if (stop != StopReason::none || group_alive(pid_, sup_.mark))
      end_group(pid_, sup_.mark, stop == StopReason::stalled ? STALL_TERM_GRACE : TERM_GRACE);
    in_.reset();
    unregister_agent(pid_);
    if (sup_.on_before_reap) sup_.on_before_reap();
    reaped_ = true;
    return AgentEnd{pid_, stop, reap(pid_)};
  }

 private:
  // The stall watchdog and the wait after the result line.
  StopReason watch(Clock::time_point now) {
    if (sup_.result_grace.count() > 0 && sup_.result_written) {
      if (!result_at_ && sup_.result_written()) result_at_ = now;
      if (result_at_ && now - *result_at_ >= sup_.result_grace) return StopReason::after_result;
    }
    if (sup_.stall.count() == 0) return StopReason::none;
    if (!stall_) {
      stall_.emplace(sup_.stall, [this] { return group_cpu_seconds(pid_, sup_.mark); }, now);
    }
    if (sup_.progress) {
      const uint64_t seen = sup_.progress();
      if (seen != progress_seen_) {
        progress_seen_ = seen;
        stall_->progress(now);
      }
    }
    return stall_->stalled(now) ? StopReason::stalled : StopReason::none;
  }

  bool done() {
    if (!exited_at_ && has_exited(pid_)) exited_at_ = Clock::now();
    if (!exited_at_) return false;
    if (!out_.open() && !err_.open()) return true;
    return Clock::now() - *exited_at_ >= DRAIN;
  }

  void poll_once(Clock::duration wait) {
    std::array<pollfd, 3> fds{};
    nfds_t n = 0;
    if (out_.open()) fds[n++] = {out_.fd.get(), POLLIN, 0};
    if (err_.open()) fds[n++] = {err_.fd.get(), POLLIN, 0};
    if (in_.valid()) fds[n++] = {in_.get(), POLLOUT, 0};
    const int ms =
        static_cast<int>(std::max<long>(1, std::chrono::ceil<milliseconds>(wait).count()));
    if (poll(fds.data(), n, ms) <= 0) return;  // time up, or EINTR: look again
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out_.fd.get())
        out_.pump();
      else if (fds[i].fd == err_.fd.get())
        err_.pump();
      else
        write_input();
    }
  }

  void write_input() {
    while (written_ < input_.size()) {
      const ssize_t n = write_some(in_.get(), input_.data() + written_, input_.size() - written_);
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) break;  // the agent closed its input: the rest is not wanted
      written_ += static_cast<size_t>(n);
    }
    in_.reset();
  }

  const Supervision& sup_;
  pid_t pid_;
  util::UniqueFd in_;
  std::string_view input_;
  size_t written_ = 0;
  Stream out_, err_;
  std::optional<Clock::time_point> exited_at_;
  std::optional<Clock::time_point> result_at_;
  std::optional<StallWatch> stall_;
  uint64_t progress_seen_ = 0;
  bool reaped_ = false;
};

}  // namespace

util::Result<AgentEnd> run_agent(const Command& cmd, std::string_view input,
                                 const Supervision& sup) {
  auto child = spawn(cmd);
  if (!child) return util::fail(child.error());
  register_agent(child->pid, sup.mark);
  if (sup.on_start) sup.on_start(child->pid);
  return Supervisor(std::move(*child), input, sup).run();
}

}  // namespace run
