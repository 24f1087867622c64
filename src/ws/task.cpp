#include "ws/task.hpp"

#include <charconv>

#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/front_matter.hpp"
#include "ws/header_text.hpp"

namespace ws {

namespace {

constexpr uint64_t DEFAULT_TIMEOUT_MIN = 60;
constexpr std::string_view MINUTES = "分钟";

bool parse_enabled(const std::string* value) {
  return value == nullptr || (*value != "否" && *value != "false");
}

// "30 分钟", "30分钟分钟" and "+30" read as 30; anything else, an overflow or
// nothing at all reads as the default.
uint64_t parse_timeout(const std::string* value) {
  if (value == nullptr) return DEFAULT_TIMEOUT_MIN;
  std::string_view v = *value;
  while (v.size() >= MINUTES.size() && v.substr(v.size() - MINUTES.size()) == MINUTES)
    v.remove_suffix(MINUTES.size());
  v = util::trim(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  uint64_t n = 0;
  const auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || err != std::errc() || end != v.data() + v.size()) return DEFAULT_TIMEOUT_MIN;
  return n;
}

std::string format_list(const std::vector<std::string>& entries) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += entries[i];
  }
  out += "]";
  return out;
}

}  // namespace

std::string default_mode() { return "confirm"; }

Task parse_task(std::string_view name, std::string_view text) {
  Front front = split_front(text);
  const Header& h = front.header;
  auto text_of = [&h](std::string_view key) {
    const std::string* v = header_value(h, key);
    return v == nullptr ? std::string() : *v;
  };
  Task task;
  task.id = text_of("ID");
  task.name = std::string(name);
  task.schedule = text_of("定时");
  task.enabled = parse_enabled(header_value(h, "开启"));
  if (const std::string* list = header_value(h, "相关项目")) task.projects = parse_list(*list);
  task.timeout_min = parse_timeout(header_value(h, "超时"));
  const std::string* mode = header_value(h, "模式");
  task.mode =
      mode != nullptr && mode->find("全自动") != std::string::npos ? "auto" : default_mode();
  task.body = std::move(front.body);
  return task;
}

std::string task_text(const Task& task) {
  const Header header = {
      {"ID", one_line(task.id)},
      {"定时", one_line(task.schedule)},
      {"开启", task.enabled ? "true" : "false"},
      {"相关项目", one_line(format_list(task.projects))},
      {"超时", std::to_string(task.timeout_min) + " 分钟"},
      {"模式", task.mode == "auto" ? "全自动" : "敏感需确认"},
  };
  return join_front(header, task.body);
}

util::Status write_task(const std::filesystem::path& path, const Task& task) {
  return util::write_file_atomic(path, task_text(task));
}

}  // namespace ws
