/*
 * Starts the ferrule executable as a child process with a fixed environment and talks to it over
 * raw loopback sockets. The constructor waits for the first printed line, parse_line takes the
 * port and code out of it, and connect_to, send_all and read_head then carry a request, which
 * raw_request joins into one call. Waits for output and for response heads poll in short steps up
 * to PATIENCE.
 */
#include "shell/web_ferrule.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <stdexcept>

namespace webtest {

namespace fs = std::filesystem;

WebFerrule::WebFerrule(const fs::path& dir, std::vector<std::string> extra_env) {
  const char* bin = std::getenv("FERRULE_BIN");
  if (bin == nullptr) throw std::runtime_error("FERRULE_BIN is not set");
  std::vector<std::string> env = {"HOME=" + (dir / "home").string(),
                                  "WORKHAND_SETTINGS=" + (dir / "settings.json").string(),
                                  "WORKHAND_WEB=127.0.0.1:0",
                                  "PATH=/usr/bin:/bin",
                                  "LANG=C",
                                  "SHELL=/bin/sh"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  auto child = run::spawn({bin, {}, dir, env});
  if (!child) throw std::runtime_error(child.error());
  child_ = std::move(*child);
  // The tests write nothing to the child's standard input, so this end is given up at once.
  child_.in.reset();
  line_ = next_line();
}

WebFerrule::~WebFerrule() {
  // A negative pid signals the whole process group, so helpers started by the child end too. After
  // end_with the pid is -1 and nothing is left to kill.
  if (child_.pid > 0) {
    ::kill(-child_.pid, SIGKILL);
    run::reap(child_.pid);
  }
}

std::optional<int> WebFerrule::end_with(int sig) {
  ::kill(child_.pid, sig);
  const auto code = run::reap(child_.pid);
  // Once reaped, the number may be reused by another process, so the destructor must not signal
  // it.
  child_.pid = -1;
  return code;
}

// One read may bring several lines, so the rest waits in pending_: from "a\nb" the call returns
// "a\n" and keeps "b". If the stream ends or time runs out first, the unfinished text is returned
// without a line break.
std::string WebFerrule::next_line() {
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (pending_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{child_.out.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(child_.out.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n > 0) pending_.append(buf, static_cast<size_t>(n));
  }
  const size_t end = pending_.find('\n');
  if (end == std::string::npos) return std::exchange(pending_, "");
  std::string line = pending_.substr(0, end + 1);
  pending_.erase(0, end + 1);
  return line;
}

namespace {

long status_kib(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // A line such as "VmRSS:   1234 kB" gives 1234, as stol skips the blanks and stops at the
    // unit. Without a matching line the result is -1.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

}  // namespace

long WebFerrule::peak_kib() const { return status_kib(child_.pid, "VmHWM"); }
long WebFerrule::resident_kib() const { return status_kib(child_.pid, "VmRSS"); }

Served parse_line(const std::string& line) {
  std::smatch m;
  static const std::regex shape(R"(^ferrule web: http://127\.0\.0\.1:(\d+)/#token=([^\s]+)\n$)");
  if (!std::regex_match(line, m, shape)) return {};
  return {std::stoi(m[1]), m[2]};
}

int connect_to(int port, const char* from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
    ::close(fd);
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed connection
    // into an error instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string read_head(int fd) {
  std::string got;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (got.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

int status_of(const std::string& head) {
  // The prefix is 9 characters and the code 3 more, so anything under 12 has no full code.
  if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 12) return 0;
  return std::stoi(head.substr(9, 3));
}

int raw_request(int port, const std::string& text) {
  const int fd = connect_to(port);
  if (fd < 0) return 0;
  (void)send_all(fd, text);
  // The answer is read even if sending failed, because the server may reply and close before
  // taking the whole request.
  const int status = status_of(read_head(fd));
  ::close(fd);
  return status;
}

}  // namespace webtest
