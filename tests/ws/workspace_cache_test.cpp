// The kept reading of a workspace answers exactly what a fresh reading does,
// whatever changed the files: hand edits that keep a file's size and time, the
// agent's whole-file writes, a `git pull` that replaces a folder, this
// process's own saves, with the kernel's change reports and without them.
#include "ws/workspace_cache.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "print.hpp"
#include "testkit/temp_dir.hpp"
#include "util/files.hpp"
#include "ws/layout.hpp"
#include "ws/task_files.hpp"
#include "ws/tasks.hpp"

namespace ws {
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of Pending; a failed comparison then prints each sheet as JSON.
inline void PrintTo(const Pending& sheet, std::ostream* os) { *os << to_json(sheet).dump(); }
}  // namespace ws

namespace {

namespace fs = std::filesystem;

// The expected answer for cache.pending(). The cache lists sheets with empty bodies, so the bodies
// are cleared here before whole sheets are compared.
std::vector<ws::Pending> fresh_pending(const fs::path& root, const char* kind,
                                       const std::vector<ws::Task>& tasks) {
  std::vector<ws::Pending> sheets = ws::list_pending(root, kind, tasks);
  for (ws::Pending& sheet : sheets) sheet.body.clear();
  return sheets;
}

// An empty id leaves the ID line out altogether instead of writing a blank one. projects goes in
// as raw text, so the caller supplies the brackets.
std::string task_file(const std::string& id, const std::string& body, bool enabled = true,
                      const std::string& projects = "[]") {
  return "---\n" + (id.empty() ? std::string() : "ID: " + id + "\n") +
         "定时: 每天 9:00\n开启: " + (enabled ? "true" : "false") + "\n相关项目: " + projects +
         "\n超时: 60 分钟\n模式: 敏感需确认\n---\n" + body + "\n";
}

std::string sheet_file(const std::string& task, const std::string& title) {
  return "---\n任务: " + task + "\n标题: " + title + "\n---\n正文 " + title + "\n";
}

// Random edits of every kind a workspace meets, one at a time.
class Editor {
 public:
  // The seed fixes the sequence of picks. distinct_times has to be true when the cache under test
  // trusts stamps at once, because an edit that restores the old size and time could then go
  // unseen.
  Editor(fs::path root, unsigned seed, bool distinct_times)
      : root_(std::move(root)), rng_(seed), distinct_times_(distinct_times) {}

  // Applies one random edit and names it, for the failure message.
  std::string edit() {
    // pick(14) gives 0 to 13, and 13 falls to the default, so some steps compare the cache with
    // files that have not changed.
    switch (pick(14)) {
      case 0:
        return add_task();
      case 1:
        return edit_in_place(any_file(TASKS), "in place, same size and time");
      case 2:
        return rewrite_task();
      case 3:
        return remove(any_file(TASKS));
      case 4:
        return rename(any_file(TASKS));
      case 5:
        return write_order();
      case 6:
        return add_sheet(pick(2) ? "确认/待确认" : "验收/待验收");
      case 7:
        return edit_in_place(any_sheet(), "sheet in place, same size and time");
      case 8:
        return remove(any_sheet());
      case 9:
        return add_project();
      case 10:
        return pull_tasks();
      case 11:
        return own_save();
      case 12:
        return odd_entry();
      default:
        return "nothing";
    }
  }

 private:
  static constexpr std::string_view TASKS = "任务";

  // Both bounds are inclusive, hence n - 1. n must be at least 1, so callers rule out an empty
  // list first.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Only twelve names exist, n0 to n11, so that additions, renames and pulls often hit a name
  // already in use.
  std::string name() { return "n" + std::to_string(pick(12)); }

  std::optional<fs::path> any_file(std::string_view folder) {
    const std::vector<fs::path> files = ws::md_files(root_ / folder);
    if (files.empty()) return std::nullopt;
    return files[static_cast<size_t>(pick(static_cast<int>(files.size())))];
  }
  std::optional<fs::path> any_sheet() { return any_file(pick(2) ? "确认/待确认" : "验收/待验收"); }

