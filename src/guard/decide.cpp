#include "guard/decide.hpp"

#include <algorithm>

namespace guard {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

/// Windows paths and commands compare like Unix ones.
std::string with_forward_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

/// The member `key` of an object when it is a string; an empty text otherwise.
std::string string_member(const util::Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string file_message(std::string_view path, std::string_view pattern) {
  std::string out = "ferrule：";
  out.append(path).append(" 属于受保护路径（").append(pattern);
  out.append("），不能自动修改。请停下，在原平台说明需要人工处理。");
  return out;
}

std::string command_message(std::string_view pattern) {
  std::string out = "ferrule：这条命令会写受保护路径（";
  out.append(pattern).append("），已拦下。请停下，在原平台说明需要人工处理。");
  return out;
}

std::optional<std::string> check_file(const util::Json& input) {
  // `notebook_path` is consulted only when `file_path` is absent, not when it
  // has the wrong type.
  const char* key = input.contains("file_path") ? "file_path" : "notebook_path";
  const std::string path = string_member(input, key);
  const std::string normal = with_forward_slashes(path);
  for (std::string_view pattern : PROTECTED) {
    if (contains(normal, pattern)) return file_message(path, pattern);
  }
  return std::nullopt;
}

bool writes(std::string_view command) {
  if (contains(command, ">")) return true;
  return std::any_of(WRITE_WORDS.begin(), WRITE_WORDS.end(),
                     [&](std::string_view word) { return contains(command, word); });
}

std::optional<std::string> check_command(const util::Json& input) {
  const std::string command = with_forward_slashes(string_member(input, "command"));
  if (!writes(command)) return std::nullopt;
  for (std::string_view pattern : PROTECTED) {
    // A command names a folder without its trailing slash ("rm -rf .github").
    std::string_view sought = pattern;
    while (!sought.empty() && sought.back() == '/') sought.remove_suffix(1);
    if (contains(command, sought)) return command_message(pattern);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> decide(std::string_view tool_name, const util::Json& tool_input) {
  if (!tool_input.is_object()) return std::nullopt;
  if (tool_name == "Bash") return check_command(tool_input);
  if (tool_name == "Edit" || tool_name == "Write" || tool_name == "MultiEdit" ||
      tool_name == "NotebookEdit") {
    return check_file(tool_input);
  }
  return std::nullopt;
}

}  // namespace guard
