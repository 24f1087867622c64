#pragma once
// What the window tests start for themselves: a private X server (Xvfb) on a
// free display number, and programs run on it with a chosen environment.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace desktop_test {

/// A started child; killed (SIGKILL) and reaped when dropped while running.
class Process {
 public:
  /// Starts `argv` with exactly `env`, standard output and error to `log`.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::filesystem::path& log);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig) const;
  /// Waits at most `limit` for the end; the exit code, -1 for a signal or a
  /// child still running at the limit (which is then killed).
  int wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
};

/// Xvfb on the first free display number from 90, until dropped.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::filesystem::path& log);
  /// Ends the server with SIGTERM, so that it removes its socket and lock.
  ~VirtualDisplay();
  /// ":N"
  const std::string& name() const { return name_; }
  bool ready() const { return ready_; }

 private:
  std::string name_;
  bool ready_ = false;
  std::unique_ptr<Process> server_;
};

/// Polls `done` every 50 ms until it holds or `limit` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit);

/// Saves the whole screen of `display` as a PNG file with ImageMagick's
/// `import`. False when it is missing or fails.
bool screenshot(const std::string& display, const std::filesystem::path& png);

}  // namespace desktop_test