  // Where the clock is not to be trusted, every write leaves a time of its own.
  void stamp(const fs::path& path) {
    if (!distinct_times_) return;
    // The counter rises before use, so the first stamp is 1600000001 s and the next 1600000002 s.
    // No two writes by one Editor share a time, however fast they follow each other.
    const struct timespec t { 1'600'000'000 + ++clock_, 0 };
    const struct timespec times[2] = {t, t};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  // Returns void because ASSERT_TRUE needs it. A failed write ends only this function: the failure
  // is recorded and the calling edit carries on. The stamp comes last, since writing sets the time
  // anew.
  void put(const fs::path& path, const std::string& text) {
    if (fs::is_directory(path)) return;  // an odd entry renamed onto a task's name
    ASSERT_TRUE(util::write_file_atomic(path, text).ok());
    stamp(path);
  }

  std::string add_task() {
    const std::string n = name();
    // Two picks in three give an id from t-00001000 to t-00001019, so separate files can end up
    // with the same id; the rest have no ID line.
    const std::string id = pick(3) ? "t-0000" + std::to_string(1000 + pick(20)) : "";
    put(root_ / TASKS / (n + ".md"),
        task_file(id, "body " + n, pick(2), pick(4) ? "[]" : "[样例]"));
    return "add task " + n;
  }

  // A hand edit that keeps the size and, unless times are distinct, the modification time.
  std::string edit_in_place(const std::optional<fs::path>& path, const std::string& what) {
    if (!path) return "nothing to edit";
    // Taken before the write, which would otherwise replace the modification time to be restored
    // below.
    struct stat before {};
    ::stat(path->c_str(), &before);
    auto text = util::read_file(*path);
    if (!text || text->empty()) return "empty";
    std::string& t = *text;
    // The files built here end in a newline, so this is the last character before it: "body n3"
    // becomes "body nx", then "body ny" on a second edit. The byte differs after every edit while
    // the length stays the same.
    const size_t at = t.size() - 2;  // inside the body
    t[at] = t[at] == 'x' ? 'y' : 'x';
    // Opened without O_TRUNC and written over from offset 0, so it remains the same file at the
    // same size.
    const int fd = ::open(path->c_str(), O_WRONLY);
    EXPECT_EQ(::pwrite(fd, t.data(), t.size(), 0), static_cast<ssize_t>(t.size()));
    ::close(fd);
    if (distinct_times_) {
      stamp(*path);
    } else {
      // This puts back the access and modification times only. The change time cannot be set this
      // way and still moves.
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ::utimensat(AT_FDCWD, path->c_str(), times, 0);
    }
    return what + " " + path->filename().string();
  }

  std::string rewrite_task() {
    const auto path = any_file(TASKS);
    if (!path) return "no task";
    auto text = util::read_file(*path);
    // True when the file is enabled now, so passing !off below flips the setting. A file that
    // cannot be read counts as disabled and is written as enabled.
    const bool off = text && text->find("开启: true") != std::string::npos;
    // Parsed only to carry the id over, so the rewritten file keeps its identity; the project list
    // goes back to "[]".
    ws::Task task = ws::parse_task(ws::stem(*path), text ? *text : "");
    put(*path, task_file(task.id, "rewritten " + std::to_string(pick(1000)), !off));
    return "agent rewrites " + path->filename().string();
  }

  std::string remove(const std::optional<fs::path>& path) {
    if (!path) return "nothing to remove";
    fs::remove(*path);
    return "remove " + path->filename().string();
  }

  // The content and modification time move along unchanged, so only the name tells the two states
  // apart. A taken target is skipped because fs::rename would replace an existing file.
  std::string rename(const std::optional<fs::path>& path) {
    if (!path) return "nothing to rename";
    const fs::path to = path->parent_path() / (name() + ".md");
    if (fs::exists(to)) return "rename target taken";
    fs::rename(*path, to);
    return "rename " + path->filename().string() + " to " + to.filename().string();
  }

  // The four names may repeat or match no task, so both readings have to agree on such entries
  // too.
  std::string write_order() {
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) names.push_back(name());
    put(root_ / ws::ORDER_FILE, util::Json(names).dump());
    return "order";
  }

  std::string add_sheet(const std::string& folder) {
    const std::string n = name();
    // A sheet refers to its task by name or by id, and either may match no task at all.
    std::string ref = pick(2) ? name() : "t-0000" + std::to_string(1000 + pick(20));
    put(root_ / folder / ("s" + n + ".md"), sheet_file(ref, "title " + std::to_string(pick(100))));
    return "sheet " + folder + "/" + n;
  }

  std::string add_project() {
    // Two files share three possible ids, so both projects can carry the same one.
    put(root_ / "项目" / (pick(2) ? "样例.md" : "另一个.md"),
        "---\nID: p-0000" + std::to_string(1000 + pick(3)) + "\n---\n项目\n");
    return "project";
  }

  // Names the kernel reports that are not plain Markdown files, and a file moved
  // in under a Markdown name; an odd entry already there is taken away.
  std::string odd_entry() {
    const fs::path folder = root_ / (pick(2) ? std::string(TASKS) : std::string("确认/待确认"));
    const fs::path at = folder / ("odd-" + name() + ".md");
    // symlink_status does not follow links. Plain fs::exists would report a dangling link as
    // absent, and creating an entry over it would then throw.
    if (fs::exists(fs::symlink_status(at))) {
      fs::remove_all(at);
      return "removed " + at.filename().string();
    }
    switch (pick(3)) {
      case 0:
        fs::create_symlink(folder / "missing", at);
        return "dangling link " + at.filename().string();
      case 1:
        fs::create_directory(at);
        return "folder " + at.filename().string();
      default:
        // Written and stamped under a .txt name first, so the Markdown name appears only through
        // the rename, with its content already complete.
        put(folder / "incoming.txt", task_file("", "moved in"));
        fs::rename(folder / "incoming.txt", at);
        return "moved in as " + at.filename().string();
    }
  }

  // `git pull`: the folder is built beside and swapped in whole.
  std::string pull_tasks() {
    // Names may repeat, so a pull leaves one to three tasks and drops everything else the folder
    // held, odd entries included. The path is briefly absent between the two renames, but the test
    // reads only once edit() has returned.
    const fs::path next = root_ / "任务.next";
    fs::create_directories(next);
    for (int i = 0; i < 3; ++i) {
      const std::string n = name();
      put(next / (n + ".md"), task_file("t-0000" + std::to_string(1000 + pick(20)), "pulled " + n));
    }
    fs::rename(root_ / TASKS, root_ / "任务.old");
    fs::rename(next, root_ / TASKS);
    fs::remove_all(root_ / "任务.old");
    return "pull";
  }

  // Picks its task from an uncached reading, so the cache under test has no part in the edit. The
  // result of the save is ignored: whatever it leaves on disk, both readings must agree on it.
  std::string own_save() {
    std::vector<ws::Task> tasks = ws::read_tasks(root_);
    if (tasks.empty()) return "no task to save";
    ws::Task task = tasks[static_cast<size_t>(pick(static_cast<int>(tasks.size())))];
    task.enabled = !task.enabled;
    task.body += "!";
    (void)ws::save_task(root_, task);
    if (auto path = ws::task_path(root_, task.id)) stamp(*path);
    return "save " + task.name;
  }

  fs::path root_;
  std::mt19937 rng_;
  bool distinct_times_;
  int clock_ = 0;
};

struct Mode {
  const char* label;
  bool watch;
  bool trust_at_once;  // stamps trusted however young; edits then leave distinct times
};

TEST(WorkspaceCache, AnswersAsAFreshReadingAfterEveryRandomEdit) {
  const Mode modes[] = {
      {"kernel reports, young stamps read again", true, false},
      {"stamps only, young stamps read again", false, false},
      {"kernel reports, stamps trusted", true, true},
      {"stamps only, stamps trusted", false, true},
  };
  for (const Mode& mode : modes) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
      testkit::TempDir dir;
      const fs::path root = dir / "ws";
      ASSERT_TRUE(ws::ensure(root).ok());
      // One cache lives through all 100 steps, so anything stale it keeps from one edit can
      // surface at a later comparison.
      ws::WorkspaceCache cache(root, mode.watch,
                               mode.trust_at_once ? std::chrono::nanoseconds(0) : ws::RACY);
      Editor editor(root, seed, mode.trust_at_once);
      std::string history;
      for (int step = 0; step < 100; ++step) {
        // The assertions stop at the first mismatch, so the history in the message ends with the
        // edit after which the readings parted.
        history += editor.edit() + "; ";
        const auto cached = cache.tasks();
        const std::vector<ws::Task> fresh = ws::read_tasks(root);
        ASSERT_EQ(cached->tasks, fresh) << mode.label << ", seed " << seed << ": " << history;
        for (const char* kind : {"confirm", "accept"})
          ASSERT_EQ(cache.pending(kind)->sheets, fresh_pending(root, kind, fresh))
              << mode.label << ", seed " << seed << ", " << kind << ": " << history;
      }
    }
  }
}

