#pragma once
// Listing the sheets that await a human decision.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "ws/task.hpp"

namespace ws {

/// One pending sheet as the page shows it.
struct Pending {
  std::string file;     ///< file name, with ".md"
  std::string task;     ///< the task's name, or the raw "任务" value when it names no task
  std::string task_id;  ///< the task's identifier; empty when "任务" names no task
  std::string title;    ///< "标题" when present (even empty), else the file name without ".md"
  std::string link;     ///< "链接", or empty
  std::vector<std::string> options;  ///< "选项", or the kind's defaults when that list is empty
  std::string suggestion;            ///< "建议", or empty
  std::string body;      ///< body after the header; the whole text when the header has no key
  int64_t modified = 0;  ///< modification time, seconds since the epoch; 0 when unknown

  bool operator==(const Pending&) const = default;
};

/// The fields as a JSON object, keys in field order. Invalid UTF-8 becomes U+FFFD
/// here, so the result always serialises.
util::Json to_json(const Pending& sheet);

/// The sheets of "confirm" or "accept", oldest first (equal times keep file-name order).
/// Never fails: unreadable files are skipped, any other kind gives an empty list. Texts are
/// the file's bytes (`file` is the file name as stored, so it can be passed to `decide`).
std::vector<Pending> list_pending(const std::filesystem::path& root, std::string_view kind);

/// `list_pending` naming the sheets' tasks by `tasks` (the task list in display order).
std::vector<Pending> list_pending(const std::filesystem::path& root, std::string_view kind,
                                  const std::vector<Task>& tasks);

/// One sheet of `kind` as its file holds it, "任务" as written and `task_id` empty
/// (see `name_tasks`); none when unreadable or the kind is unknown.
std::optional<Pending> read_pending_file(const std::filesystem::path& path, std::string_view kind);

/// Resolves each sheet's "任务" by identifier first, then by name, each the first
/// task in list order; a value naming no task stays as written.
void name_tasks(std::vector<Pending>& sheets, const std::vector<Task>& tasks);

/// Oldest first; equal times keep their order.
void sort_pending(std::vector<Pending>& sheets);

/// A decided sheet: its fields as listed while pending, and the decision its header records.
struct Decided {
  Pending sheet;         ///< `modified` is when it was decided (the decision rewrote it)
  std::string kind;      ///< "confirm" or "accept"
  std::string decision;  ///< "结果"
  std::string note;      ///< "备注", or empty
  std::string time;      ///< "处理时间", as written
};

util::Json to_json(const Decided& sheet);

/// The decided sheets of `kind` (or of both kinds when `kind` is empty), newest first, at most
/// `limit`. Never fails: unreadable files are skipped, an unknown kind gives an empty list.
std::vector<Decided> list_decided(const std::filesystem::path& root, std::string_view kind,
                                  std::size_t limit);

}  // namespace ws
