/*
 * Moves deleted task and project files into one trash folder per kind, and lists, restores or
 * purges them there. No separate index is kept: the original name and the deletion time are read
 * from the trash file's own name, the summary from its text. Listing gives each entry the
 * identifier "folder/file name", which trash_path checks and turns back into a path for restoring
 * and purging. Deleting and restoring hold the store lock while they move a file; listing and
 * purging take no lock.
 */
#include "ws/trash.hpp"

#include <algorithm>
#include <optional>

#include "i18n/i18n.hpp"
#include "util/clock.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/front_matter.hpp"
#include "ws/layout.hpp"
#include "ws/store_lock.hpp"
#include "ws/task.hpp"
#include "ws/trash_name.hpp"

namespace ws {

namespace {

constexpr std::string_view INVALID = "不对";

struct Category {
  std::string_view folder;  // "任务" or "项目", in the workspace and in the trash
  std::string_view kind;    // "task" or "project"
};

constexpr Category CATEGORIES[] = {{TASKS_DIR, "task"}, {PROJECTS_DIR, "project"}};

// The name a file had in its folder: its file name without the last extension,
// byte for byte (non-UTF-8 names survive the round trip through the trash).
std::string raw_stem(const fs::path& path) { return path.stem().native(); }

// The sort key of a listed entry: what follows the last "__" of its identifier.
std::string_view stamp_key(std::string_view id) {
  // The last "__" counts because a name may contain one itself: "任务/a__b__S.md" gives "S.md".
  // Without any "__" the whole identifier is the key.
  const size_t sep = id.rfind("__");
  return sep == std::string_view::npos ? id : id.substr(sep + 2);
}

// A file that cannot be read gives an empty text, so its entry is still listed and can be restored
// or purged.
std::string text_or_empty(const fs::path& path) {
  util::Result<std::string> text = util::read_file(path);
  return text ? std::move(*text) : std::string();
}

std::string first_line(std::string_view body) {
  while (!body.empty()) {
    const size_t end = body.find('\n');
    const std::string_view line = util::trim(body.substr(0, end));
    if (!line.empty()) return std::string(line);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end on a blank last line.
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return {};
}

// The summary fields a trash entry's text gives.
void read_summary(TrashItem& item) {
  if (item.kind == "task") {
    ws::Task task = parse_task(item.name, item.body);
    item.schedule = std::move(task.schedule);
    item.projects = std::move(task.projects);
    item.first_line = first_line(task.body);
  } else {
    item.first_line = first_line(view_front(item.body).body);
  }
}

// An entry restored or purged meanwhile (in another window, say).
util::Error gone() { return util::fail(i18n::tr("回收站里已经没有这一项了")); }

}  // namespace

util::Json to_json(const TrashItem& item) {
  util::Json j{{"id", util::to_valid_utf8(item.id)},
               {"kind", item.kind},
               {"name", util::to_valid_utf8(item.name)},
               {"deleted", item.deleted},
               {"body", util::to_valid_utf8(item.body)}};
  // A project entry has neither of these keys, so a reader must look at "kind" before expecting
  // them.
  if (item.kind == "task") {
    j["schedule"] = util::to_valid_utf8(item.schedule);
    util::Json projects = util::Json::array();
    for (const std::string& p : item.projects) projects.push_back(util::to_valid_utf8(p));
    j["projects"] = std::move(projects);
  }
  j["first_line"] = util::to_valid_utf8(item.first_line);
  return j;
}

util::Status delete_item(const fs::path& root, std::string_view kind, std::string_view id) {
  // Any kind other than "task" is looked up among the projects.
  const bool task = kind == "task";
  // Held so that no reader rewrites the file (to give it an identifier) while it moves.
  auto lock = lock_store();
  std::optional<fs::path> path;
  // An empty identifier is never looked up; it ends in the not-found error below.
  if (!id.empty()) path = task ? task_path(root, id) : project_path(root, id);
  if (!path) return util::fail(i18n::tr("找不到这个文件"));

  const fs::path folder = root / TRASH_DIR / (task ? TASKS_DIR : PROJECTS_DIR);
  if (util::Status made = util::make_dirs(folder); !made) return made;
  const std::string stamp = util::format_local(util::Clock::now(), "%Y%m%d%H%M%S");
  const std::string name = raw_stem(*path);
  // An entry of the same name and second, even one made a moment ago, stays.
  for (unsigned n = 1;; ++n) {
    // A false result means the name is taken, so the next n is tried; a real error ends the loop,
    // leaving the file where it was.
    const util::Result<bool> moved = util::move_new(*path, folder / trash_file_name(name, stamp, n));
    if (!moved) return util::fail(moved.error());
    if (*moved) return {};
  }
}

util::Result<fs::path> trash_path(const fs::path& root, std::string_view trash_id) {
  // The first slash splits the identifier, so in "任务/a/b.md" the file part is "a/b.md", which is
  // refused below for its slash.
  const size_t slash = trash_id.find('/');
  if (slash == std::string_view::npos) return util::fail(i18n::tr(INVALID));
  const std::string_view category = trash_id.substr(0, slash);
  const std::string_view file = trash_id.substr(slash + 1);
  if (category != TASKS_DIR && category != PROJECTS_DIR) return util::fail(i18n::tr(INVALID));
  // An empty file part would name the category folder itself, and the leading-dot test covers "."
  // and "..". The length 3 keeps the NUL in the set.
  if (file.empty() || file.front() == '.' ||
      file.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return util::fail(i18n::tr(INVALID));
  return root / TRASH_DIR / category / file;
}

std::vector<TrashItem> list_trash(const fs::path& root) {
  std::vector<TrashItem> items;
  for (const Category& category : CATEGORIES) {
    for (const fs::path& path : md_files(root / TRASH_DIR / category.folder)) {
      const std::string file_stem = stem(path);
      const TrashStem parts = split_trash_stem(file_stem);
      TrashItem item;
      item.id = std::string(category.folder) + "/" + util::path_text(path.filename());
      item.kind = category.kind;
      item.name = parts.name;
      item.deleted = deleted_label(parts.stamp);
      item.body = text_or_empty(path);
      // Reads kind, name and body, so it has to follow their assignment.
      read_summary(item);
      items.push_back(std::move(item));
    }
  }
  // Stamps run from year down to second in fixed widths, so comparing them as text puts the newest
  // first. Equal keys keep the order they were gathered in, tasks before projects.
  std::stable_sort(items.begin(), items.end(), [](const TrashItem& a, const TrashItem& b) {
    return stamp_key(a.id) > stamp_key(b.id);
  });
  return items;
}

util::Result<std::string> restore_trash(const fs::path& root, std::string_view trash_id) {
  util::Result<fs::path> path = trash_path(root, trash_id);
  if (!path) return util::fail(path.error());
  // trash_path has already made sure that there is a slash and that this part is one of the two
  // folders.
  const std::string_view category = trash_id.substr(0, trash_id.find('/'));
  const std::string file_stem = raw_stem(*path);
  const std::string name(split_trash_stem(file_stem).name);
  // "__stamp.md" would come back as ".md", a file no listing shows.
  if (name.empty()) return util::fail(i18n::tr(INVALID));

  auto lock = lock_store();
  const fs::path folder = root / category;
  const fs::path target = folder / (name + ".md");
  // The message and the returned name need valid UTF-8, while the target above keeps the name's
  // original bytes.
  const std::string shown = util::to_valid_utf8(name);
  (void)util::make_dirs(folder);
  // Tested under the lock and before the move, so a vanished entry gets its own message instead of
  // an OS error.
  if (!util::entry_exists(*path)) return gone();
  const util::Result<bool> moved = util::move_new(*path, target);
  if (!moved) return util::fail(moved.error());
  // The existing file is not overwritten, and the entry stays in the trash for another try.
  if (!*moved)
    return util::fail(i18n::trf("已有同名的「{name}」，先改名或删掉那个再恢复", {{"name", shown}}));
  return shown;
}

util::Status purge_trash(const fs::path& root, std::string_view trash_id) {
  std::error_code ec;
  // An empty identifier means the whole trash, both kinds at once. A trash folder that does not
  // exist counts as success, since remove_all reports no error for it.
  if (trash_id.empty()) {
    fs::remove_all(root / TRASH_DIR, ec);
    if (ec) return util::fail(ec.message());
    return {};
  }
  util::Result<fs::path> path = trash_path(root, trash_id);
  if (!path) return util::fail(path.error());
  // remove returns false both on failure and when nothing was there, so `ec` has to be checked
  // before the entry is called gone.
  const bool removed = fs::remove(*path, ec);
  if (ec) return util::fail(ec.message());
  if (!removed) return gone();
  return {};
}

}  // namespace ws
