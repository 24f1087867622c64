#pragma once
// The task list of a workspace: reading (with identifier assignment and
// project-reference normalisation), lookup, saving, switching and ordering.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"
#include "ws/task.hpp"

namespace ws {

/// Every readable task of "任务" in display order (".workhand/order.json"
/// first, then by name), each with the version of its file. Files without an
/// identifier get one and files naming projects by name get their identifiers;
/// both are rewritten in normal form. Never fails; unreadable files are skipped.
std::vector<Task> load_tasks(const std::filesystem::path& root);

/// The task whose identifier equals `key`, else the first whose name does.
std::optional<Task> find_task(const std::filesystem::path& root, std::string_view key);

/// Writes the task under its name (renaming its file when the name changed),
/// giving it an identifier when it has none. With a `version`, the task's file
/// must still have it (`check_version`). Returns the identifier, or the name
/// message, "已有同名任务", the changed-elsewhere message (localised), or the OS text.
util::Result<std::string> save_task(const std::filesystem::path& root, Task task);

/// Switches a task (by identifier or name) on or off and saves it; "任务不见了"
/// (localised) when there is no such task.
util::Status set_enabled(const std::filesystem::path& root, std::string_view key, bool on);

/// Stores the display order (identifiers or names) as a compact JSON array.
util::Status set_order(const std::filesystem::path& root, const std::vector<std::string>& keys);

}  // namespace ws
