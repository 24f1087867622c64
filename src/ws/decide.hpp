#pragma once
// Recording the human's decision in a pending sheet and filing it as decided.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace ws {

/// Decides the pending sheet `file` (a bare file name) of `kind`: drops any earlier
/// "结果", "备注", "处理时间" and "已处理", appends "结果" = `decision`, "备注" = `note`
/// when it is not blank, and "处理时间" = now, and files the sheet in the kind's decided
/// folder under its own name, or base-2.md, base-3.md, ... when that name is taken.
/// Line breaks in the decision and the note become blanks, so each stays one header line.
///
/// Returns the sheet's "任务" value (empty when absent), or "文件名不对" or "类别不对"
/// (localised), or the OS text. The sheet is never lost: the decided copy is written
/// whole (a missing decided folder is created) before the pending file is removed, and
/// a failure leaves the pending file in place. An existing decided sheet is never replaced.
util::Result<std::string> decide(const std::filesystem::path& root, std::string_view kind,
                                 std::string_view file, std::string_view decision,
                                 std::string_view note);

/// Puts a task in the run queue unless it is already running or queued (returns
/// whether it was added).
using Enqueue = std::function<bool(const std::string& task_id)>;

/// Decides `files` in order with one decision and note. Every sheet that can be
/// decided is, and every task the collected references find is passed to `enqueue`
/// (when set). Returns the references (non-empty, each once, in the order first seen,
/// found or not); or, when some sheets were not decided (gone, unreadable), the
/// message naming them (a batch of one: that sheet's own message); or "类别不对".
util::Result<std::vector<std::string>> decide_batch(const std::filesystem::path& root,
                                                    std::string_view kind,
                                                    const std::vector<std::string>& files,
                                                    std::string_view decision,
                                                    std::string_view note, const Enqueue& enqueue);

}  // namespace ws
