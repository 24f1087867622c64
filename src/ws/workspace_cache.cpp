#include "ws/workspace_cache.hpp"

#include <atomic>
#include <utility>

#include "util/files.hpp"
#include "ws/item_file.hpp"
#include "ws/layout.hpp"
#include "ws/pending_sheet.hpp"
#include "ws/project.hpp"
#include "ws/store_lock.hpp"
#include "ws/task_files.hpp"

namespace ws {

namespace fs = std::filesystem;

namespace {

// Updates one folder's files; every file is stamped when this process put a
// file in place since the folder's last update, so its own writes never depend
// on what the file system reports.
template <class T>
bool update(FolderCache<T>& files, uint64_t& placed, const fs::path& folder, FolderWatch& watch,
            const typename FolderCache<T>::Read& read) {
  const uint64_t now = util::files_placed();
  const bool look = now != placed;
  placed = now;  // taken before the update: a write during it is looked at next time
  return files.update(folder, watch, read, look);
}

// Generations are unique in the process, so a list of one cache never passes
// for a list of another made for the same root.
uint64_t next_generation() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

std::optional<std::string> read_version(const fs::path& path) {
  const auto text = util::read_file(path);
  if (!text) return std::nullopt;
  return file_version(*text);
}

}  // namespace

WorkspaceCache::WorkspaceCache(fs::path root, bool watch, std::chrono::nanoseconds trust_after)
    : root_(std::move(root)),
      trust_after_(trust_after),
      watch_(watch),
      task_files_(trust_after),
      project_files_(trust_after),
      confirm_(trust_after),
      accept_(trust_after) {}

void WorkspaceCache::update_tasks() {
  bool changed =
      update(project_files_, projects_placed_, root_ / PROJECTS_DIR, watch_, read_version);
  changed |= update(task_files_, tasks_placed_, root_ / TASKS_DIR, watch_, read_task_file);
  // The order file: one stat per reading.
  const std::optional<Stamp> order_stamp = stamp_of(root_ / ORDER_FILE);
  if (order_stamp != order_stamp_ || !order_stamp || racy(*order_stamp, now_ns(), trust_after_) ||
      order_placed_ != util::files_placed()) {
    order_placed_ = util::files_placed();
    order_stamp_ = order_stamp;
    std::vector<std::string> order = read_order(root_);
    if (order != order_) {
      order_ = std::move(order);
      changed = true;
    }
  }
  if (tasks_ && !changed) return;
  std::vector<TaskFile> files;
  task_files_.each([&files](const fs::path& path, const Stamp&, const Task& task) {
    files.push_back({&path, &task});
  });
  std::vector<Task> tasks = list_task_files(files, load_projects(root_), order_);
  if (tasks_ && tasks_->tasks == tasks) return;
  tasks_ = std::make_shared<const TaskList>(TaskList{next_generation(), std::move(tasks)});
}

std::shared_ptr<const TaskList> WorkspaceCache::tasks() {
  // The store lock first, always: a reading may rewrite a task file under it, and a
  // writer holding it may read the list.
  const auto store = lock_store();
  const std::lock_guard lock(mutex_);
  update_tasks();
  return tasks_;
}

std::shared_ptr<const PendingList> WorkspaceCache::pending(std::string_view kind) {
  const SheetKind* info = sheet_kind(kind);
  if (info == nullptr) return std::make_shared<const PendingList>();
  const auto store = lock_store();
  const std::lock_guard lock(mutex_);
  update_tasks();
  Sheets& s = kind == "confirm" ? confirm_ : accept_;
  const auto read = [kind](const fs::path& path) -> std::optional<Pending> {
    std::optional<Pending> sheet = read_pending_file(path, kind);
    if (sheet) std::string().swap(sheet->body);  // bodies are read when a sheet is shown
    return sheet;
  };
  const bool changed = update(s.files, s.placed, root_ / info->pending, watch_, read);
  if (s.list && !changed && s.tasks_generation == tasks_->generation) return s.list;
  std::vector<Pending> sheets;
  s.files.each([&sheets](const fs::path&, const Stamp&, const Pending& p) { sheets.push_back(p); });
  name_tasks(sheets, tasks_->tasks);
  sort_pending(sheets);
  s.tasks_generation = tasks_->generation;
  if (!s.list || s.list->sheets != sheets)
    s.list = std::make_shared<const PendingList>(PendingList{next_generation(), std::move(sheets)});
  return s.list;
}

namespace {

// A few roots: a switch of workspace and back keeps both readings.
constexpr size_t KEPT_ROOTS = 4;

std::shared_ptr<WorkspaceCache> cache_for(const fs::path& root) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<WorkspaceCache>> caches;
  static std::vector<fs::path> roots;
  const std::lock_guard lock(mutex);
  for (size_t i = 0; i < roots.size(); ++i)
    if (roots[i] == root) return caches[i];
  if (roots.size() >= KEPT_ROOTS) {
    roots.erase(roots.begin());
    caches.erase(caches.begin());
  }
  roots.push_back(root);
  caches.push_back(std::make_shared<WorkspaceCache>(root));
  return caches.back();
}

}  // namespace

std::shared_ptr<const TaskList> cached_tasks(const fs::path& root) {
  return cache_for(root)->tasks();
}

std::shared_ptr<const PendingList> cached_pending(const fs::path& root, std::string_view kind) {
  return cache_for(root)->pending(kind);
}

}  // namespace ws
