// Linux: /proc/<pid>/stat, /proc/<pid>/environ and the kernel's boot id.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "util/text.hpp"
#include "util/unique_fd.hpp"

namespace platform {

namespace {

// A whole /proc file. A process can end while its files are read, which makes
// the read fail (ESRCH): that is none, never an exception.
std::optional<std::string> slurp(const std::string& path) {
  const util::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string out;
  char buf[4096];
  while (true) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Fields of /proc/<pid>/stat after the command name, which sits in parentheses
// and may itself hold blanks and parentheses: the last ")" ends it.
std::optional<ProcessInfo> parse_stat(int pid, const std::string& stat) {
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string_view> fields;  // fields[0] is field 3 (state)
  std::string_view rest(stat);
  rest.remove_prefix(close + 1);
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const size_t end = rest.find(' ');
    fields.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  if (fields.size() < 20 || fields[0].empty()) return std::nullopt;  // field 22 = fields[19]
  ProcessInfo info;
  info.pid = pid;
  info.zombie = fields[0] == "Z" || fields[0] == "X";
  info.pgid = std::atoi(std::string(fields[2]).c_str());
  info.start = std::strtoull(std::string(fields[19]).c_str(), nullptr, 10);
  // utime, stime, cutime, cstime: fields 14 to 17.
  for (size_t i = 11; i <= 14; ++i)
    info.cpu_ticks += std::strtoull(std::string(fields[i]).c_str(), nullptr, 10);
  return info;
}

}  // namespace

std::optional<ProcessInfo> process_info(int pid) {
  if (pid <= 0) return std::nullopt;
  auto stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return parse_stat(pid, *stat);
}

namespace {

// Calls `visit` for every process that has not ended.
template <class Visit>
void for_each_process(Visit visit) {
  DIR* dir = opendir("/proc");
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    auto info = process_info(static_cast<int>(pid));
    if (info && !info->zombie) visit(*info);
  }
  closedir(dir);
}

}  // namespace

std::vector<ProcessInfo> group_members(int pgid) {
  std::vector<ProcessInfo> out;
  if (pgid <= 0) return out;
  for_each_process([&](const ProcessInfo& info) {
    if (info.pgid == pgid) out.push_back(info);
  });
  return out;
}

std::vector<ProcessInfo> processes_with_env(std::string_view entry) {
  std::vector<ProcessInfo> out;
  if (entry.empty()) return out;
  for_each_process([&](const ProcessInfo& info) {
    if (started_with_env(info.pid, entry)) out.push_back(info);
  });
  return out;
}

long cpu_ticks_per_second() {
  static const long ticks = [] {
    const long n = sysconf(_SC_CLK_TCK);
    return n > 0 ? n : 100;
  }();
  return ticks;
}

std::string boot_id() {
  auto text = slurp("/proc/sys/kernel/random/boot_id");
  return text ? std::string(util::trim(*text)) : std::string();
}

bool started_with_env(int pid, std::string_view entry) {
  auto env = slurp("/proc/" + std::to_string(pid) + "/environ");
  if (!env) return false;
  std::string_view rest(*env);
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    if (rest.substr(0, end) == entry) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace platform
