#pragma once
// The steps of reading the task list, shared by a fresh reading (`read_tasks`)
// and the one that keeps files it read before (`cached_tasks`).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ws/project.hpp"
#include "ws/task.hpp"

namespace ws {

/// One task file as read, in `md_files` order.
struct TaskFile {
  const std::filesystem::path* path;
  const Task* task;  // with its file's version
};

/// The task in the file at `path`; none when it cannot be read.
std::optional<Task> read_task_file(const std::filesystem::path& path);

/// The stored display order (identifiers or names); empty when missing or damaged.
std::vector<std::string> read_order(const std::filesystem::path& root);

/// The task list of the files in `files` as `load_tasks` gives it: files not in
/// normal form are rewritten (and read again) on the way.
std::vector<Task> list_task_files(const std::vector<TaskFile>& files,
                                  const std::vector<Project>& projects,
                                  const std::vector<std::string>& order);

/// `load_tasks` reading every file afresh, keeping nothing.
std::vector<Task> read_tasks(const std::filesystem::path& root);

}  // namespace ws
