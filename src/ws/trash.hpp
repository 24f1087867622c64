#pragma once
// The trash: deleted tasks and projects kept whole in ".workhand/trash/任务" and
// ".workhand/trash/项目", named "<name>__<%Y%m%d%H%M%S>.md", until restored or purged.
// A trash identifier is the category folder, "/" and the trash file's name.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace ws {

/// One trash entry as the page shows it.
struct TrashItem {
  std::string id;       ///< "任务/日报__20250512140301.md"
  std::string kind;     ///< "task" or "project"
  std::string name;     ///< the item's name, recovered from the trash file's name
  std::string deleted;  ///< deletion time as "%m/%d %H:%M"; empty when the name holds none
  std::string body;     ///< the file's whole text; empty when unreadable
  // Read from the file, for a summary instead of its raw header lines.
  std::string schedule;               ///< a task's schedule as written
  std::vector<std::string> projects;  ///< a task's project identifiers
  std::string first_line;             ///< the body's first non-blank line, trimmed
};

/// The fields as a JSON object, keys in field order ("schedule" and "projects" for
/// tasks only). Invalid UTF-8 becomes U+FFFD here, so the result always serialises.
util::Json to_json(const TrashItem& item);

/// Moves the task (kind "task") or project (any other kind) with identifier `id`
/// unchanged into the trash. Fails with "找不到这个文件" (localised) or the OS text.
/// A second item of the same name deleted in the same second gets its own entry.
util::Status delete_item(const std::filesystem::path& root, std::string_view kind,
                         std::string_view id);

/// The path of a trash entry. "不对" (localised) unless the identifier is
/// "任务/" or "项目/" followed by a non-empty name without "/" or "\" that does not
/// start with ".".
util::Result<std::filesystem::path> trash_path(const std::filesystem::path& root,
                                               std::string_view trash_id);

/// Every entry, newest deletion first; equal stamps keep tasks before projects and
/// file-name order. Never fails. `id` and `name` are UTF-8 (U+FFFD for bytes of a
/// file name that are not); `body` holds the file's bytes.
std::vector<TrashItem> list_trash(const std::filesystem::path& root);

/// Moves an entry back to its folder under its name and returns the name. Fails
/// with "不对" (also for an entry whose name part is empty, which would come back
/// as the unlisted file ".md"), the localised "已有同名的「{name}」，先改名或删掉那个再恢复" when
/// that name is taken (the entry stays), "回收站里已经没有这一项了" (localised) when the
/// entry is gone, or the OS text.
util::Result<std::string> restore_trash(const std::filesystem::path& root,
                                        std::string_view trash_id);

/// Deletes one entry for good, or with an empty identifier the whole trash (a
/// missing trash is success). Fails with "不对", "回收站里已经没有这一项了" (both
/// localised) or the OS text.
util::Status purge_trash(const std::filesystem::path& root, std::string_view trash_id);

}  // namespace ws
