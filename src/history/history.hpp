#pragma once
// The run history file ".workhand/runs.jsonl": one compact JSON object per
// finished run, oldest first, each ended by a line feed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_tail.hpp"
#include "history/run.hpp"
#include "util/result.hpp"

namespace run {

/// How many lines from the end of the history file a load keeps.
inline constexpr size_t HISTORY_KEEP = 1000;

/// ".workhand/runs.jsonl" inside the workspace root.
std::filesystem::path history_path(const std::filesystem::path& root);
/// ".workhand/runs.jsonl.bak" inside the workspace root.
std::filesystem::path history_backup_path(const std::filesystem::path& root);

/// The run's history line: compact JSON with every member in file order ("end"
/// null while absent, no steps) and a line feed.
std::string history_line(const Run& run);

/// Reads one history line. "id" (unsigned), "task", "start", "status", "summary"
/// and "log" are required; "task_id" may be missing (empty); "end" may be
/// missing or null; other members are ignored. None when the line is not such an
/// object, including lines that are not valid UTF-8.
std::optional<Run> parse_history_line(std::string_view line);

/// The runs of the last `keep` lines of the history file, in file order; damaged
/// lines among them are skipped. Reads only the end of the file (at most
/// `max_bytes`), so its cost does not grow with the file. Missing or unreadable
/// files give an empty list.
std::vector<Run> read_history(const std::filesystem::path& file, size_t keep = HISTORY_KEEP,
                              size_t max_bytes = TAIL_MAX_BYTES);

/// Appends the run's line with a single write in append mode, creating
/// ".workhand" and the file (mode 0666 less the umask) when missing.
util::Status append_run(const std::filesystem::path& root, const Run& run);

/// The task id for a run without one (empty when there is none to give).
using TaskIdFor = std::function<std::string(const Run& run)>;

/// Rewrites the history file atomically with every line it holds: a run without a
/// task id that `id_for` gives one is written again with it; every other line,
/// damaged ones too, stays byte for byte. Streams the file, so a history of any
/// size is kept whole without being held in memory. Returns how many lines got an
/// id; when none did, the file is not written at all.
util::Result<size_t> fill_history_task_ids(const std::filesystem::path& root,
                                           const TaskIdFor& id_for);

/// Copies the whole history file to its backup, replacing an older backup only
/// once the copy is complete, and never with a shorter file: a longer backup
/// (one that holds lines the history lost) stays. Streams the file.
util::Status backup_history(const std::filesystem::path& root);

/// The id for a run created at `now_ms` (milliseconds since the epoch) after
/// `runs`: `now_ms`, raised to one more than the last run's id when the clock
/// would not make it larger. Ids thus increase strictly in list order.
uint64_t next_run_id(const std::vector<Run>& runs, uint64_t now_ms);

}  // namespace run
