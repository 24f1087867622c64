#include "ws/tasks.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/json.hpp"
#include "ws/ids.hpp"
#include "ws/item_file.hpp"
#include "ws/layout.hpp"
#include "ws/project.hpp"
#include "ws/store_lock.hpp"
#include "ws/task_files.hpp"
#include "ws/workspace_cache.hpp"

namespace ws {

namespace fs = std::filesystem;

namespace {

// The project a reference names by name rather than by identifier, if any.
const Project* named_project(std::string_view entry, const std::vector<Project>& projects) {
  for (const Project& p : projects)
    if (p.id == entry) return nullptr;
  for (const Project& p : projects)
    if (p.name == entry) return &p;
  return nullptr;
}

// Identifiers of the task files read so far in a listing: a later file holding
// one of them is a copy made by hand and gets an identifier of its own.
using Seen = std::unordered_set<std::string>;

bool in_normal_form(const Task& task, const std::vector<Project>& projects, const Seen& seen) {
  if (task.id.empty() || seen.contains(task.id)) return false;
  return std::none_of(task.projects.begin(), task.projects.end(),
                      [&](const std::string& e) { return named_project(e, projects) != nullptr; });
}

// Gives the task an identifier of its own and refers to projects by identifier;
// entries that match no project stay as written. True when something changed.
bool complete(Task& task, const std::vector<Project>& projects, const Seen& seen) {
  bool changed = false;
  for (std::string& entry : task.projects) {
    if (const Project* p = named_project(entry, projects)) {
      entry = p->id;
      changed = true;
    }
  }
  if (task.id.empty() || seen.contains(task.id)) {
    task.id = new_id(TASK_ID_PREFIX);
    changed = true;
  }
  return changed;
}

// Rewrites the file at `path` in normal form. Under the store lock the file is
// read again, so an identifier another reading gave it meanwhile is kept and a
// file that is gone is not brought back. None when it cannot be read any more.
std::optional<Task> rewrite(const fs::path& path, const std::vector<Project>& projects,
                            const Seen& seen) {
  const auto lock = lock_store();
  const auto text = util::read_file(path);
  if (!text) return std::nullopt;
  Task task = parse_task(stem(path), *text);
  task.version = file_version(*text);
  if (complete(task, projects, seen)) {
    const std::string normal = task_text(task);
    // Listed even when unwritable.
    if (util::write_file_atomic(path, normal)) task.version = file_version(normal);
  }
  return task;
}

// Stable sort by (first position in `order` of the id or name, name).
void sort_by_order(std::vector<Task>& tasks, const std::vector<std::string>& order) {
  std::unordered_map<std::string_view, size_t> first;
  for (size_t i = 0; i < order.size(); ++i) first.emplace(order[i], i);
  const auto position = [&first](const Task& t) {
    size_t pos = std::numeric_limits<size_t>::max();
    for (const std::string* key : {&t.id, &t.name})
      if (const auto it = first.find(*key); it != first.end()) pos = std::min(pos, it->second);
    return pos;
  };
  std::vector<std::pair<size_t, Task>> keyed;
  keyed.reserve(tasks.size());
  for (Task& t : tasks) keyed.emplace_back(position(t), std::move(t));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.name < b.second.name;
  });
  for (size_t i = 0; i < tasks.size(); ++i) tasks[i] = std::move(keyed[i].second);
}

}  // namespace

std::vector<std::string> read_order(const fs::path& root) {
  const auto text = util::read_file(root / ORDER_FILE);
  if (!text) return {};
  const util::Json json = util::Json::parse(*text, nullptr, false);
  if (!json.is_array()) return {};
  std::vector<std::string> keys;
  for (const util::Json& entry : json) {
    if (!entry.is_string()) return {};
    keys.push_back(entry.get<std::string>());
  }
  return keys;
}

std::optional<Task> read_task_file(const fs::path& path) {
  const auto text = util::read_file(path);
  if (!text) return std::nullopt;
  Task task = parse_task(stem(path), *text);
  task.version = file_version(*text);
  return task;
}

std::vector<Task> list_task_files(const std::vector<TaskFile>& files,
                                  const std::vector<Project>& projects,
                                  const std::vector<std::string>& order) {
  std::vector<Task> tasks;
  tasks.reserve(files.size());
  Seen seen;
  seen.reserve(files.size());
  for (const TaskFile& file : files) {
    if (in_normal_form(*file.task, projects, seen)) {
      tasks.push_back(*file.task);
    } else if (auto rewritten = rewrite(*file.path, projects, seen)) {
      tasks.push_back(std::move(*rewritten));
    } else {
      continue;
    }
    seen.insert(tasks.back().id);
  }
  sort_by_order(tasks, order);
  return tasks;
}

std::vector<Task> read_tasks(const fs::path& root) {
  const std::vector<Project> projects = load_projects(root);
  std::vector<fs::path> paths = md_files(root / TASKS_DIR);
  std::vector<Task> read;
  std::vector<TaskFile> files;
  read.reserve(paths.size());
  for (const fs::path& path : paths)
    if (auto task = read_task_file(path)) {
      read.push_back(std::move(*task));
      files.push_back({&path, &read.back()});
    }
  return list_task_files(files, projects, read_order(root));
}

std::vector<Task> load_tasks(const fs::path& root) { return cached_tasks(root)->tasks; }

std::optional<Task> find_task(const fs::path& root, std::string_view key) {
  std::vector<Task> tasks = load_tasks(root);
  auto it = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.id == key; });
  if (it == tasks.end())
    it = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.name == key; });
  if (it == tasks.end()) return std::nullopt;
  return std::move(*it);
}

util::Result<std::string> save_task(const fs::path& root, Task task) {
  if (auto named = check_name(task.name); !named) return util::fail(named.error());
  const auto lock = lock_store();
  const fs::path target = root / TASKS_DIR / (task.name + ".md");
  std::optional<fs::path> current;
  if (task.id.empty())
    task.id = new_id(TASK_ID_PREFIX);
  else
    current = task_path(root, task.id);
  if (auto same = check_version(current, task.version); !same) return util::fail(same.error());
  const util::Result<bool> put = put_item_file(current, target, task_text(task));
  if (!put) return util::fail(put.error());
  if (!*put) return util::fail(i18n::tr("已有同名任务"));
  return task.id;
}

util::Status set_enabled(const fs::path& root, std::string_view key, bool on) {
  std::optional<Task> task = find_task(root, key);
  if (!task) return util::fail(i18n::tr("任务不见了"));
  task->enabled = on;
  if (auto saved = save_task(root, std::move(*task)); !saved) return util::fail(saved.error());
  return {};
}

util::Status set_order(const fs::path& root, const std::vector<std::string>& keys) {
  (void)util::make_dirs(root / STATE_DIR);
  const std::string text =
      util::Json(keys).dump(-1, ' ', false, util::Json::error_handler_t::replace);
  return util::write_file_atomic(root / ORDER_FILE, text);
}

}  // namespace ws
