#pragma once
// Back-fill of task ids for history records written before runs carried them.
#include <filesystem>
#include <vector>

#include "history/run.hpp"

namespace app {

/// When some run has no task id: gives each such run the id of the first task
/// (in display order) whose name equals its `task` byte for byte, copies the
/// whole history file to its backup and rewrites the file with exactly `runs`.
/// Runs without a matching task keep their empty id. Backup and rewrite are
/// best effort; a failed backup skips the rewrite so that no line is dropped
/// without a copy. Nothing is read or written when every run has an id.
void fill_task_ids(const std::filesystem::path& root, std::vector<run::Run>& runs);

}  // namespace app
