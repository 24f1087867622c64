#pragma once
// The built executable in web mode, for the tests that drive it over HTTP:
// the process with its own home, its address lines, and raw sockets for the
// requests no polite client sends.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "proc/spawn.hpp"

namespace webtest {

inline constexpr auto PATIENCE = std::chrono::seconds(30);  // only guards against a hang

/// The long-term token the fixtures set (WORKHAND_WEB_TOKEN).
inline constexpr const char* TOKEN = "test-token";

// ferrule started in web mode on a free port with its own home, settings and
// workspace; killed with its whole group if a test ends early.
class WebFerrule {
 public:
  explicit WebFerrule(const std::filesystem::path& dir, std::vector<std::string> extra_env = {});
  ~WebFerrule();
  WebFerrule(const WebFerrule&) = delete;
  WebFerrule& operator=(const WebFerrule&) = delete;

  /// The first address line, as printed.
  const std::string& line() const { return line_; }
  pid_t pid() const { return child_.pid; }
  /// The next line printed on standard output (empty after PATIENCE without one).
  std::string next_line();
  /// The exit code after `sig`; none when the process did not exit by itself.
  std::optional<int> end_with(int sig);
  /// Peak and current resident memory in KiB (VmHWM, VmRSS).
  long peak_kib() const;
  long resident_kib() const;

 private:
  run::ChildProcess child_;
  std::string pending_;
  std::string line_;
};

struct Served {
  int port = 0;
  std::string code;  ///< the one-time sign-in code of the line
};

/// The port and code of an address line; port 0 when the line has another form.
Served parse_line(const std::string& line);

/// A TCP connection to 127.0.0.1:`port` from loopback address `from`; -1 when refused.
int connect_to(int port, const char* from = "127.0.0.1");

/// Sends all of `text`; false when the peer closed or reset the connection.
bool send_all(int fd, const std::string& text);

/// Reads until the status line and headers are in (or the peer ends, or
/// PATIENCE passes) and returns what came; empty when the peer closed at once.
std::string read_head(int fd);

/// The status code of a response head ("HTTP/1.1 413 ..."), 0 if none.
int status_of(const std::string& head);

/// Sends `text` on a new connection and returns the status of the answer (0 if none).
int raw_request(int port, const std::string& text);

}  // namespace webtest
