/*
 * Converts between a task file's text and a Task. Reading is lenient: absent or unusable header
 * values become defaults instead of errors. Writing is strict: all six keys come out in a fixed
 * order, so parsing a file and writing it back brings it to one uniform shape.
 */
#include "ws/task.hpp"

#include <charconv>
#include <optional>

#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/front_matter.hpp"

namespace ws {

namespace {

constexpr uint64_t DEFAULT_TIMEOUT_MIN = 60;
constexpr std::string_view MINUTES = "分钟";

// Just the exact texts "否" and "false" switch a task off; a missing key, an empty value or "False"
// leaves it on.
bool parse_enabled(const std::optional<std::string>& value) {
  return !value || (*value != "否" && *value != "false");
}

// "30 分钟", "30分钟分钟" and "+30" read as 30; anything else, an overflow or
// nothing at all reads as the default.
uint64_t parse_timeout(const std::optional<std::string>& value) {
  if (!value) return DEFAULT_TIMEOUT_MIN;
  std::string_view v = *value;
  while (v.size() >= MINUTES.size() && v.substr(v.size() - MINUTES.size()) == MINUTES)
    v.remove_suffix(MINUTES.size());
  v = util::trim(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  uint64_t n = 0;
  const auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must be digits: "30x" stops before the end and "-5" does not parse, so both
  // give 60, while "0" stays 0.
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
  const FrontView front = view_front(text);
  // The order of this list fixes the indexes v[0] to v[5] used below; change both together.
  const auto v = header_values(front.header, {"ID", "定时", "开启", "相关项目", "超时", "模式"});
  Task task;
  task.id = v[0].value_or("");
  task.name = std::string(name);
  task.schedule = v[1].value_or("");
  task.enabled = parse_enabled(v[2]);
  if (v[3]) task.projects = parse_list(*v[3]);
  task.timeout_min = parse_timeout(v[4]);
  // A match anywhere in the value is enough, so "全自动运行" also gives "auto".
  task.mode = v[5] && v[5]->find("全自动") != std::string::npos ? "auto" : default_mode();
  task.body = std::string(front.body);
  return task;
}

std::string task_text(const Task& task) {
  const Header header = {
      {"ID", util::one_line(task.id)},
      {"定时", util::one_line(task.schedule)},
      {"开启", task.enabled ? "true" : "false"},
      {"相关项目", util::one_line(format_list(task.projects))},
      {"超时", std::to_string(task.timeout_min) + " 分钟"},
      {"模式", task.mode == "auto" ? "全自动" : "敏感需确认"},
  };
  return join_front(header, task.body);
}

util::Status write_task(const std::filesystem::path& path, const Task& task) {
  return util::write_file_atomic(path, task_text(task));
}

}  // namespace ws
