// Web mode under hostile load (bench/web_load_bench.sh starts ferrule): 64
// clients sending one header line a second, and hostile bodies (gzip bombs,
// endless chunked bodies, huge declared lengths, with and without the token),
// 1 GB paced over the run, while a real request is timed every 250 ms.
// Reports the real requests' latencies and ferrule's resident memory and
// processor time, idle (10 s of real requests alone) and under load.
// Loopback only; every loop is bounded in count or time.
//
// Usage: web_load_bench PORT PID TOKEN GZIP_BOMB_FILE [SECONDS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int port = 0;
std::string host_line;
std::string auth_line;

int connect_local() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

// Bytes the kernel took; stops at the first refusal.
size_t send_some(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

long proc_status_kib(int pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

// User plus system time of the process, in seconds.
double cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One real request; its latency in ms, or -1 when it got no 200.
double real_request() {
  const auto start = Clock::now();
  const int fd = connect_local();
  if (fd < 0) return -1;
  const std::string req = "POST /api/overview HTTP/1.1\r\n" + host_line + auth_line +
                          "Content-Length: 2\r\nConnection: close\r\n\r\n{}";
  send_some(fd, req.data(), req.size());
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  ssize_t n = 1;
  while (n > 0 && ::poll(&p, 1, 10000) > 0 && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
    got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (got.rfind("HTTP/1.1 200", 0) != 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Real requests every 250 ms until `until`: their latencies (sorted) and failures.
struct Timed {
  std::vector<double> ms;
  int failed = 0;
  double at(double q) const {
    return ms.empty() ? -1.0 : ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
  }
};

Timed time_requests(Clock::time_point until) {
  Timed out;
  while (Clock::now() < until) {
    const double ms = real_request();
    if (ms < 0) {
      ++out.failed;
    } else {
      out.ms.push_back(ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  std::sort(out.ms.begin(), out.ms.end());
  return out;
}

struct Hostile {
  const char* name;
  std::string head;
  bool chunked;  // endless chunked body, else the bomb
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s PORT PID TOKEN GZIP_BOMB_FILE [SECONDS]\n", argv[0]);
    return 64;
  }
  port = std::stoi(argv[1]);
  const int pid = std::stoi(argv[2]);
  host_line = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  auth_line = std::string("Authorization: Bearer ") + argv[3] + "\r\n";
  std::ifstream bomb_in(argv[4], std::ios::binary);
  const std::string bomb((std::istreambuf_iterator<char>(bomb_in)),
                         std::istreambuf_iterator<char>());
  const int seconds = argc > 5 ? std::stoi(argv[5]) : 60;
  constexpr size_t GOAL = 1000ull * 1000 * 1000;
  constexpr int SLOW = 64;
  constexpr int HOSTILE_THREADS = 8;

  const std::string len = "Content-Length: " + std::to_string(bomb.size()) + "\r\n";
  const std::vector<Hostile> kinds = {
      {"gzip bomb, no token",
       "POST /api/overview HTTP/1.1\r\n" + host_line + len + "Content-Encoding: gzip\r\n\r\n",
       false},
      {"gzip bomb, token",
       "POST /batch HTTP/1.1\r\n" + host_line + auth_line + len + "Content-Encoding: gzip\r\n\r\n",
       false},
      {"gzip bomb, wrong Host",
       "POST /api/overview HTTP/1.1\r\nHost: evil.example\r\n" + len +
           "Content-Encoding: gzip\r\n\r\n",
       false},
      {"endless chunked, token",
       "POST /api/overview HTTP/1.1\r\n" + host_line + auth_line +
           "Transfer-Encoding: chunked\r\n\r\n",
       true},
      {"endless chunked, no token",
       "POST /batch HTTP/1.1\r\n" + host_line + "Transfer-Encoding: chunked\r\n\r\n", true},
      {"1 GB declared, token",
       "POST /api/overview HTTP/1.1\r\n" + host_line + auth_line +
           "Content-Length: 1000000000\r\n\r\n",
       true},
  };
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'z') + "\r\n";

  // Idle figures first: the same real requests for 10 s without load.
  const double cpu_idle_start = cpu_seconds(pid);
  const Timed idle = time_requests(Clock::now() + std::chrono::seconds(10));
  const double cpu_before = cpu_seconds(pid);
  const long idle_rss = proc_status_kib(pid, "VmRSS:");
  const long idle_hwm = proc_status_kib(pid, "VmHWM:");

  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::atomic<size_t> sent{0};
  std::atomic<size_t> hostile_connections{0};
  std::atomic<bool> done{false};
  auto over = [&] { return done.load() || Clock::now() > end; };

  // The slow clients: one header line a second each, a new connection when cut.
  std::atomic<size_t> slow_cuts{0};
  std::thread slow([&] {
    std::vector<int> fds(SLOW, -1);
    int line = 0;
    while (!over()) {
      for (int& fd : fds) {
        if (fd >= 0 && readable(fd)) {  // answered or cut: either way, gone
          ::close(fd);
          fd = -1;
          ++slow_cuts;
        }
        if (fd < 0) {
          fd = connect_local();
          const std::string start_line = "GET / HTTP/1.1\r\n" + host_line;
          if (fd >= 0) send_some(fd, start_line.data(), start_line.size());
          continue;
        }
        const std::string h = "X-Slow-" + std::to_string(line) + ": x\r\n";
        if (send_some(fd, h.data(), h.size()) < h.size()) {
          ::close(fd);
          fd = -1;
          ++slow_cuts;
        }
      }
      ++line;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  });

  std::vector<std::thread> hostile;
  for (int t = 0; t < HOSTILE_THREADS; ++t) {
    hostile.emplace_back([&, t] {
      size_t round = static_cast<size_t>(t);
      while (!over()) {
        // Paced so that the 1 GB spreads over the whole run.
        const double share = std::chrono::duration<double>(Clock::now() - start).count() / seconds;
        if (static_cast<double>(sent.load()) > share * GOAL) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          continue;
        }
        const Hostile& kind = kinds[round % kinds.size()];
        round += HOSTILE_THREADS;
        const int fd = connect_local();
        if (fd < 0) continue;
        ++hostile_connections;
        send_some(fd, kind.head.data(), kind.head.size());
        // Up to 64 MiB a connection, until the server answers or lets go.
        size_t mine = 0;
        while (mine < 64u * 1024 * 1024 && !readable(fd) && !over()) {
          const std::string& piece = kind.chunked ? chunk : bomb;
          const size_t n = send_some(fd, piece.data(), piece.size());
          mine += n;
          if (n < piece.size() || !kind.chunked) break;
        }
        ::close(fd);
        if ((sent += mine) >= GOAL) return;
      }
    });
  }

  std::this_thread::sleep_for(std::chrono::seconds(1));  // let the load build up
  const Timed loaded = time_requests(end);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  const double cpu_load_end = cpu_seconds(pid);
  for (auto& h : hostile) h.join();
  slow.join();
  const long peak_hwm = proc_status_kib(pid, "VmHWM:");

  std::printf(
      "load: %.1f s, %.0f MB of hostile bodies sent over %zu connections, %zu slow-client "
      "cuts, %d slow clients\n",
      elapsed, static_cast<double>(sent.load()) / 1e6, hostile_connections.load(), slow_cuts.load(),
      SLOW);
  for (const auto& [name, t] :
       {std::pair<const char*, const Timed&>{"idle", idle}, {"under load", loaded}})
    std::printf(
        "real requests %s: %zu answered, %d failed; latency median %.1f ms, p99 %.1f ms, "
        "max %.1f ms\n",
        name, t.ms.size(), t.failed, t.at(0.5), t.at(0.99), t.at(1.0));
  std::printf(
      "ferrule resident: idle %.1f MiB (peak before load %.1f MiB); peak under load "
      "%.1f MiB; growth %.1f MiB\n",
      idle_rss / 1024.0, idle_hwm / 1024.0, peak_hwm / 1024.0, (peak_hwm - idle_rss) / 1024.0);
  std::printf(
      "ferrule processor time: idle %.2f s over 10 s; under load %.2f s over %.1f s "
      "(%.0f %% of one core)\n",
      cpu_before - cpu_idle_start, cpu_load_end - cpu_before, elapsed,
      100.0 * (cpu_load_end - cpu_before) / elapsed);
  const bool ok = loaded.failed == 0 && loaded.at(1.0) >= 0 && loaded.at(1.0) < 1000.0 &&
                  peak_hwm - idle_rss < 64 * 1024;
  std::printf("goal (every real request answered within 1 s, growth under 64 MiB): %s\n",
              ok ? "met" : "NOT met");
  return ok ? 0 : 1;
}
