// The command table. Each entry decodes its arguments one statement at a time,
// so a call missing several keys is told about the first in the table's order,
// and captures them in the work; the work itself is the engine's own operation.
#include "command/commands.hpp"

#include <algorithm>
#include <future>
#include <memory>

#include "acct/account.hpp"
#include "acct/commands.hpp"
#include "acct/file_keychain.hpp"
#include "acct/keychain.hpp"
#include "acct/store.hpp"
#include "app/folders.hpp"
#include "app/overview.hpp"
#include "command/kept_answers.hpp"
#include "command/open_target.hpp"
#include "discuss/discuss.hpp"
#include "discuss/own_entries.hpp"
#include "discuss/turns.hpp"
#include "i18n/i18n.hpp"
#include "platform/open.hpp"
#include "run/notification_feed.hpp"
#include "run/notify_command.hpp"
#include "platform/platform.hpp"
#include "sched/schedule.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/decide.hpp"
#include "ws/pending.hpp"
#include "ws/pending_sheet.hpp"
#include "ws/project.hpp"
#include "ws/tasks.hpp"
#include "ws/trash.hpp"
#include "ws/workspace_cache.hpp"

namespace app::command {

namespace {

namespace fs = std::filesystem;
using util::Json;

// Wraps an operation that has nothing to give back: success answers JSON null, and a failure's
// text becomes the error that the dispatcher sends as `rejected`.
Outcome done(const util::Status& status) {
  if (!status) return util::fail(status.error());
  return Outcome(Json(nullptr));
}

// Wraps an operation that gives a value, which is moved into the JSON answer; T must be something
// Json can be built from. An error's text passes on unchanged.
template <class T>
Outcome value(util::Result<T> result) {
  if (!result) return util::fail(result.error());
  return Outcome(Json(std::move(*result)));
}

// A JSON array of records that have a `to_json`.
template <class List>
Json list(const List& items) {
  // Made an array from the start, so that no items answer `[]` and not `null`.
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

// Called while the arguments are decoded, so a record that cannot be read throws BadArgs and
// answers `bad_request`. Faults found later by save_task, such as a schedule that cannot be read,
// answer `rejected` instead.
ws::Task task_arg(const Args& args) {
  auto task = ws::task_from_json(args.value("task"));
  if (!task) args.invalid("task", task.error());
  return std::move(*task);
}

// Waits for the runner, so that a test never overlaps a notification's run.
util::Status send_test_notification(const App& app, std::optional<std::string> command) {
  // A `command` that was sent wins even when blank, and is then refused; only a missing or null
  // one falls back to the saved command. The temporary from `app.lock()` ends with this statement,
  // so it is not held during the wait below.
  const std::string chosen = command.value_or(app.lock()->prefs.notify_cmd);
  if (util::trim(chosen).empty()) return util::fail(i18n::tr("还没有填写通知命令"));
  // A promise cannot be copied, so the callback holds it through a shared_ptr and stays copyable
  // itself.
  auto outcome = std::make_shared<std::promise<util::Status>>();
  std::future<util::Status> ended = outcome->get_future();
  const bool queued = run::notify_commands().submit(
      chosen,
      run::Notification{"test", i18n::tr("ferrule 测试通知"), i18n::tr("通知命令能用了"), ""},
      [outcome](const util::Status& s) { outcome->set_value(s); });
  // Must return before the wait: `outcome` still owns the promise, so with no callback coming
  // `ended.get()` would block for good.
  if (!queued) return util::fail(i18n::tr("通知命令已有太多次在排队，这次没有运行"));
  return ended.get();
}

acct::Account account_arg(const Args& args) {
  auto account = acct::account_from_json(args.value("account"));
  if (!account) args.invalid("account", account.error());
  return std::move(*account);
}

// The pending sheets of `kind` with their bodies and whether a discussion turn is working on each.
Json pending_sheets(const fs::path& root, std::string_view kind) {
  const std::vector<ws::Pending> sheets = ws::list_pending(root, kind);
  const ws::SheetKind* folders = ws::sheet_kind(kind);
  // Lives until the function returns, so no turn begins while the marks are being collected.
  const discuss::NoNewTurns turns;
  Json out = Json::array();
  // A kind without folders answers an empty list, not an error; the loop below relies on `folders`
  // being set.
  if (!folders) return out;
  for (const ws::Pending& sheet : sheets) {
    const fs::path rel = fs::path(folders->pending) / sheet.file;
    const bool discussing =
        turns.discussing(ws::pending_file(root, kind, sheet.file).value_or(root / rel));
    out.push_back(pending_item(root, kind, sheet, discussing));
  }
  return out;
}

// One pending sheet as `list_pending` lists it, with its body.
Outcome read_pending(const fs::path& root, std::string_view kind, std::string_view file) {
  const std::optional<fs::path> path = ws::pending_file(root, kind, file);
  std::optional<ws::Pending> sheet;
  if (path) sheet = ws::read_pending_file(*path, kind);
  // A name that gives no path and a file that gives no sheet end in the same message. Past this
  // line `path` is set, since the sheet is read only through it.
  if (!sheet) return util::fail(i18n::tr("这张单子已经不在了"));
  std::vector<ws::Pending> one{std::move(*sheet)};
  ws::name_tasks(one, ws::cached_tasks(root)->tasks);
  const discuss::NoNewTurns turns;
  return Outcome(pending_item(root, kind, one.front(), turns.discussing(*path)));
}

// Decides the sheets unless a discussion turn is working on one of them; no turn
// can begin on them until the decision is done.
util::Result<std::vector<std::string>> decide(App app, std::string_view kind,
                                              const std::vector<std::string>& files,
                                              std::string_view decision, std::string_view note) {
  const fs::path root = app.root();
  const discuss::NoNewTurns turns;
  // All files are checked before any is decided: with files a and b and a turn on b, a is left
  // undecided too. A kind without folders skips the check and is left to decide_batch.
  if (const ws::SheetKind* folders = ws::sheet_kind(kind)) {
    for (const std::string& file : files)
      if (turns.discussing(
              ws::pending_file(root, kind, file).value_or(root / folders->pending / file)))
        return util::fail(i18n::tr("这张单子正在讨论，等 AI 回复后再决定"));
  }
  // `app` is this function's own copy, which lets the lambda enqueue through it; the lambda refers
  // to that copy and must not be kept past the call.
  auto enqueue = [&app](const std::string& id) { return app.enqueue(id); };
  auto decided = ws::decide_batch(root, kind, files, decision, note, enqueue);
  // A decided sheet is discussed no more: the list of the person's entries goes.
  if (const ws::SheetKind* folders = ws::sheet_kind(kind)) {
    // Goes by what is on disk and not by `decided`: if a has left the pending folder and b is
    // still there, only a's list is removed, whatever the batch answered. A removal that fails is
    // noted in `ec` alone and does not change the answer.
    for (const std::string& file : files) {
      const fs::path rel = fs::path(folders->pending) / file;
      std::error_code ec;
      if (!util::entry_exists(root / rel)) fs::remove(discuss::own_entries_file(root, rel), ec);
    }
  }
  return decided;
}

// Saves a task whose schedule the scheduler can read, then shows its current name
// on its runs in the history.
util::Result<std::string> save_task(const App& app, const ws::Task& task) {
  // Checked first, so a schedule that cannot be read is refused before anything is written.
  if (auto schedule = sched::parse(task.schedule); !schedule) return util::fail(schedule.error());
  util::Result<std::string> id = ws::save_task(app.root(), task);
  if (!id) return id;
  // Taken after the task is saved, so the lock is not held during the save. Runs are matched by
  // the id that the save gave back: a task t1 renamed from A to B shows B on each run whose
  // `task_id` is t1.
  const Locked in = app.lock();
  for (run::Run& r : in->runs)
    if (r.task_id == *id) r.task = task.name;
  return id;
}

util::Status open_path(const App& app, std::string_view path) {
  // Ferrule's data folder is where the accounts file lives.
  const fs::path root = app.root();
  auto target = openable_path(path, root, {root, acct::file().parent_path()});
  if (!target) return util::fail(target.error());
  const util::Status st = platform::open_detached(target->string());
  if (!st) return util::fail(i18n::trf("打不开：{e}", {{"e", st.error()}}));
  return {};
}

constexpr Runs AT_ONCE = Runs::at_once;
constexpr Runs BACKGROUND = Runs::background;

// Each decoder is a lambda without captures, as `Command::decode` is a plain function pointer. The
// work it returns must own what it uses: the Args and the JSON object behind it live only as long
// as the dispatcher's call, while BACKGROUND work may still be running after that. Hence the works
// capture by value; a `string_view` or reference taken from the arguments would dangle.
const std::vector<Command> TABLE = {
    {"overview", AT_ONCE,
     [](const App& app, const Args&) -> Work {
       return [app] { return Outcome(overview(app, util::Clock::now())); };
     }},
    {"list_tasks", AT_ONCE,
     [](const App& app, const Args&) -> Work {
       // Gives a shared Prepared, which Output holds as `prepared`, so the dispatcher sends the
       // kept text and digest without writing the JSON again.
       return [app] { return Outcome(task_rows_answer(app, util::Clock::now())); };
     }},
    {"list_pending", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       auto kind = a.text("kind");
       // Missing or null means true. With bodies the answer is built anew on each call;
       // `{"bodies": false}` gets the kept answer, which leaves the bodies out.
       const bool bodies = a.optional_boolean("bodies").value_or(true);
       return [app, kind, bodies] {
         if (!bodies) return Outcome(pending_answer(app.root(), kind));
         return Outcome(pending_sheets(app.root(), kind));
       };
     }},
    {"decide", BACKGROUND,
     [](const App& app, const Args& a) -> Work {
       auto kind = a.text("kind");
       auto files = a.texts("files");
       auto decision = a.text("decision");
       auto note = a.text("note");
       return [app, kind, files, decision, note] {
         return value(decide(app, kind, files, decision, note));
       };
     }},
    {"discuss", BACKGROUND,
     [](const App& app, const Args& a) -> Work {
       auto kind = a.text("kind");
       auto file = a.text("file");
       auto message = a.text("message");
       return [app, kind, file, message] { return value(discuss::turn(app, kind, file, message)); };
     }},
    {"save_task", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       // The initialiser of a capture runs while the lambda is being made, so task_arg here, and
       // `a.text` in captures further down, still throw during decoding and not in the work.
       return [app, task = task_arg(a)] { return value(save_task(app, task)); };
     }},
    {"set_enabled", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       auto id = a.text("id");
       const bool on = a.boolean("enabled");
       return [app, id, on] { return done(ws::set_enabled(app.root(), id, on)); };
     }},
    {"set_task_order", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [app, names = a.texts("names")] { return done(ws::set_order(app.root(), names)); };
     }},
    {"delete_item", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       auto kind = a.text("kind");
       auto id = a.text("id");
       return [app, kind, id] { return done(ws::delete_item(app.root(), kind, id)); };
     }},
    {"list_projects", AT_ONCE,
     [](const App& app, const Args&) -> Work {
       return [app] { return Outcome(list(ws::load_projects(app.root()))); };
     }},
    {"save_project", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       auto id = a.optional_text("id").value_or("");
       auto name = a.text("name");
       auto body = a.text("body");
       auto version = a.optional_text("version").value_or("");
       return [app, id, name, body, version] {
         return value(ws::save_project(app.root(), id, name, body, version));
       };
     }},
    {"list_trash", AT_ONCE,
     [](const App& app, const Args&) -> Work {
       return [app] { return Outcome(list(ws::list_trash(app.root()))); };
     }},
    {"restore_trash", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [app, id = a.text("id")] { return value(ws::restore_trash(app.root(), id)); };
     }},
    {"purge_trash", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [app, id = a.text("id")] { return done(ws::purge_trash(app.root(), id)); };
     }},
    {"list_runs", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       auto task = a.optional_text("task");
       const uint64_t limit = a.count("limit");
       return [app, task, limit] { return Outcome(list(app.list_runs(task, limit))); };
     }},
    {"run_steps", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       const uint64_t id = a.count("id");
       const uint64_t from = a.count("from");
       return [app, id, from] { return Outcome(list(app.run_steps(id, from))); };
     }},
    {"run_now", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       // Written `state = app` because capturing the `const App&` as `app` would give a const copy
       // even in a mutable lambda. The initialiser drops the const, and `mutable` lets the work
       // call members that change the App.
       return
           [state = app, id = a.text("id")]() mutable {
             return Outcome(Json(state.enqueue_by_hand(id)));
           };
     }},
    {"stop", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [app, run = a.optional_count("run")] {
         app.stop_run(run);
         return Outcome(Json(nullptr));
       };
     }},
    {"set_paused", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [state = app, paused = a.boolean("paused")]() mutable {
         state.set_paused(paused);
         return Outcome(Json(nullptr));
       };
     }},
    {"set_accept", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [state = app, on = a.boolean("on")]() mutable {
         state.set_accept(on);
         return Outcome(Json(nullptr));
       };
     }},
    {"set_lang", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [state = app, lang = a.text("lang")]() mutable { return done(state.set_lang(lang)); };
     }},
    {"set_root", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [state = app, path = a.text("path")]() mutable { return done(state.set_root(path)); };
     }},
    {"open_path", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [app, path = a.text("path")] { return done(open_path(app, path)); };
     }},
    {"list_accounts", AT_ONCE,
     [](const App&, const Args&) -> Work { return [] { return Outcome(acct::list_accounts()); }; }},
    {"save_account", AT_ONCE,
     [](const App&, const Args& a) -> Work {
       auto account = account_arg(a);
       auto old = a.optional_text("oldName");
       return [account, old] { return done(acct::save(account, old)); };
     }},
    {"delete_account", AT_ONCE,
     [](const App&, const Args& a) -> Work {
       return [name = a.text("name")] { return done(acct::delete_account(name)); };
     }},
    {"get_settings", AT_ONCE,
     [](const App& app, const Args&) -> Work {
       // The temporary lock lasts until the whole expression is evaluated, so `prefs` is read to
       // the end under it.
       return [app] { return Outcome(preferences_json(app.lock()->prefs)); };
     }},
    {"set_settings", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       // `a.value` gives a reference into the dispatcher's object; the capture copies the JSON, so
       // the work has its own.
       return [state = app, changes = a.value("changes")]() mutable {
         return value(state.change_preferences(changes));
       };
     }},
    {"read_pending", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       auto kind = a.text("kind");
       auto file = a.text("file");
       return [app, kind, file] { return read_pending(app.root(), kind, file); };
     }},
    {"clear_hold", AT_ONCE,
     [](const App& app, const Args&) -> Work {
       return [state = app]() mutable { return Outcome(Json(state.clear_hold())); };
     }},
    {"cost_summary", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [app, task = a.optional_text("task")] {
         // The temporary from `app.lock()` lives until cost_summary has returned, so the reference
         // passed to it stays good for the whole sum.
         return Outcome(
             cost_summary(*app.lock(), task, util::unix_seconds(util::Clock::now())));
       };
     }},
    // The notifications after `after` for the page to show as browser
    // notifications; without `after`, only where the feed stands.
    {"notifications", AT_ONCE,
     [](const App&, const Args& a) -> Work {
       return [after = a.optional_count("after")] {
         return Outcome(run::feed_json(run::notification_feed(), after));
       };
     }},
    {"notify_status", AT_ONCE,
     [](const App&, const Args&) -> Work {
       return [] { return Outcome(run::notify_commands().status_json()); };
     }},
    // Runs the notify command once with a test notification (`command`, or
    // the saved one) and answers its failure as the error.
    {"notify_test", BACKGROUND,
     [](const App& app, const Args& a) -> Work {
       auto command = a.optional_text("command");
       return [app, command] { return done(send_test_notification(app, command)); };
     }},
    // Whether the system keyring answers, asked before the person types a
    // secret; and where secrets go now.
    {"keyring_status", BACKGROUND,
     [](const App&, const Args&) -> Work {
       return [] {
         // A keyring that does not answer is a result and not a failure of the command: it gives
         // `available` false with the reason in `error`, which is null otherwise. JSON strings
         // must be UTF-8, so the reason is made valid first.
         const util::Status answers = acct::probe_keyring();
         return Outcome(
             Json{{"store", acct::secret_store() == acct::SecretStore::file ? "file" : "keyring"},
                  {"available", answers.ok()},
                  {"error", answers ? Json(nullptr) : Json(util::to_valid_utf8(answers.error()))},
                  {"file", acct::secrets_file().string()}});
       };
     }},
    {"list_decided", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       auto kind = a.optional_text("kind").value_or("");
       // Only a missing or null `limit` becomes 200; `{"limit": 0}` passes 0 on.
       auto limit = a.optional_count("limit").value_or(200);
       return [app, kind, limit] { return Outcome(list(ws::list_decided(app.root(), kind, limit))); };
     }},
    {"dequeue", AT_ONCE,
     [](const App& app, const Args& a) -> Work {
       return [state = app, id = a.text("id")]() mutable { return Outcome(Json(state.dequeue(id))); };
     }},
    {"list_folders", AT_ONCE,
     [](const App&, const Args& a) -> Work {
       return [path = a.text("path")] { return value(list_folders(path, platform::home_dir())); };
     }},
};

}  // namespace

const std::vector<Command>& commands() { return TABLE; }

const Command* find_command(std::string_view name) {
  // Compares names in the table's order and takes the first match, so a second entry with the same
  // name would never be reached. The pointer is good for the whole run of the program, as TABLE is
  // a constant that nothing changes.
  const auto it =
      std::find_if(TABLE.begin(), TABLE.end(), [&](const Command& c) { return c.name == name; });
  return it == TABLE.end() ? nullptr : &*it;
}

}  // namespace app::command