TEST(WorkspaceCache, GenerationsMoveOnlyWithTheLists) {
  testkit::TempDir dir;
  const fs::path root = dir / "ws";
  ASSERT_TRUE(ws::ensure(root).ok());
  ws::WorkspaceCache cache(root);
  testkit::write(root / "任务/a.md", task_file("t-00000001", "a"));
  // Baselines taken after the task is written; the repeated calls below must return the same
  // numbers because nothing changed in between.
  const uint64_t tasks = cache.tasks()->generation;
  const uint64_t sheets = cache.pending("confirm")->generation;
  EXPECT_EQ(cache.tasks()->generation, tasks);
  EXPECT_EQ(cache.pending("confirm")->generation, sheets);
  testkit::write(root / "确认/待确认/s.md", sheet_file("t-00000001", "x"));
  // A new sheet must move the generation of its own list and leave that of the tasks alone.
  EXPECT_EQ(cache.tasks()->generation, tasks);
  const auto listed = cache.pending("confirm");
  EXPECT_NE(listed->generation, sheets);
  ASSERT_EQ(listed->sheets.size(), 1u);
  EXPECT_EQ(listed->sheets[0].task_id, "t-00000001");
  EXPECT_EQ(listed->sheets[0].body, "");  // bodies are read one sheet at a time
  // An unknown kind yields an empty list, not a null pointer.
  EXPECT_TRUE(cache.pending("other")->sheets.empty());
}

