#pragma once
// A task: one Markdown file in "任务" with a six-key header and instructions.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace ws {

/// Fields in their JSON key order. Defaults are the values of missing keys.
struct Task {
  std::string id;  // "t-" + 8 hex digits; empty only before the first save
  std::string name;
  std::string schedule;
  bool enabled = true;
  std::vector<std::string> projects;  // project identifiers, unmatched entries as written
  uint64_t timeout_min = 60;
  std::string mode = "confirm";  // "auto" or "confirm"; anything else is written as "confirm"
  std::string body;
  // The version of the file the task was read from (`file_version`); empty for a
  // task that was not read from one. Not part of the file. Initialised here, so
  // records spelt out without it need not name it.
  std::string version{};

  bool operator==(const Task&) const = default;
};

/// "confirm", the mode of a task that does not say.
std::string default_mode();

/// Reads a task file's text; `name` is the file's stem. Never fails: missing or
/// unreadable values take their defaults. Texts are kept byte for byte.
Task parse_task(std::string_view name, std::string_view text);

/// The normal file text: exactly the six keys in order, then the body.
std::string task_text(const Task& task);

/// Writes `task_text` to `path` whole (atomically); fails with the OS text.
util::Status write_task(const std::filesystem::path& path, const Task& task);

/// The task as the page receives it. Invalid UTF-8 in any text becomes U+FFFD
/// here, so the result always serialises.
util::Json to_json(const Task& task);

/// A task sent by the page: "id", "mode" and "version" may be missing (empty,
/// `default_mode` and empty), every other key is required; unknown keys are ignored. A
/// missing key or a wrong type gives an error text naming the key; never throws.
util::Result<Task> task_from_json(const util::Json& json);

}  // namespace ws
