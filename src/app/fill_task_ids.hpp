#pragma once
// Back-fill of task ids for history records written before runs carried them.
#include <filesystem>
#include <vector>

#include "history/run.hpp"

namespace app {

/// When some run has no task id: gives each such run the id of the first task
/// (in display order) whose name equals its `task` byte for byte. When at least
/// one got an id, the whole history file is copied to its backup (unless the
/// backup is longer) and every line of the file, not only the loaded runs, gets
/// its id by the same rule; all other lines stay as they are. Runs without a
/// matching task keep their empty id. Backup and rewrite are best effort; a failed
/// backup skips the rewrite. Nothing is written when no id was filled in.
void fill_task_ids(const std::filesystem::path& root, std::vector<run::Run>& runs);

}  // namespace app