TEST(WorkspaceCache, OwnWritesShowAtOnceThroughTheSharedReading) {
  testkit::TempDir dir;
  const fs::path root = dir / "ws";
  ASSERT_TRUE(ws::ensure(root).ok());
  for (int i = 0; i < 20; ++i) {
    // The empty first field asks for a new task on each pass, and the body grows from 0 to 19
    // characters. The load follows with no wait, so a save must show even when the file is only
    // moments old.
    const auto id = ws::save_task(
        root,
        ws::Task{"", "任务" + std::to_string(i), "", true, {}, 60, "confirm", std::string(i, 'x')});
    ASSERT_TRUE(id.ok());
    const std::vector<ws::Task> listed = ws::load_tasks(root);
    ASSERT_EQ(listed, ws::read_tasks(root));
    ASSERT_EQ(listed.size(), static_cast<size_t>(i + 1));
    // Ordering only the newest name must bring it to the front: at i = 3, 任务3 moves ahead of the
    // three tasks saved before it. This checks that a change to the order alone is also seen at
    // once.
    ASSERT_TRUE(ws::set_order(root, {"任务" + std::to_string(i)}).ok());
    ASSERT_EQ(ws::load_tasks(root).front().name, "任务" + std::to_string(i));
  }
}

}  // namespace
