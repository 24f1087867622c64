/*
 * Builds the answers to `list_tasks` and to `list_pending` without bodies, and keeps the last of
 * each in memory. Each builder makes a key of what the answer depends on and looks in its slot of
 * `kept`; if key and time still fit, the kept answer is returned, otherwise a new one is made and
 * stored there. The mutex covers only the lookup and the storing, so two callers may build the
 * same answer at once, and the last to store wins. pending_item builds a single sheet with its
 * body and keeps nothing.
 */
#include "command/kept_answers.hpp"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "app/overview.hpp"
#include "discuss/own_entries.hpp"
#include "discuss/turns.hpp"
#include "history/run.hpp"
#include "util/digest.hpp"
#include "util/text.hpp"
#include "ws/pending_sheet.hpp"
#include "ws/workspace_cache.hpp"

namespace app::command {

namespace {

namespace fs = std::filesystem;
using util::Json;

std::shared_ptr<const Prepared> prepare(const Json& json) {
  std::string text = run::compact_json(json);
  std::string digest = util::digest(text);
  return std::make_shared<const Prepared>(Prepared{std::move(text), std::move(digest)});
}

// The last answer of each kind of call, with what it was made of.
struct Kept {
  std::string key;
  util::Instant from{};
  util::Instant until{};
  std::shared_ptr<const Prepared> answer;
};

std::mutex kept_mutex;
std::map<std::string, Kept, std::less<>> kept;

// The kept answer of `slot` when it was made of `key` and is good at `now`.
std::shared_ptr<const Prepared> find_kept(std::string_view slot, const std::string& key,
                                          util::Instant now) {
  const std::lock_guard lock(kept_mutex);
  const auto it = kept.find(slot);
  // Good from `from` up to but not including `until`; a clock set back before `from` also makes
  // the answer stale.
  if (it == kept.end() || it->second.key != key || now < it->second.from || now >= it->second.until)
    return nullptr;
  return it->second.answer;
}

void keep(std::string_view slot, Kept entry) {
  const std::lock_guard lock(kept_mutex);
  kept.insert_or_assign(std::string(slot), std::move(entry));
}

// The file names of the sheets in `folder` under discussion.
std::set<std::string> discussed_in(const fs::path& folder) {
  const discuss::NoNewTurns turns;
  const fs::path normal = folder.lexically_normal();
  std::set<std::string> names;
  for (const fs::path& sheet : turns.discussed())
    if (sheet.parent_path() == normal) names.insert(sheet.filename().native());
  return names;
}

}  // namespace

std::shared_ptr<const Prepared> task_rows_answer(const App& app, util::Instant now) {
  const RowsInput input = rows_input(app);
  if (auto answer = find_kept("list_tasks", input.key, now)) return answer;
  util::Instant until;
  std::string text = task_rows_text(input, now, until);
  std::string digest = util::digest(text);
  auto answer = std::make_shared<const Prepared>(Prepared{std::move(text), std::move(digest)});
  // Starts at the full minute: an answer made at 10:05:42 counts from 10:05:00, so a caller whose
  // `now` was read a little earlier in that minute can still use it.
  keep("list_tasks", Kept{input.key, std::chrono::floor<std::chrono::minutes>(now), until, answer});
  return answer;
}

std::shared_ptr<const Prepared> pending_answer(const fs::path& root, std::string_view kind) {
  const std::shared_ptr<const ws::PendingList> list = ws::cached_pending(root, kind);
  const ws::SheetKind* folders = ws::sheet_kind(kind);
  const std::set<std::string> discussed =
      folders ? discussed_in(root / folders->pending) : std::set<std::string>();
  // Root, generation and discussed names, a line each: with sheet a under discussion at generation
  // 7, the root is followed by 7 and a. A turn that starts or ends thus changes the key without a
  // new generation. The set keeps the names sorted, so the same sheets give the same key.
  std::string key = root.native() + '\n' + std::to_string(list->generation);
  for (const std::string& name : discussed) key += '\n' + name;
  const std::string slot = "list_pending\n" + std::string(kind);
  // Kept whatever the clock says.
  const util::Instant always_from = util::Instant::min();
  const util::Instant always_until = util::Instant::max();
  if (auto answer = find_kept(slot, key, util::Instant())) return answer;
  Json out = Json::array();
  for (const ws::Pending& sheet : list->sheets) {
    Json item = to_json(sheet);
    item.erase("body");
    item["discussing"] = discussed.contains(sheet.file);
    out.push_back(std::move(item));
  }
  auto answer = prepare(out);
  keep(slot, Kept{key, always_from, always_until, answer});
  return answer;
}

Json pending_item(const fs::path& root, std::string_view kind, const ws::Pending& sheet,
                  bool discussing) {
  Json item = to_json(sheet);
  if (const ws::SheetKind* folders = ws::sheet_kind(kind)) {
    // The same path from which `decide` finds the list to delete, so both must build it alike.
    const fs::path rel = fs::path(folders->pending) / sheet.file;
    // Lines that only look like the person's are shown escaped, as the agent reads them.
    const std::vector<std::string> own =
        discuss::read_own_entries(discuss::own_entries_file(root, rel));
    item["body"] = util::to_valid_utf8(discuss::neutralised(sheet.body, own));
  }
  item["discussing"] = discussing;
  return item;
}

}  // namespace app::command
