#pragma once
// The task list and the pending sheets of a workspace, kept between readings:
// each reading looks only at what changed since the last (see folder_cache.hpp)
// and answers exactly what a fresh reading would.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ws/folder_cache.hpp"
#include "ws/pending.hpp"
#include "ws/task.hpp"

namespace ws {

/// The task list as `load_tasks` gives it. `generation` changes whenever the list
/// does; it is unique in the process.
struct TaskList {
  uint64_t generation = 0;
  std::vector<Task> tasks;
};

/// The pending sheets of one kind as `list_pending` gives them, without their
/// bodies (empty). `generation` changes whenever the list does.
struct PendingList {
  uint64_t generation = 0;
  std::vector<Pending> sheets;
};

/// The readings of one workspace. Safe to use from many threads.
class WorkspaceCache {
 public:
  /// Without `watch`, every file is stamped on each reading (no inotify).
  /// `trust_after`: see `RACY`.
  explicit WorkspaceCache(std::filesystem::path root, bool watch = true,
                          std::chrono::nanoseconds trust_after = RACY);

  std::shared_ptr<const TaskList> tasks();
  /// Empty for a kind other than "confirm" and "accept".
  std::shared_ptr<const PendingList> pending(std::string_view kind);

 private:
  struct Sheets {
    explicit Sheets(std::chrono::nanoseconds trust_after) : files(trust_after) {}
    FolderCache<Pending> files;
    std::shared_ptr<const PendingList> list;
    uint64_t tasks_generation = 0;
    uint64_t placed = UINT64_MAX;  // util::files_placed() at the folder's last update
  };
  // Looks at the task and project folders and the order file; with the lock held.
  void update_tasks();

  std::mutex mutex_;
  const std::filesystem::path root_;
  const std::chrono::nanoseconds trust_after_;
  FolderWatch watch_;
  // util::files_placed() at each one's last update.
  uint64_t tasks_placed_ = UINT64_MAX;
  uint64_t projects_placed_ = UINT64_MAX;
  uint64_t order_placed_ = UINT64_MAX;
  FolderCache<Task> task_files_;
  FolderCache<std::string> project_files_;  // versions only: projects are read afresh
  std::optional<Stamp> order_stamp_;
  std::vector<std::string> order_;
  std::shared_ptr<const TaskList> tasks_;
  Sheets confirm_;
  Sheets accept_;
};

/// The shared reading of the workspace at `root` (one per root, a few roots kept).
std::shared_ptr<const TaskList> cached_tasks(const std::filesystem::path& root);
std::shared_ptr<const PendingList> cached_pending(const std::filesystem::path& root,
                                                  std::string_view kind);

}  // namespace ws
