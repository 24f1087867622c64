/*
 * Turns sheet files into records for listing, both those still pending and those decided. Each
 * file is read and parsed by read_sheet, which keeps the task reference as written; name_tasks
 * then resolves the references of the whole batch against one task list, and sorting by
 * modification time comes last. list_decided follows the same path but carries the decision fields
 * in a second vector, joined to the sheets by index. Files that cannot be read are left out, and
 * an unknown kind gives an empty result. Text is made valid UTF-8 only on the way to JSON, so the
 * records keep the bytes as read.
 */
#include "ws/pending.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/layout.hpp"
#include "ws/pending_sheet.hpp"
#include "ws/tasks.hpp"

namespace ws {

namespace {

// Resolves a sheet's "任务" value: identifier first, then name, each the first
// task in list order. Built once per listing so a thousand sheets stay cheap.
class TaskIndex {
 public:
  // The index stores pointers into `tasks`, so that vector must outlive it and stay unchanged
  // meanwhile. try_emplace ignores a key already present, which is what makes the first task win.
  explicit TaskIndex(const std::vector<Task>& tasks) {
    for (const Task& task : tasks) {
      by_id_.try_emplace(task.id, &task);
      by_name_.try_emplace(task.name, &task);
    }
  }

  const Task* find(const std::string& key) const {
    if (key.empty()) return nullptr;
    // Identifiers are tried first, so a task named like another task's identifier cannot take over
    // its sheets.
    if (auto it = by_id_.find(key); it != by_id_.end()) return it->second;
    if (auto it = by_name_.find(key); it != by_name_.end()) return it->second;
    return nullptr;
  }

