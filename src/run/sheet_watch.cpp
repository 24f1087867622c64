/*
 * Polls the pending folders and notifies about sheets that have appeared since the last look. The
 * loop passes the current root and acceptance switch to SheetWatch::look, which compares file
 * names with the remembered ones and reads sheets only when a name is new. All new sheets of one
 * look are combined into a single notification.
 */
#include "run/sheet_watch.hpp"

#include <thread>

#include "app/flags.hpp"
#include "i18n/i18n.hpp"
#include "run/engine.hpp"
#include "stream/stream.hpp"
#include "ws/pending.hpp"
#include "ws/pending_sheet.hpp"

namespace run {

namespace fs = std::filesystem;

namespace {

constexpr const char* KINDS[] = {"confirm", "accept"};

// The sheet files of a pending folder: names only, which is cheap enough to
// ask every few seconds; the sheets are read only when one is new.
std::set<std::string> sheet_files(const fs::path& folder) {
  std::set<std::string> names;
  // Errors land in this code instead of being thrown, so a folder that does not exist simply
  // yields an empty set.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() == ".md" && it->is_regular_file(ec)) names.insert(p.filename().native());
  }
  return names;
}

}  // namespace

Notification sheets_notification(const std::vector<NewSheet>& sheets) {
  Notification note;
  note.event = "sheet_waiting";
  if (sheets.empty()) return note;
  note.task = sheets.front().task;
  for (const NewSheet& s : sheets) {
    // The task is kept only if all sheets share it: for A, B, A the second clears it and nothing
    // sets it again.
    if (s.task != note.task) note.task.clear();
  }
  if (sheets.size() == 1) {
    const NewSheet& s = sheets.front();
    const bool accept = s.kind == "accept";
    note.title_source =
        s.task.empty() ? Source{accept ? "有单子等待验收" : "有单子等待确认", {}}
                       : Source{accept ? "{task} 等待验收" : "{task} 等待确认", {{"task", s.task}}};
    note.title = i18n::trf(note.title_source.key, note.title_source.vars);
    // The sheet's own title is not a translatable text, so body_source stays empty.
    note.body = shorten(s.title, 120);
    return note;
  }
  note.title_source = Source{"{n} 张单子在等你", {{"n", std::to_string(sheets.size())}}};
  note.title = i18n::trf(note.title_source.key, note.title_source.vars);
  std::string body;
  for (const NewSheet& s : sheets) {
    if (!body.empty()) body += i18n::tr("；");
    body += s.task + i18n::tr("：") + s.title;
  }
  note.body = shorten(body, 200);
  return note;
}

std::optional<Notification> SheetWatch::look(const fs::path& root, bool accept) {
  // The first look at a root only records what is there, so sheets already waiting at the start or
  // after a switch of workspace are not announced.
  const bool first = root_ != root;
  if (first) {
    root_ = root;
    known_.clear();
  }
  std::vector<NewSheet> news;
  for (const char* kind : KINDS) {
    const ws::SheetKind* folders = ws::sheet_kind(kind);
    std::set<std::string> now = sheet_files(root / folders->pending);
    std::set<std::string>& before = known_[kind];
    std::set<std::string> added;
    for (const std::string& name : now) {
      if (!before.contains(name)) added.insert(name);
    }
    // Remembered before the filters below, so acceptance sheets that arrive while the switch is
    // off are not announced once it is turned on. With {a.md} before and {a.md, b.md} now, only
    // b.md is new; a removed file that comes back counts as new again.
    before = std::move(now);
    if (first || added.empty() || (std::string_view(kind) == "accept" && !accept)) continue;
    for (const ws::Pending& sheet : ws::list_pending(root, kind)) {
      if (added.contains(sheet.file)) news.push_back({kind, sheet.task, sheet.title});
    }
  }
  if (news.empty()) return std::nullopt;
  return sheets_notification(news);
}

void sheet_watcher(app::App app, std::shared_ptr<Notifier> notifier) {
  SheetWatch watch;
  while (true) {
    try {
      // Root and switch are read again in each round, so a change takes effect at the next look.
      if (auto note = watch.look(app.root(), ACCEPT.load())) notifier->notify(*note);
    } catch (const std::exception&) {
      // A look that fails (memory) notifies nothing; the next one tries again.
    }
    std::this_thread::sleep_for(SCHEDULER_PERIOD);
  }
}

}  // namespace run
