#pragma once
// The workspace tree: fixed folder names, item names, Markdown listings and
// lookups by identifier. Nothing is cached: every call reads the folders afresh.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace ws {

namespace fs = std::filesystem;

// Paths under the workspace root. They stay Chinese in every interface language
// because the agent and the user's own tools recognise them.
inline constexpr std::string_view TASKS_DIR = "任务";
inline constexpr std::string_view PROJECTS_DIR = "项目";
inline constexpr std::string_view CONFIRM_PENDING_DIR = "确认/待确认";
inline constexpr std::string_view CONFIRM_DONE_DIR = "确认/已确认";
inline constexpr std::string_view ACCEPT_PENDING_DIR = "验收/待验收";
inline constexpr std::string_view ACCEPT_DONE_DIR = "验收/已验收";
inline constexpr std::string_view STATE_DIR = ".workhand";
inline constexpr std::string_view LOGS_DIR = ".workhand/logs";
inline constexpr std::string_view TMP_DIR = ".workhand/tmp";
inline constexpr std::string_view TRASH_DIR = ".workhand/trash";
inline constexpr std::string_view ORDER_FILE = ".workhand/order.json";

/// Creates the folder tree (existing folders are fine) and, when "项目" has no
/// entry at all, the sample project in the current language. Fails with the
/// operating system's text of the first failure; later steps are not attempted.
util::Status ensure(const fs::path& root);

/// Refuses names that are blank, contain "/", "\" or ":", or start with ".",
/// with the localised name message. The name is tested exactly as given.
util::Status check_name(std::string_view name);

/// The folder's entries whose extension is exactly "md", sorted by path (byte
/// order). Entries are not checked for being files. Never fails: a missing or
/// unreadable folder gives an empty list.
std::vector<fs::path> md_files(const fs::path& folder);

/// The file name without its last extension as UTF-8 (invalid bytes become
/// U+FFFD); empty when the path has no file name.
std::string stem(const fs::path& path);

/// The first task file, in `md_files` order, whose "ID" equals `id`; none when
/// no readable file has it (an empty `id` is never found).
std::optional<fs::path> task_path(const fs::path& root, std::string_view id);

/// Like `task_path`, in "项目".
std::optional<fs::path> project_path(const fs::path& root, std::string_view id);

}  // namespace ws