 private:
  std::unordered_map<std::string, const Task*> by_id_;
  std::unordered_map<std::string, const Task*> by_name_;
};

std::string value_or_empty(const Header& header, std::string_view key) {
  const std::string* value = header_value(header, key);
  return value ? *value : std::string();
}

int64_t modified_seconds(const fs::path& path) {
  struct stat st {};
  // A file that cannot be examined counts as time 0, which sorts it as the oldest instead of
  // dropping it.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtime);
}

// The sheet as written: "任务" stays as written until `name_tasks`.
Pending read_sheet(const fs::path& path, std::string_view text, const SheetKind& kind) {
  Front front = split_sheet(text);
  const Header& header = front.header;
  Pending sheet;
  sheet.file = path.filename().native();
  sheet.task = value_or_empty(header, "任务");
  const std::string* title = header_value(header, "标题");
  // A title that is present but empty is kept; the file name stands in only when the key is
  // missing.
  sheet.title = title ? *title : path.stem().native();
  sheet.link = value_or_empty(header, "链接");
  if (const std::string* options = header_value(header, "选项"))
    sheet.options = parse_list(*options);
  // Covers both a missing "选项" and one without entries, such as "[]".
  if (sheet.options.empty()) sheet.options = kind.default_options;
  sheet.suggestion = value_or_empty(header, "建议");
  // Moves the body alone, since `header` still refers into `front`.
  sheet.body = std::move(front.body);
  sheet.modified = modified_seconds(path);
  return sheet;
}

}  // namespace

util::Json to_json(const Pending& sheet) {
  util::Json options = util::Json::array();
  for (const std::string& option : sheet.options) options.push_back(util::to_valid_utf8(option));
  return util::Json{{"file", util::to_valid_utf8(sheet.file)},
                    {"task", util::to_valid_utf8(sheet.task)},
                    {"task_id", util::to_valid_utf8(sheet.task_id)},
                    {"title", util::to_valid_utf8(sheet.title)},
                    {"link", util::to_valid_utf8(sheet.link)},
                    {"options", std::move(options)},
                    {"suggestion", util::to_valid_utf8(sheet.suggestion)},
                    {"body", util::to_valid_utf8(sheet.body)},
                    {"modified", sheet.modified}};
}

std::optional<Pending> read_pending_file(const fs::path& path, std::string_view kind) {
  const SheetKind* info = sheet_kind(kind);
  if (info == nullptr) return std::nullopt;
  const util::Result<std::string> text = util::read_file(path);
  if (!text) return std::nullopt;
  return read_sheet(path, *text, *info);
}

void name_tasks(std::vector<Pending>& sheets, const std::vector<Task>& tasks) {
  const TaskIndex index(tasks);
  for (Pending& sheet : sheets) {
    // A reference matching no task leaves the sheet as it was, so its written text still shows.
    if (const Task* task = index.find(sheet.task)) {
      sheet.task = task->name;
      sheet.task_id = task->id;
    }
  }
}

void sort_pending(std::vector<Pending>& sheets) {
  // Oldest first. Times are whole seconds, so ties are common, and the stable sort leaves them in
  // their incoming order.
  std::stable_sort(sheets.begin(), sheets.end(),
                   [](const Pending& a, const Pending& b) { return a.modified < b.modified; });
}

std::vector<Pending> list_pending(const fs::path& root, std::string_view kind,
                                  const std::vector<Task>& tasks) {
  const SheetKind* info = sheet_kind(kind);
  if (info == nullptr) return {};
  std::vector<Pending> sheets;
  for (const fs::path& path : md_files(root / info->pending))
    if (auto sheet = read_pending_file(path, kind)) sheets.push_back(std::move(*sheet));
  name_tasks(sheets, tasks);
  sort_pending(sheets);
  return sheets;
}

std::vector<Pending> list_pending(const fs::path& root, std::string_view kind) {
  // Tests the kind before load_tasks, so an unknown one costs no reading of tasks.
  if (sheet_kind(kind) == nullptr) return {};
  return list_pending(root, kind, load_tasks(root));
}

util::Json to_json(const Decided& sheet) {
  util::Json out = to_json(sheet.sheet);
  out["kind"] = sheet.kind;
  out["decision"] = util::to_valid_utf8(sheet.decision);
  out["note"] = util::to_valid_utf8(sheet.note);
  out["time"] = util::to_valid_utf8(sheet.time);
  return out;
}

std::vector<Decided> list_decided(const fs::path& root, std::string_view kind, std::size_t limit) {
  std::vector<std::string_view> kinds;
  if (kind.empty()) kinds = {"confirm", "accept"};
  else if (sheet_kind(kind) != nullptr) kinds = {kind};
  std::vector<Pending> sheets;
  std::vector<Decided> decided;
  for (std::string_view k : kinds) {
    const SheetKind& info = *sheet_kind(k);
    for (const fs::path& path : md_files(root / info.decided)) {
      util::Result<std::string> text = util::read_file(path);
      if (!text) continue;
      Decided d;
      d.kind = std::string(k);
      const Header header = split_sheet(*text).header;
      d.decision = value_or_empty(header, "结果");
      d.note = value_or_empty(header, "备注");
      d.time = value_or_empty(header, "处理时间");
      sheets.push_back(read_sheet(path, *text, info));
      // Both vectors grow together, after the read has succeeded, so index i means the same file
      // in each.
      decided.push_back(std::move(d));
    }
  }
  // Resolving after the loop loads the tasks once for both kinds.
  name_tasks(sheets, load_tasks(root));
  // The sheets must be joined before the sort, which compares their times and would break the
  // pairing by index.
  for (size_t i = 0; i < sheets.size(); ++i) decided[i].sheet = std::move(sheets[i]);
  // Newest first across both kinds; on equal times, confirm sheets stay ahead of accept sheets
  // when both are listed.
  std::stable_sort(decided.begin(), decided.end(), [](const Decided& a, const Decided& b) {
    return a.sheet.modified > b.sheet.modified;
  });
  // Cutting after the sort keeps the newest: with limit 2, times 5, 9 and 7 leave 9 and 7. The
  // limit shortens the result, not the reading of files.
  if (decided.size() > limit) decided.resize(limit);
  return decided;
}

}  // namespace ws
