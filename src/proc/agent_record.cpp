#include "proc/agent_record.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string_view>
#include <thread>

#include "platform/process.hpp"
#include "proc/process_group.hpp"
#include "util/files.hpp"
#include "util/json.hpp"

namespace run {

namespace fs = std::filesystem;

namespace {

constexpr const char* MARK_NAME = "FERRULE_AGENT_MARK=";

fs::path records_dir(const fs::path& root) { return root / ".workhand" / "agents"; }
fs::path record_file(const fs::path& root, pid_t pid) {
  return records_dir(root) / (std::to_string(pid) + ".json");
}

uint64_t start_of(pid_t pid) {
  auto info = platform::process_info(static_cast<int>(pid));
  return info ? info->start : 0;
}

// True when `pid` names the very process whose start time was recorded.
bool same_process(int pid, uint64_t start) {
  auto info = platform::process_info(pid);
  return info && !info->zombie && start != 0 && info->start == start;
}

// A record lies in the workspace, where the agent can write: only a mark of
// the exact form `new_agent_mark` makes, naming no other variable, is used.
bool well_formed_mark(std::string_view mark) {
  constexpr std::string_view name = MARK_NAME;
  if (mark.size() != name.size() + 16 || !mark.starts_with(name)) return false;
  for (const char c : mark.substr(name.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Never this process or the one that started it, and only processes started
// after the application process that made the record: an agent is always
// younger than its supervisor.
bool may_signal(const platform::ProcessInfo& p, uint64_t not_before) {
  return p.pid > 1 && p.pid != getpid() && p.pid != getppid() && p.start >= not_before;
}

// Processes of a group whose leader is gone: only those carrying the run's
// mark, wherever they are now (the agent's tools leave its group).
void end_marked(uint64_t not_before, const std::string& mark) {
  std::vector<platform::ProcessInfo> ours;
  for (const auto& p : platform::processes_with_env(mark)) {
    if (may_signal(p, not_before)) ours.push_back(p);
  }
  auto any_alive = [&] {
    for (const auto& m : ours) {
      if (same_process(m.pid, m.start)) return true;
    }
    return false;
  };
  for (const auto& m : ours) kill(m.pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + TERM_GRACE;
  while (std::chrono::steady_clock::now() < until && any_alive()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const auto& m : ours) {
    if (same_process(m.pid, m.start)) kill(m.pid, SIGKILL);
  }
}

void end_recorded(const AgentRecord& rec) {
  if (rec.start == 0 || !well_formed_mark(rec.mark)) return;
  const uint64_t not_before = std::max(rec.start, rec.owner_start);
  // The leader itself, by its start time, proves the whole group is the run's.
  auto leader = platform::process_info(rec.pid);
  if (leader && leader->start == rec.start && leader->pgid == rec.pid &&
      may_signal(*leader, not_before) && rec.pid != getpgrp()) {
    end_group(rec.pid, rec.mark);
  } else {
    end_marked(not_before, rec.mark);
  }
}

std::optional<AgentRecord> parse_record(const std::string& text) {
  const util::Json j = util::Json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  try {
    return AgentRecord{j.at("pid").get<int>(),
                       j.at("start").get<uint64_t>(),
                       j.at("mark").get<std::string>(),
                       j.at("owner_pid").get<int>(),
                       j.at("owner_start").get<uint64_t>(),
                       j.at("boot").get<std::string>()};
  } catch (const util::Json::exception&) {
    return std::nullopt;
  }
}

void handle_record(const fs::path& file) {
  auto text = util::read_file(file);
  if (auto rec = text ? parse_record(*text) : std::nullopt) {
    if (same_process(rec->owner_pid, rec->owner_start)) return;  // still supervised
    if (rec->boot.empty() || rec->boot == platform::boot_id()) end_recorded(*rec);
  }
  std::error_code ec;
  fs::remove(file, ec);
}

}  // namespace

std::string new_agent_mark() {
  std::random_device rd;
  std::mt19937_64 gen((uint64_t{rd()} << 32) ^ rd());
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(gen()));
  return std::string(MARK_NAME) + hex;
}

AgentRecord describe_agent(pid_t pid, const std::string& mark) {
  return AgentRecord{static_cast<int>(pid),      start_of(pid),      mark,
                     static_cast<int>(getpid()), start_of(getpid()), platform::boot_id()};
}

void record_agent(const fs::path& root, const AgentRecord& rec) {
  const util::Json j = {{"pid", rec.pid},
                        {"start", rec.start},
                        {"mark", rec.mark},
                        {"owner_pid", rec.owner_pid},
                        {"owner_start", rec.owner_start},
                        {"boot", rec.boot}};
  if (!util::make_dirs(records_dir(root))) return;
  (void)util::write_file_atomic(record_file(root, rec.pid), j.dump());
}

void forget_agent(const fs::path& root, pid_t pid) {
  std::error_code ec;
  fs::remove(record_file(root, pid), ec);
}

void end_stray_agents(const fs::path& root) {
  std::vector<fs::path> records;
  std::error_code ec;
  for (fs::directory_iterator it(records_dir(root), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".json") records.push_back(it->path());
  }
  for (const auto& file : records) handle_record(file);
}

}  // namespace run
