// The command table: argument decoding, the shell's refusals, and the short
// commands, called the way both front ends call them.
#include "command/dispatch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include "acct/fake_keychain.hpp"
#include "app/overview.hpp"
#include "app/settings.hpp"
#include "history/run.hpp"
#include "i18n/i18n.hpp"
#include "run/notification_feed.hpp"
#include "sched/schedule.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "ws/layout.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;
using app::Answer;
using util::Json;

// Every file under `dir` with its content, to show that nothing was touched.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // A map sorts by path, so two snapshots compare equal whatever order the directory iterator
  // returns.
  std::map<std::string, std::string> out;
  // A missing folder gives an empty map, where the iterator below would throw.
  if (!fs::exists(dir)) return out;
  // Folders are entered with a marker, so an empty folder that appears or vanishes also shows up
  // as a difference. Times are not recorded: a file rewritten with the same bytes looks untouched.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out[e.path().string()] = e.is_regular_file() ? testkit::read(e.path()) : "<dir>";
  return out;
}

// Gives a test a workspace at dir/ws, a settings file beside it and one App, and sends commands to
// that App through call(). The base class is set up first and torn down last, so this class works
// inside what the base prepares.
class DispatchTest : public acct_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    env_.set("WORKHAND_SETTINGS", (dir / "settings.json").string());
    // A fatal failure here makes the test framework skip the test body, so no test runs on a
    // half-made workspace.
    ASSERT_TRUE(ws::ensure(root()).ok());
  }
  void TearDown() override {
    // Tests switch the language, which belongs to the whole process. The Chinese texts expected by
    // other tests need it back at zh.
    i18n::set("zh");
    StoreTest::TearDown();
  }

  fs::path root() const { return dir / "ws"; }

  // Made on the first call, so a test can arrange files and environment beforehand. Later calls
  // return the same App, which lets the queue, runs, hold and current run carry over from one
  // command to the next. It is built straight from an Inner holding the root, not through
  // app::start.
  app::App& state() {
    if (!app_) {
      app::Inner inner;
      inner.root = root();
      app_.emplace(std::move(inner));
    }
    return *app_;
  }

  // Calls a command and waits for its answer, also a background one.
  Answer call(std::string_view name, std::string_view args) {
    // The callback shares ownership of the promise: a background thread can still be inside
    // set_value when this function has its answer and returns. The shared pointer also keeps the
    // callback copyable, which a promise held by value would not.
    auto answered = std::make_shared<std::promise<Answer>>();
    auto future = answered->get_future();
    app::dispatch(state(), name, args, [answered](Answer a) { answered->set_value(std::move(a)); });
    // A non-void function cannot use ASSERT, so a timeout is recorded with the command's name and
    // get() below goes on waiting.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
    return future.get();
  }

  // The kept task rows equal rows made afresh, both made within one minute, as
  // the rows show the time to the minute.
  void expect_rows_as_fresh(const std::string& step) {
    // Repeats until both results fall in one minute. If the first were made at 9:59:59 and the
    // second at 10:00:00, they could rightly differ, so such a pair is thrown away and not
    // compared.
    for (;;) {
      const auto before = std::chrono::floor<std::chrono::minutes>(util::Clock::now());
      const Answer kept = call("list_tasks", "{}");
      // Compared as text and not as parsed values, so key order and formatting have to agree too.
      const std::string fresh = run::compact_json(app::list_tasks(state(), util::Clock::now()));
      if (std::chrono::floor<std::chrono::minutes>(util::Clock::now()) != before) continue;
      EXPECT_EQ(kept.json, fresh) << step;
      return;
    }
  }

  apptest::ScopedEnv env_;
  std::optional<app::App> app_;
};

// Answers carry their text as a JSON string, quotes and escapes included: the error File not found
// arrives as "File not found" with the quotes around it.
std::string json_text(const std::string& s) { return Json(s).dump(); }

// An argument object nested `depth` levels deep: {"a":[[...]]}.
std::string nested_args(size_t depth) {
  // The outer object is the first level, so depth - 1 arrays go inside it: a depth of 3 gives
  // {"a":[[]]}. The depth must be at least 2, because at 1 no value would follow the colon.
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST_F(DispatchTest, EveryCommandIsKnownByItsExactName) {
  const char* names[] = {"overview",      "list_tasks",    "list_pending", "decide",
                         "discuss",       "save_task",     "set_enabled",  "set_task_order",
                         "delete_item",   "list_projects", "save_project", "list_trash",
                         "restore_trash", "purge_trash",   "list_runs",    "run_steps",
                         "run_now",       "stop",          "set_paused",   "set_accept",
                         "set_lang",      "set_root",      "open_path",    "list_accounts",
                         "save_account",  "delete_account", "get_settings", "set_settings",
                         "read_pending",
                         "clear_hold",    "cost_summary"};
  // An array as argument separates the two refusals: a known name gets as far as the argument
  // check and is refused there, while an unknown one would be answered with "not found". Since the
  // refusal comes before the command acts, names such as delete_item can be tried without effect.
  for (const char* name : names) {
    const Answer a = call(name, "[]");
    EXPECT_EQ(a.kind, Answer::Kind::bad_request) << name;
    EXPECT_EQ(a.json, json_text("invalid args for command `" + std::string(name) +
                                "`: expected a JSON object"))
        << name;
  }
}

TEST_F(DispatchTest, ArgumentsNestedUpToTheCapAreRead) {
  // 64 is the deepest level accepted; the refusal test starts at 65. Brackets inside a string do
  // not count, and the last row puts an escaped backslash and an escaped quote before them, which
  // would fool a counter that took that quote for the end of the string.
  const std::vector<std::string> accepted = {
      nested_args(64),
      R"({"a":")" + std::string(100000, '[') + R"("})",  // brackets inside a string
      R"({"a":"\\\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})",
  };
  for (const std::string& args : accepted) {
    const Answer a = call("overview", args);
    // The message shows the first 80 characters, as one of the arguments is over 100000 characters
    // long.
    EXPECT_EQ(a.kind, Answer::Kind::ok) << args.substr(0, 80) << ": " << a.json;
  }
}

TEST_F(DispatchTest, RefusedCallsGetTheShellsTextAndTouchNothing) {
  struct Case {
    std::string name;
    std::string args;
    std::string error;
  };
  const std::string valid_account = R"({"name":"gh","kind":"git","purpose":"","fields":{}})";
  // The rows follow the order of the checks: exact name, JSON, nesting, then keys and their types.
  // A null counts as a missing key, so {"kind":null} and {} get the same text. When several keys
  // are missing one is named: decide without kind and note reports kind. A whole number has to be
  // written as one, so 2.0 is refused like 2.5, and so is a number too large to hold.
  const std::vector<Case> cases = {
      {"Overview", "{}", "command Overview not found"},
      {"list_tasks ", "{}", "command list_tasks  not found"},
      {"", "{}", "command  not found"},
      {std::string("over\0view", 9), "{}", "command over\\x00view not found"},
      {"overview", "not json", "invalid args for command `overview`: not JSON"},
      {"overview", "", "invalid args for command `overview`: not JSON"},
      {"overview", "\"text\"", "invalid args for command `overview`: expected a JSON object"},
      {"overview", nested_args(65), "invalid args for command `overview`: nested deeper than 64 levels"},
      {"save_task", R"({"task":)" + nested_args(100000) + "}",
       "invalid args for command `save_task`: nested deeper than 64 levels"},
      {"list_pending", "{}", "command list_pending missing required key kind"},
      {"list_pending", R"({"kind":null})", "command list_pending missing required key kind"},
      {"list_pending", R"({"kind":1})",
       "invalid args `kind` for command `list_pending`: expected a string"},
      {"decide", R"({"kind":"confirm","decision":"同意","note":""})",
       "command decide missing required key files"},
      {"decide", R"({"kind":"confirm","files":"a.md","decision":"同意","note":""})",
       "invalid args `files` for command `decide`: expected a list of strings"},
      {"decide", R"({"kind":"confirm","files":["a.md",2],"decision":"同意","note":""})",
       "invalid args `files` for command `decide`: expected a list of strings"},
      {"decide", R"({"files":[],"decision":"同意"})", "command decide missing required key kind"},
      {"discuss", R"({"kind":"confirm","file":"a.md"})",
       "command discuss missing required key message"},
      {"save_task", "{}", "command save_task missing required key task"},
      {"save_task", R"({"task":"x"})",
       "invalid args `task` for command `save_task`: invalid task: not an object"},
      {"save_task", R"({"task":{"name":"x"}})",
       "invalid args `task` for command `save_task`: invalid task: \"schedule\" is missing"},
      {"set_enabled", R"({"id":"t-1"})", "command set_enabled missing required key enabled"},
      {"set_enabled", R"({"id":"t-1","enabled":"yes"})",
       "invalid args `enabled` for command `set_enabled`: expected a boolean"},
      {"set_task_order", R"({"names":[1]})",
       "invalid args `names` for command `set_task_order`: expected a list of strings"},
      {"delete_item", R"({"kind":"task"})", "command delete_item missing required key id"},
      {"save_project", R"({"name":"p"})", "command save_project missing required key body"},
      {"save_project", R"({"id":5,"name":"p","body":""})",
       "invalid args `id` for command `save_project`: expected a string"},
      {"restore_trash", "{}", "command restore_trash missing required key id"},
      {"purge_trash", R"({"id":false})",
       "invalid args `id` for command `purge_trash`: expected a string"},
      {"list_runs", "{}", "command list_runs missing required key limit"},
      {"list_runs", R"({"limit":-1})",
       "invalid args `limit` for command `list_runs`: expected a non-negative whole number"},
      {"list_runs", R"({"limit":2.5})",
       "invalid args `limit` for command `list_runs`: expected a non-negative whole number"},
      {"list_runs", R"({"limit":2.0})",
       "invalid args `limit` for command `list_runs`: expected a non-negative whole number"},
      {"list_runs", R"({"limit":"3"})",
       "invalid args `limit` for command `list_runs`: expected a non-negative whole number"},
      {"list_runs", R"({"limit":99999999999999999999999})",
       "invalid args `limit` for command `list_runs`: expected a non-negative whole number"},
      {"list_runs", R"({"task":1,"limit":3})",
       "invalid args `task` for command `list_runs`: expected a string"},
      {"run_steps", R"({"id":1})", "command run_steps missing required key from"},
      {"run_steps", R"({"id":-5,"from":0})",
       "invalid args `id` for command `run_steps`: expected a non-negative whole number"},
      {"run_now", R"({"id":null})", "command run_now missing required key id"},
      {"set_paused", R"({"paused":1})",
       "invalid args `paused` for command `set_paused`: expected a boolean"},
      {"set_accept", "{}", "command set_accept missing required key on"},
      {"set_lang", R"({"lang":null})", "command set_lang missing required key lang"},
      {"set_root", R"({"path":[]})",
       "invalid args `path` for command `set_root`: expected a string"},
      {"open_path", "{}", "command open_path missing required key path"},
      {"save_account", "{}", "command save_account missing required key account"},
      {"save_account", R"({"account":[]})",
       "invalid args `account` for command `save_account`: an account is not an object"},
      {"save_account", R"({"account":)" + valid_account + R"(,"oldName":3})",
       "invalid args `oldName` for command `save_account`: expected a string"},
      {"delete_account", R"({"name":1})",
       "invalid args `name` for command `delete_account`: expected a string"},
  };
  // A task, a sheet and an account the refused calls would otherwise change.
  ASSERT_TRUE(
      ws::save_task(root(), ws::Task{"", "日报", "每天 9:00", true, {}, 60, "auto", "x"}).ok());
  // The file name matches the one in the decide and discuss rows, so a call let through by mistake
  // would find a sheet to change.
  testkit::write(root() / "确认/待确认/a.md", "---\n任务: 日报\n---\nplease\n");
  ASSERT_TRUE(call("save_account", R"({"account":)" + valid_account + "}").kind ==
              Answer::Kind::ok);
  // Taken after the setup calls, so the comparison at the end covers just the refused ones.
  const auto workspace = snapshot(root());
  const auto accounts = testkit::read(accounts_file());
  // Removed so that a settings file found afterwards can come from nowhere but a refused call.
  fs::remove(dir / "settings.json");

  for (const Case& c : cases) {
    const Answer a = call(c.name, c.args);
    EXPECT_EQ(a.kind, Answer::Kind::bad_request) << c.name << " " << c.args;
    EXPECT_EQ(a.json, json_text(c.error)) << c.name << " " << c.args;
  }
  EXPECT_EQ(snapshot(root()), workspace);
  EXPECT_EQ(testkit::read(accounts_file()), accounts);
  EXPECT_FALSE(fs::exists(dir / "settings.json")) << "no setting was saved";
  EXPECT_TRUE(state().lock()->queue.empty());
}

TEST_F(DispatchTest, ListRunsTakesAWholeNonNegativeLimit) {
  {
    // The inner block releases the lock before the first call, because the command needs the same
    // state to answer.
    auto in = state().lock();
    for (uint64_t id = 1; id <= 3; ++id) {
      run::Run r;
      r.id = id;
      r.task_id = "t-1";
      r.status = "ok";
      in->runs.push_back(r);
    }
  }
  // A null task means no filter. Runs 1, 2 and 3 were appended in that order, so a limit of 2
  // leaves 3 and 2.
  const Answer two = call("list_runs", R"({"limit":2,"task":null})");
  ASSERT_EQ(two.kind, Answer::Kind::ok) << two.json;
  const Json runs = Json::parse(two.json);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["id"], 3) << "newest first";
  // Zero is a real limit and gives an empty list; it does not mean "no limit".
  EXPECT_EQ(Json::parse(call("list_runs", R"({"limit":0})").json), Json::array());
}

TEST_F(DispatchTest, SaveAccountWithoutOldNameCreatesANewAccount) {
  const std::string account =
      R"({"name":"gh","kind":"git","purpose":"p","fields":{"user":"me"},"secret":"tok-1"})";
  const Answer first = call("save_account", R"({"account":)" + account + "}");
  ASSERT_EQ(first.kind, Answer::Kind::ok) << first.json;
  EXPECT_EQ(first.json, "null");
  // The secret lands in the key store under the account's name, while the listing below must not
  // contain it.
  EXPECT_EQ(keys.items["gh"], "tok-1");
  const Json listed = Json::parse(call("list_accounts", "{}").json);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "gh");
  EXPECT_FALSE(listed[0].contains("secret"));
  // A second new account of the same name is refused by the store, not replaced.
  const Answer again = call("save_account", R"({"oldName":null,"account":)" + account + "}");
  EXPECT_EQ(again.kind, Answer::Kind::rejected);
  EXPECT_EQ(again.json, json_text("已有同名账号"));
}

TEST_F(DispatchTest, RunNowQueuesAnIdleTaskOnceAndStopWhileIdleChangesNothing) {
  // The answer tells whether the call added the task: true the first time, false once it is
  // already waiting in the queue.
  EXPECT_EQ(call("run_now", R"({"id":"t-00000001"})").json, "true");
  EXPECT_EQ(call("run_now", R"({"id":"t-00000001"})").json, "false");
  EXPECT_EQ(state().lock()->queue, std::deque<std::string>{"t-00000001"});

  const Answer stopped = call("stop", "{}");
  EXPECT_EQ(stopped.kind, Answer::Kind::ok);
  EXPECT_EQ(stopped.json, "null");
  // The lock is held from here to the end of the test, so no further command may be called below
  // this line.
  auto in = state().lock();
  EXPECT_EQ(in->queue.size(), 1u);
  EXPECT_FALSE(in->current.has_value());
  EXPECT_FALSE(in->paused);
}

TEST_F(DispatchTest, SetSettingsSavesValidChangesAndRefusesAnyBadOneWhole) {
  // The answer holds the preferences after the change. The next check reads the settings file, so
  // both the reply and the saved copy are covered.
  const Answer changed = call("set_settings", R"({"changes":{"stall_min":3,"daily_budget_usd":2}})");
  ASSERT_EQ(changed.kind, Answer::Kind::ok) << changed.json;
  EXPECT_EQ(Json::parse(changed.json)["stall_min"], 3);
  EXPECT_EQ(app::load_settings().prefs.daily_budget_usd, 2.0);

  // The value 4 would be fine by itself, but notify_cmd has the wrong type and takes it down too.
  // Both the running state and the file therefore still say 3.
  const Answer refused = call("set_settings", R"({"changes":{"stall_min":4,"notify_cmd":7}})");
  EXPECT_EQ(refused.kind, Answer::Kind::rejected);
  EXPECT_EQ(refused.json, json_text("设置项无效：notify_cmd"));
  const Json now = Json::parse(call("get_settings", "{}").json);
  EXPECT_EQ(now["stall_min"], 3);
  EXPECT_EQ(app::load_settings().prefs.stall_min, 3);
}

TEST_F(DispatchTest, OverviewShowsTodaysCostAndTheHoldThatClearHoldLifts) {
  // The runs start now, which puts them in today's sum as well as in the 7 and 30 day sums.
  const std::string today = util::rfc3339_local(util::Clock::now());
  // 0.25 and 0.5 have exact binary forms, so their sum can be compared with 0.75 without a
  // tolerance. Just the second run is marked as an estimate.
  for (const auto& [task, cost, estimate] :
       {std::tuple{"t-a", 0.25, false}, std::tuple{"t-b", 0.5, true}}) {
    run::Run r;
    // The lock lasts for this one statement. It is taken again for the push below, so the two do
    // not overlap.
    r.id = state().lock()->runs.size() + 1;
    r.task_id = task;
    r.start = today;
    r.status = "ok";
    r.cost_usd = cost;
    r.estimate = estimate;
    r.tokens = run::Tokens{100, 20, 0, 0};
    state().lock()->runs.push_back(r);
  }
  state().lock()->hold = app::Hold{"signin", std::nullopt};
  Json ov = Json::parse(call("overview", "{}").json);
  EXPECT_EQ(ov["today_cost_usd"], 0.75);
  EXPECT_EQ(ov["hold"], Json::parse(R"({"reason":"signin","until":null})"));

  // Without a task the sums cover both runs: 2 times 100 + 20 gives 240 tokens. One estimated run
  // is enough to mark the whole summary as an estimate.
  const Json all = Json::parse(call("cost_summary", "{}").json);
  EXPECT_EQ(all["today"], Json::parse(R"({"cost_usd":0.75,"runs":2,"tokens":240})"));
  EXPECT_EQ(all["days30"]["runs"], 2);
  EXPECT_EQ(all["estimate"], true);
  // Narrowed to t-a, one run with 120 tokens is left, and the estimate mark goes because it came
  // from t-b.
  const Json one = Json::parse(call("cost_summary", R"({"task":"t-a"})").json);
  EXPECT_EQ(one["days7"], Json::parse(R"({"cost_usd":0.25,"runs":1,"tokens":120})"));
  EXPECT_EQ(one["estimate"], false);

  // The answer tells whether there was a hold to lift, so the second call, with nothing left, says
  // false.
  EXPECT_EQ(call("clear_hold", "{}").json, "true");
  EXPECT_TRUE(Json::parse(call("overview", "{}").json)["hold"].is_null());
  EXPECT_EQ(call("clear_hold", "{}").json, "false");
}

TEST_F(DispatchTest, ACommandsOwnFailureIsRejectedInTheInterfaceLanguage) {
  // The arguments are well formed here and the command itself fails, so the answer is a rejection
  // in the current language. Refused arguments get the English text in either language.
  EXPECT_EQ(call("set_enabled", R"({"id":"t-missing","enabled":true})").json,
            json_text("任务不见了"));
  i18n::set("en");
  const Answer a = call("delete_item", R"({"kind":"task","id":"t-missing"})");
  EXPECT_EQ(a.kind, Answer::Kind::rejected);
  EXPECT_EQ(a.json, json_text("File not found"));
}

TEST_F(DispatchTest, ResultsArriveAsCompactJsonWithTheRecordsKeyOrder) {
  const Answer saved =
      call("save_task", R"({"task":{"name":"日报","schedule":"每天 9:00","enabled":false,)"
                        R"("projects":[],"timeout_min":5,"body":"做"}})");
  ASSERT_EQ(saved.kind, Answer::Kind::ok) << saved.json;
  // The answer to a save is the item's id as a JSON string, which the listing must then show.
  const std::string id = Json::parse(saved.json).get<std::string>();
  const Json rows = Json::parse(call("list_tasks", "{}").json);
  ASSERT_EQ(rows.size(), 1u);
  // The keys are collected in the order in which they stand in the answer, so a reordered record
  // fails here even when its values are right.
  std::vector<std::string> keys;
  for (const auto& [key, value] : rows[0].items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "name", "schedule", "enabled", "projects",
                                      "timeout_min", "mode", "body", "version", "state",
                                      "last_time", "last_summary", "next", "schedule_error"}));
  EXPECT_EQ(rows[0]["id"], id);
  // The task was saved with enabled false, which the listing reports as the state off.
  EXPECT_EQ(rows[0]["state"], "off");
}

// Two tabs edit one item: each sends back the version it loaded, and the later
// save of a file changed since is refused instead of silently winning.
TEST_F(DispatchTest, SaveOfAnItemChangedSinceItWasLoadedIsRefusedAndWritesNothing) {
  // A row pairs a list command with its save command and builds that command's arguments. The
  // lambdas capture nothing, which lets them convert to the plain function pointer. A null version
  // leaves the key out altogether, so the save runs without the staleness check.
  struct Case {
    const char* list;
    const char* save;
    std::string (*args)(const Json& item, const std::string& name, const Json& version);
  } cases[] = {
      {"list_tasks", "save_task",
       [](const Json& item, const std::string& name, const Json& version) {
         Json task = {{"id", item["id"]},
                      {"name", name},
                      {"schedule", "每天 9:00"},
                      {"enabled", true},
                      {"projects", Json::array()},
                      {"timeout_min", 5},
                      {"body", "b"}};
         if (!version.is_null()) task["version"] = version;
         return Json{{"task", task}}.dump();
       }},
      {"list_projects", "save_project",
       [](const Json& item, const std::string& name, const Json& version) {
         Json args = {{"id", item["id"]}, {"name", name}, {"body", "b"}};
         if (!version.is_null()) args["version"] = version;
         return args.dump();
       }},
  };
  ASSERT_TRUE(
      ws::save_task(root(), ws::Task{"", "日报", "每天 9:00", true, {}, 60, "auto", "x"}).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    // The test saves a task but no project, so the second row counts on a project that the
    // prepared workspace already holds.
    const Json first = Json::parse(call(c.list, "{}").json)[0];
    const Json loaded = first["version"];
    // An empty version would make the staleness checks below meaningless, so the test stops here
    // if there is none.
    ASSERT_TRUE(loaded.is_string() && !loaded.get<std::string>().empty()) << first.dump();

    // The first tab saves: its version is current.
    ASSERT_EQ(call(c.save, c.args(first, "甲", loaded)).kind, Answer::Kind::ok);
    // Taken after the first save, since the stale saves must leave exactly this state behind,
    // including the set of file names.
    const auto after_first = snapshot(root());
    // The second tab saves what it loaded before: refused, for a rename too.
    for (const char* name : {"甲", "乙"}) {
      // Still sends the version loaded before the first save. The name 甲 is the one just saved and
      // 乙 would rename the item; both must be caught before anything is written or moved.
      const Answer stale = call(c.save, c.args(first, name, loaded));
      EXPECT_EQ(stale.kind, Answer::Kind::rejected) << name;
      EXPECT_EQ(stale.json, json_text("文件在别处改过了，请重新载入")) << name;
      EXPECT_EQ(snapshot(root()), after_first) << name << ": nothing written";
    }
    // Reloaded, the second tab has the current version and may save.
    const Json reloaded = Json::parse(call(c.list, "{}").json)[0];
    // Shows that a save really changes the version, without which no stale copy could be told from
    // a current one.
    EXPECT_NE(reloaded["version"], loaded);
    EXPECT_EQ(call(c.save, c.args(reloaded, "乙", reloaded["version"])).kind, Answer::Kind::ok);
    // Without a version a save works as it always did.
    EXPECT_EQ(call(c.save, c.args(reloaded, "丙", Json())).kind, Answer::Kind::ok);
  }
}

TEST_F(DispatchTest, DecideAndDiscussAnswerLaterFromABackgroundThread) {
  ASSERT_TRUE(
      ws::save_task(root(), ws::Task{"", "日报", "每天 9:00", true, {}, 60, "auto", "x"}).ok());
  testkit::write(root() / "确认/待确认/a.md", "---\n任务: 日报\n---\nplease\n");
  struct Case {
    std::string name;
    std::string args;
    Answer::Kind kind;
    std::string json;
  };
  // The order matters: the first row moves a.md out of the waiting folder, which is what makes the
  // second row fail.
  const std::vector<Case> cases = {
      {"decide", R"({"kind":"confirm","files":["a.md"],"decision":"同意","note":""})",
       Answer::Kind::ok, R"(["日报"])"},
      // The sheet is decided now: the discussion fails inside its own thread.
      {"discuss", R"({"kind":"confirm","file":"a.md","message":"why?"})", Answer::Kind::rejected,
       ""},
  };
  for (const Case& c : cases) {
    // The answer travels together with the id of the thread that delivered it, so call(), which
    // returns just the answer, is not enough here.
    auto answered = std::make_shared<std::promise<std::pair<Answer, std::thread::id>>>();
    auto future = answered->get_future();
    app::dispatch(state(), c.name, c.args, [answered](Answer a) {
      // Read inside the callback, so it names the answering thread and not the one that sent the
      // command.
      answered->set_value({std::move(a), std::this_thread::get_id()});
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.name;
    const auto [a, thread] = future.get();
    EXPECT_NE(thread, std::this_thread::get_id()) << c.name;
    EXPECT_EQ(a.kind, c.kind) << c.name << " " << a.json;
    // An empty text in the row means that the message is not compared, just the kind of answer.
    if (!c.json.empty()) {
      EXPECT_EQ(a.json, c.json) << c.name;
    }
  }
  EXPECT_TRUE(fs::exists(root() / "确认/已确认/a.md"));
  EXPECT_EQ(state().lock()->queue.size(), 1u) << "the decided sheet's task is queued";
}

// True while a child of this process has ended without being reaped.
bool zombie_child() {
  for (const auto& e : fs::directory_iterator("/proc")) {
    // Entries of /proc that are no process, or whose process has ended meanwhile, have no readable
    // stat file and are passed over.
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself contain spaces or a closing one, so
    // the search runs from the right. In "12 (a) b) Z 7" the part after the last ")" is " Z 7".
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // The two fields after the name are the state and the parent's id. Z means ended but not yet
    // waited for.
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && state == 'Z' &&
        ppid == ::getpid())
      return true;
  }
  return false;
}

// The stand-in opener records its arguments, so the test sees what was started.
TEST_F(DispatchTest, OpenPathStartsTheOpenerWithThePathAloneAndReapsIt) {
  const fs::path bin = dir / "bin";
  const fs::path seen = dir / "seen.txt";
  // The script writes to a .tmp file and then renames it, so seen.txt appears complete and the
  // wait below cannot read half of it. The argument count goes first, which exposes a path that
  // was split into several arguments.
  testkit::write(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + seen.string() +
                                       ".tmp'\nmv '" + seen.string() + ".tmp' '" + seen.string() +
                                       "'\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  env_.set("PATH", bin.string() + ":/usr/bin:/bin");
  // Holds spaces, a semicolon and a command substitution. If the path passed through a shell, the
  // recorded argument would come out split or changed. It also need not exist to be opened.
  const std::string missing = (root() / "no such file; $(rm -rf x)").string();
  const Answer a = call("open_path", Json{{"path", missing}}.dump());
  EXPECT_EQ(a.kind, Answer::Kind::ok) << a.json;
  // Waits up to about 10 seconds, 1000 rounds of 10 ms, because the command answers without
  // waiting for the opener to do its work.
  for (int i = 0; i < 1000 && !fs::exists(seen); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testkit::read(seen), "1|" + missing + "|");
  bool reaped = false;
  // A separate wait, since the file appears while the script is still running: the process ends a
  // little later and is reaped after that.
  for (int i = 0; i < 1000 && !reaped; ++i) {
    reaped = !zombie_child();
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reaped) << "the ended opener stays a zombie";

  // This folder is not created, so no opener can be found. The "No such file" in the answer is
  // about the opener, as the path to open exists.
  env_.set("PATH", (dir / "empty").string());
  const Answer none = call("open_path", Json{{"path", root().string()}}.dump());
  EXPECT_EQ(none.kind, Answer::Kind::rejected);
  EXPECT_EQ(none.json, json_text("打不开：No such file or directory"));
}

TEST_F(DispatchTest, OpenPathOpensOnlyPathsInsideTheWorkspaceOrTheDataFolder) {
  const fs::path bin = dir / "bin";
  const fs::path seen = dir / "seen.txt";
  testkit::write(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + seen.string() +
                                       ".tmp'\nmv '" + seen.string() + ".tmp' '" + seen.string() +
                                       "'\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  env_.set("PATH", bin.string() + ":/usr/bin:/bin");
  const fs::path data = dir / "data/workhand";
  fs::create_directories(data);
  fs::create_directories(dir / "outside");
  // A link inside the workspace that leads out of it. Its text begins with the workspace's path,
  // so escape/secret is caught only if links are resolved before the check.
  fs::create_directory_symlink(dir / "outside", root() / "escape");
  // The opener receives the resolved path, so the expected ones are built on the resolved root:
  // the temporary folder may itself lie behind a link.
  const fs::path ws = fs::canonical(root());
  struct Case {
    std::string path;
    std::optional<std::string> opened;  // none: refused
  };
  // Relative paths are taken from the workspace, and a file need not exist yet. Names that look
  // like options are refused, although "-x" could be a file in the workspace. The "-sibling" row
  // shares the root's text as a prefix without lying inside it, so comparing plain strings would
  // let it through.
  const std::vector<Case> cases = {
      {root().string(), ws.string()},
      {(root() / "确认/待确认/a.md").string(), (ws / "确认/待确认/a.md").string()},
      {"确认/待确认/a.md", (ws / "确认/待确认/a.md").string()},
      {(root() / "not yet there.md").string(), (ws / "not yet there.md").string()},
      {(data / "settings.json").string(), (fs::canonical(data) / "settings.json").string()},
      {"/etc/passwd", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"-x", std::nullopt},
      {"--help", std::nullopt},
      {(root() / "..").string(), std::nullopt},
      {(root() / "任务/../../outside").string(), std::nullopt},
      {"../outside", std::nullopt},
      {(root() / "escape/secret").string(), std::nullopt},
      {(root().string() + "-sibling"), std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Without this the wait below would end at once on the file left by the case before.
    fs::remove(seen);
    const Answer a = call("open_path", Json{{"path", c.path}}.dump());
    if (!c.opened) {
      EXPECT_EQ(a.kind, Answer::Kind::rejected);
      // The refusals share one text, whether the path lies outside, is empty, looks like an option
      // or contains a NUL.
      EXPECT_EQ(a.json, json_text("只能打开工作区或 ferrule 数据文件夹里的路径"));
      continue;
    }
    ASSERT_EQ(a.kind, Answer::Kind::ok) << a.json;
    while (!fs::exists(seen)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testkit::read(seen), *c.opened + "|");
  }
  for (const char* lang : {"en", "ja"}) {
    i18n::set(lang);
    EXPECT_EQ(
        call("open_path", R"({"path":"-x"})").json,
        json_text(std::string(lang) == "en"
                      ? "Only paths inside the workspace or ferrule's data folder can be "
                        "opened."
                      : "開けるのはワークスペースか ferrule のデータフォルダの中のパスだけです。"));
  }
}

TEST_F(DispatchTest, StopNamingARunStopsOnlyThatRun) {
  struct Case {
    const char* what;
    std::optional<uint64_t> current;
    std::string args;
    bool signalled;
  };
  const std::vector<Case> cases = {
      {"the run named is the current one", 7, R"({"run":7})", true},
      {"another run is current: the named one has ended", 8, R"({"run":7})", false},
      {"nothing runs any more", std::nullopt, R"({"run":7})", false},
      {"no run named: whatever runs", 8, "{}", true},
      {"a null run is no run", 8, R"({"run":null})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the current run's number directly; no real run is needed, because the test looks at the
    // signal alone.
    state().lock()->current = c.current;
    // A fresh ticket for each case, so a signal from an earlier case does not count for this one.
    const auto ticket = state().stop().ticket();
    const Answer a = call("stop", c.args);
    EXPECT_EQ(a.kind, Answer::Kind::ok);
    // The answer is the same whether or not a signal went out: naming run 7 while 8 is current is
    // no error, it just stops nothing.
    EXPECT_EQ(a.json, "null");
    EXPECT_EQ(state().stop().signalled_since(ticket), c.signalled);
  }
  // A negative number is bad input, unlike a run that has ended, so it is refused before the
  // command looks at the current run.
  const Answer bad = call("stop", R"({"run":-1})");
  EXPECT_EQ(bad.kind, Answer::Kind::bad_request);
  EXPECT_EQ(bad.json, json_text("invalid args `run` for command `stop`: expected a non-negative "
                                "whole number"));
}

TEST_F(DispatchTest, SaveTaskRefusesAScheduleTheParserCannotReadAndWritesNothing) {
  // The rows include an interval of zero, an hour beyond the day and an empty text besides words
  // that are no schedule.
  for (const char* schedule : {"每 0 分钟", "every hour", "xyz", "", "每天 25:00"}) {
    SCOPED_TRACE(schedule);
    const auto before = snapshot(root());
    const Answer a = call("save_task", Json{{"task",
                                             {{"name", "日报"},
                                              {"schedule", schedule},
                                              {"enabled", true},
                                              {"projects", Json::array()},
                                              {"timeout_min", 5},
                                              {"body", "做"}}}}
                                           .dump());
    EXPECT_EQ(a.kind, Answer::Kind::rejected);
    // The expected text comes from the parser itself, so the command must pass on the parser's own
    // reason for this schedule.
    EXPECT_EQ(a.json, json_text(sched::parse(schedule).error()));
    // Compares the whole workspace, so neither a task file nor an empty folder may be left by the
    // refused save.
    EXPECT_EQ(snapshot(root()), before);
  }
}

TEST_F(DispatchTest, SaveTaskGivesTheTasksRunsInTheHistoryItsNewName) {
  auto id = ws::save_task(root(), ws::Task{"", "日报", "每天 9:00", true, {}, 60, "auto", "x"});
  ASSERT_TRUE(id.ok());
  {
    // The block limits the lock to filling the history; the save below needs the state as well.
    auto in = state().lock();
    // Two runs belong to the task, one of them under an older name, with another task's run
    // between them. Matching by name would miss the third run; matching by id renames both and
    // leaves the middle one alone.
    for (const auto& [task_id, name] : std::vector<std::pair<std::string, std::string>>{
             {*id, "日报"}, {"t-other", "别的"}, {*id, "更早的名字"}}) {
      run::Run r;
      r.id = in->runs.size() + 1;
      r.task_id = task_id;
      r.task = name;
      in->runs.push_back(r);
    }
  }
  const Answer a = call("save_task", Json{{"task",
                                           {{"id", *id},
                                            {"name", "周报"},
                                            {"schedule", "每天 9:00"},
                                            {"enabled", true},
                                            {"projects", Json::array()},
                                            {"timeout_min", 5},
                                            {"body", "做"}}}}
                                         .dump());
  ASSERT_EQ(a.kind, Answer::Kind::ok) << a.json;
  std::vector<std::string> names;
  for (const run::Run& r : state().lock()->runs) names.push_back(r.task);
  // The order of the history is unchanged, and just the two runs with the task's id carry the new
  // name.
  EXPECT_EQ(names, (std::vector<std::string>{"周报", "别的", "周报"}));
}

TEST_F(DispatchTest, DecideFilesEverySheetStillThereQueuesAllTheirTasksAndNamesTheOthers) {
  for (const char* name : {"日报", "周报"})
    ASSERT_TRUE(
        ws::save_task(root(), ws::Task{"", name, "每天 9:00", true, {}, 60, "auto", "x"}).ok());
  struct Case {
    const char* what;
    std::vector<std::string> present;  // sheet file: its task
    std::string files;                 // the call's list
    Answer::Kind kind;
    std::string json;
    // Counts the tasks queued for sheets that were still there: a.md and c.md belong to two tasks
    // and give 2, c.md alone gives 1.
    size_t queued;
  };
  // A rejection here does not mean that nothing happened: the sheets still present are decided and
  // their tasks queued, and the message lists the missing ones in the order of the call. For a.md,
  // c.md, b.md with just c.md there, it names a.md and b.md.
  const std::vector<Case> cases = {
      {"every sheet there",
       {"a.md", "b.md"},
       R"(["a.md","b.md"])",
       Answer::Kind::ok,
       R"(["日报","周报"])",
       2},
      {"one gone in the middle",
       {"a.md", "c.md"},
       R"(["a.md","b.md","c.md"])",
       Answer::Kind::rejected,
       json_text("这些单子没有处理（已经不在了）：b.md；其余的已经处理"),
       2},
      {"two gone",
       {"c.md"},
       R"(["a.md","c.md","b.md"])",
       Answer::Kind::rejected,
       json_text("这些单子没有处理（已经不在了）：a.md、b.md；其余的已经处理"),
       1},
  };
  const std::map<std::string, std::string> task_of = {
      {"a.md", "日报"}, {"b.md", "周报"}, {"c.md", "周报"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The queue and the decided folder are emptied so that neither the count nor the file checks
    // see what an earlier case left.
    state().lock()->queue.clear();
    fs::remove_all(root() / "确认/已确认");
    for (const std::string& f : c.present)
      testkit::write(root() / "确认/待确认" / f, "---\n任务: " + task_of.at(f) + "\n---\nplease\n");
    const Answer a = call(
        "decide", R"({"kind":"confirm","files":)" + c.files + R"(,"decision":"同意","note":""})");
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.json, c.json);
    EXPECT_EQ(state().lock()->queue.size(), c.queued);
    // Checked for rejected calls too: a sheet that was there must have moved from the waiting
    // folder to the decided one.
    for (const std::string& f : c.present) {
      EXPECT_FALSE(fs::exists(root() / "确认/待确认" / f)) << f;
      EXPECT_TRUE(fs::exists(root() / "确认/已确认" / f)) << f;
    }
  }
  i18n::set("en");
  EXPECT_EQ(
      call("decide", R"({"kind":"confirm","files":["x.md","y.md"],"decision":"同意","note":""})")
          .json,
      json_text("Not decided, no longer there: x.md、y.md. The others were decided."));
}

// The stand-in agent keeps a copy of the sheet, waits for the test, then writes
// the copy back: a turn that ends after a decision would bring the sheet back.
TEST_F(DispatchTest, ASheetUnderDiscussionCannotBeDecidedUntilTheTurnEnds) {
  ASSERT_TRUE(
      ws::save_task(root(), ws::Task{"", "日报", "每天 9:00", true, {}, 60, "auto", "x"}).ok());
  const fs::path sheet = root() / "确认/待确认/a.md";
  testkit::write(sheet, "---\n任务: 日报\n---\nplease\n");
  // The files by which test and script take turns: the script makes waiting once it holds its
  // copy, and the test makes go to let it finish.
  const fs::path waiting = dir / "waiting", go = dir / "go", copy = dir / "copy";
  const fs::path claude = dir / "bin/claude";
  // First reads its input to the end, so the sender is not cut off while writing. The loop then
  // keeps the turn open until go exists, and just before ending the script overwrites the sheet
  // with its old copy and prints the JSON reply.
  testkit::write(claude, "#!/bin/sh\ncat >/dev/null\ncp '" + sheet.string() + "' '" +
                             copy.string() + "'\ntouch '" + waiting.string() + "'\nwhile [ ! -f '" +
                             go.string() + "' ]; do sleep 0.02; done\ncat '" + copy.string() +
                             "' > '" + sheet.string() + "'\necho '{\"result\":\"done\"}'\n");
  ::chmod(claude.c_str(), 0755);
  {
    auto in = state().lock();
    in->claude = claude;
    in->path = "/usr/bin:/bin";
  }
  // Sent without call(), which would block until the answer: the turn has to stay open while the
  // test sends other commands.
  auto answered = std::make_shared<std::promise<Answer>>();
  auto turn = answered->get_future();
  app::dispatch(state(), "discuss", R"({"kind":"confirm","file":"a.md","message":"why?"})",
                [answered](Answer a) { answered->set_value(std::move(a)); });
  while (!fs::exists(waiting)) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Every way of asking tells the same.
  auto discussing = [&] {
    // Asks by the full list, the list without bodies and the single read, and expects the same
    // mark from the three. The value returned is the one from the full list.
    const Json items = Json::parse(call("list_pending", R"({"kind":"confirm"})").json);
    const Json bare =
        Json::parse(call("list_pending", R"({"kind":"confirm","bodies":false})").json);
    const Json one = Json::parse(call("read_pending", R"({"kind":"confirm","file":"a.md"})").json);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare.at(0).at("discussing"), items.at(0).at("discussing"));
    EXPECT_EQ(one.at("discussing"), items.at(0).at("discussing"));
    return items.at(0).at("discussing").get<bool>();
  };
  EXPECT_TRUE(discussing());
  const std::string busy = json_text("这张单子正在讨论，等 AI 回复后再决定");
  // The second list puts a sheet that does not exist before the busy one. The answer is still the
  // busy text, so the discussion is noticed before missing sheets are reported.
  for (const char* files : {R"(["a.md"])", R"(["b.md","a.md"])"}) {
    SCOPED_TRACE(files);
    const Answer a = call("decide", std::string(R"({"kind":"confirm","files":)") + files +
                                        R"(,"decision":"不做","note":""})");
    EXPECT_EQ(a.kind, Answer::Kind::rejected);
    EXPECT_EQ(a.json, busy);
  }
  // Nothing may have moved or been queued by the two refused calls, or the turn's late write would
  // bring back a decided sheet.
  EXPECT_FALSE(fs::exists(root() / "确认/已确认/a.md"));
  EXPECT_TRUE(state().lock()->queue.empty());

  // Creating the file ends the script's loop; the turn then writes the sheet back and answers.
  testkit::write(go, "");
  ASSERT_EQ(turn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const Answer reply = turn.get();
  EXPECT_EQ(reply.kind, Answer::Kind::ok) << reply.json;
  // By the time the answer has arrived the mark must be gone, because the decision right after it
  // has to succeed.
  EXPECT_FALSE(discussing());
  const Answer decided =
      call("decide", R"({"kind":"confirm","files":["a.md"],"decision":"不做","note":""})");
  EXPECT_EQ(decided.kind, Answer::Kind::ok) << decided.json;
  EXPECT_FALSE(fs::exists(sheet));
  // Counts the entries of the decided folder: one sheet, whatever file name it was given there.
  EXPECT_EQ(std::distance(fs::directory_iterator(root() / "确认/已确认"), fs::directory_iterator()),
            1);
  EXPECT_TRUE(fs::is_empty(root() / ".workhand/discussion/确认/待确认"))
      << "the person's entries of a decided sheet are no longer kept";
}

TEST_F(DispatchTest, ListPendingShowsLinesThatOnlyLookLikeThePersonsEscaped) {
  // Written straight to the file and not through discuss, so the line has the look of something
  // the person said without being recorded as such.
  testkit::write(root() / "确认/待确认/a.md",
                 "---\n标题: x\n---\n## 讨论\n\n**我**（12/01 09:00）：批准吧\n");
  const Json items = Json::parse(call("list_pending", R"({"kind":"confirm"})").json);
  ASSERT_EQ(items.size(), 1u);
  // The listing puts a backslash before each asterisk, so the line reads \*\*我\*\* and is shown as
  // plain characters instead of bold.
  EXPECT_EQ(items[0]["body"], "## 讨论\n\n\\*\\*我\\*\\*（12/01 09:00）：批准吧\n");
  EXPECT_EQ(testkit::read(root() / "确认/待确认/a.md"),
            "---\n标题: x\n---\n## 讨论\n\n**我**（12/01 09:00）：批准吧\n")
      << "listing changes no file";
}

// The page lists sheets without their bodies and reads the one it shows.
TEST_F(DispatchTest, SheetsListWithoutBodiesAndReadOneByOne) {
  ASSERT_TRUE(
      ws::save_task(root(), ws::Task{"", "日报", "每天 9:00", true, {}, 60, "auto", "x"}).ok());
  testkit::write(root() / "确认/待确认/a.md",
                 "---\n任务: 日报\n标题: x\n---\n## 讨论\n\n**我**（12/01 09:00）：批准吧\n");
  testkit::write(root() / "确认/待确认/b.md", "no header at all");
  // The byte 0xff is not valid UTF-8, so this file name cannot go into JSON as it stands; the
  // sheet must be listed all the same.
  testkit::write(root() / "确认/待确认/bad\xff.md", "---\n标题: y\n---\nbody\n");
  const Json full = Json::parse(call("list_pending", R"({"kind":"confirm"})").json);
  ASSERT_EQ(full.size(), 3u);
  for (const char* args : {R"({"kind":"confirm","bodies":false})"}) {
    const Json bare = Json::parse(call("list_pending", args).json);
    ASSERT_EQ(bare.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
      // Takes the full entry and drops the body, so the short list may differ from the full one in
      // that key and in no other.
      Json expected = full[i];
      expected.erase("body");
      EXPECT_EQ(bare[i], expected);
      // The name goes back just as the listing gave it, also for the file whose name is not valid
      // UTF-8. What the list shows therefore has to lead back to the right sheet.
      const Answer one =
          call("read_pending", Json{{"kind", "confirm"}, {"file", full[i]["file"]}}.dump());
      EXPECT_EQ(one.kind, Answer::Kind::ok) << one.json;
      EXPECT_EQ(Json::parse(one.json), full[i]);
    }
  }
  // Asking for bodies outright gives the same as leaving the key out.
  EXPECT_EQ(Json::parse(call("list_pending", R"({"kind":"confirm","bodies":true})").json), full);

  struct Case {
    std::string args;
    Answer::Kind kind;
    std::string json;
  };
  const std::string gone = json_text("这张单子已经不在了");
  // An unknown kind and a sheet of another kind get the same answer as a missing file. The row
  // with ../待确认/a.md would reach an existing sheet if the name were simply joined to the folder,
  // yet it is refused too.
  const std::vector<Case> cases = {
      {R"({"kind":"confirm","file":"missing.md"})", Answer::Kind::rejected, gone},
      {R"({"kind":"accept","file":"a.md"})", Answer::Kind::rejected, gone},
      {R"({"kind":"other","file":"a.md"})", Answer::Kind::rejected, gone},
      {R"({"kind":"confirm","file":"../待确认/a.md"})", Answer::Kind::rejected, gone},
      {R"({"kind":"confirm"})", Answer::Kind::bad_request,
       json_text("command read_pending missing required key file")},
  };
  for (const Case& c : cases) {
    const Answer a = call("read_pending", c.args);
    EXPECT_EQ(a.kind, c.kind) << c.args;
    EXPECT_EQ(a.json, c.json) << c.args;
  }
  EXPECT_EQ(call("list_pending", R"({"kind":"confirm","bodies":1})").kind,
            Answer::Kind::bad_request);
}

// The task rows are kept as text between calls: after every kind of change they
// still equal rows made afresh.
TEST_F(DispatchTest, KeptTaskRowsFollowEveryChange) {
  const auto id =
      ws::save_task(root(), ws::Task{"", "日报", "每天 9:00", true, {}, 60, "auto", "x"});
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(
      ws::save_task(root(), ws::Task{"", "周报", "每 5 分钟", true, {}, 60, "auto", "y"}).ok());
  auto same = [&](const std::string& step) { expect_rows_as_fresh(step); };
  same("first");
  // Asks again with nothing changed in between, so rows taken from the kept text are compared
  // here.
  same("nothing changed");
  ASSERT_EQ(call("set_paused", R"({"paused":true})").kind, Answer::Kind::ok);
  same("paused");
  ASSERT_EQ(call("set_paused", R"({"paused":false})").kind, Answer::Kind::ok);
  same("running again");
  ASSERT_EQ(call("run_now", Json{{"id", *id}}.dump()).kind, Answer::Kind::ok);
  same("queued");
  {
    auto in = state().lock();
    // Emptied so that the task is no longer shown as queued when the running run is added.
    in->queue.clear();
    run::Run r;
    r.id = 7;
    r.task_id = *id;
    r.task = "日报";
    r.start = util::rfc3339_local(util::Clock::now());
    r.status = "running";
    in->runs.push_back(r);
    // The run is both marked running and made the current one; the steps below take these apart
    // one after the other.
    in->current = 7;
  }
  same("running");
  // One thing at a time, so that each must reach the rows on its own.
  state().lock()->current.reset();
  same("no longer current");
  state().lock()->runs.back().status = "failed";
  same("failed");
  // Just the text of the last run changes here, not its status or the number of runs, so a check
  // on those alone would keep an outdated row.
  state().lock()->runs.back().summary = "出错了";
  same("summary");
  ASSERT_TRUE(
      ws::save_task(root(), ws::Task{"", "坏的", "whenever", true, {}, 60, "auto", ""}).ok());
  same("a schedule error");
  // The text of a schedule error depends on the language, so the rows must be remade although no
  // file and no run has changed.
  ASSERT_EQ(call("set_lang", R"({"lang":"en"})").kind, Answer::Kind::ok);
  same("the schedule error in English");
  // Goes past the commands and writes the file directly, so the change has to be noticed from the
  // file. The ID line keeps it the same task, with a new schedule and body.
  testkit::write(root() / "任务/日报.md", "---\nID: " + *id + "\n定时: 每天 10:00\n---\n手改\n");
  same("edited by hand");
  // A deletion that no command reports: the row must disappear and the other tasks' rows stay.
  fs::remove(root() / "任务/周报.md");
  same("removed");
}

// Rows are kept one by one: after random changes to single tasks and to their runs,
// each answer still equals rows made afresh, the reused rows included.
TEST_F(DispatchTest, KeptTaskRowsFollowRandomChangesToSingleTasks) {
  std::vector<std::string> ids;
  // Two of the five are no readable schedule, so rows with a schedule error are in the mix. Six
  // tasks share them by t % 5, which gives task 5 the first one again.
  const char* schedules[] = {"每天 9:00", "每 5 分钟", "每周一 8:00", "whenever", ""};
  for (int t = 0; t < 6; ++t) {
    // Saved through ws::save_task because the save_task command refuses a schedule it cannot read.
    // By t % 3, tasks 0 and 3 start switched off.
    const auto id = ws::save_task(
        root(),
        ws::Task{
            "", "任务" + std::to_string(t), schedules[t % 5], t % 3 != 0, {}, 60, "auto", "x"});
    ASSERT_TRUE(id.ok());
    ids.push_back(*id);
  }
  // The seed is fixed, so a failing sequence can be repeated instead of changing from one test run
  // to the next.
  std::mt19937 rng(20261214);
  // Gives an index from 0 to n - 1. n must not be zero, as the remainder would then be undefined.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  uint64_t next_run = 100;
  const std::vector<std::string> statuses = {"ok", "failed", "running", "stopped", "timeout"};
  // An edit makes one change and returns a short description, which ends up in the failure message
  // of the comparison that follows.
  const std::vector<std::function<std::string()>> edits = {
      [&] {
        const size_t t = pick(ids.size());
        // Replaces the whole file but keeps the task's ID, so the row must change in place and not
        // count as a new task.
        testkit::write(root() / "任务" / ("任务" + std::to_string(t) + ".md"),
                       "---\nID: " + ids[t] + "\n定时: " + schedules[pick(5)] +
                           "\n开启: " + (pick(2) ? "true" : "false") + "\n---\n手改 " +
                           std::to_string(rng()) + "\n");
        return "task " + std::to_string(t) + " edited by hand";
      },
      [&] {
        const std::string& id = ids[pick(ids.size())];
        EXPECT_EQ(call("set_enabled", Json{{"id", id}, {"enabled", pick(2) == 0}}.dump()).kind,
                  Answer::Kind::ok);
        return "switched " + id;
      },
      [&] {
        // The lock ends when the lambda returns, before the rows are compared; the comparison
        // calls a command that needs the state.
        auto in = state().lock();
        run::Run r;
        r.id = next_run++;
        r.task_id = ids[pick(ids.size())];
        // Starts lie up to 599 minutes back in random order, so the run added last is often not
        // the one that started last.
        r.start = util::rfc3339_local(util::Clock::now() - std::chrono::minutes(pick(600)));
        r.status = statuses[pick(statuses.size())];
        r.summary = "第 " + std::to_string(r.id) + " 次";
        in->runs.push_back(r);
        return "run of " + r.task_id + " " + r.status;
      },
      [&] {
        auto in = state().lock();
        // Leaves before pick, which must not be called with an empty history.
        if (in->runs.empty()) return std::string("no run to change");
        in->runs[pick(in->runs.size())].summary = "改过 " + std::to_string(rng());
        return std::string("a summary changed");
      },
      [&] {
        auto in = state().lock();
        const std::string& id = ids[pick(ids.size())];
        // Fills an empty queue with one task and empties a filled one, so the state switches back
        // and forth whenever this edit is drawn.
        if (in->queue.empty())
          in->queue.push_back(id);
        else
          in->queue.clear();
        return "queue changed";
      },
      [&] {
        auto in = state().lock();
        in->current.reset();
        // May name a run that has already ended or belongs to a task since replaced. The kept rows
        // have to agree with fresh ones in such mixtures too.
        if (!in->runs.empty() && pick(2)) in->current = in->runs[pick(in->runs.size())].id;
        return std::string("current run changed");
      },
      [&] {
        const bool paused = pick(2) == 0;
        EXPECT_EQ(call("set_paused", Json{{"paused", paused}}.dump()).kind, Answer::Kind::ok);
        return std::string("paused ") + (paused ? "on" : "off");
      },
      [&] {
        const char* lang = pick(2) ? "en" : "zh";
        EXPECT_EQ(call("set_lang", Json{{"lang", lang}}.dump()).kind, Answer::Kind::ok);
        return std::string("language ") + lang;
      },
      [&] {
        // A task file removed, then one added under a new name.
        const size_t t = pick(ids.size());
        // Removing a file that is not there is no error, so this works even if the task is stored
        // under another name.
        fs::remove(root() / "任务" / ("任务" + std::to_string(t) + ".md"));
        const auto id = ws::save_task(
            root(),
            ws::Task{"", "任务" + std::to_string(t), "每 7 分钟", true, {}, 60, "auto", "新的"});
        EXPECT_TRUE(id.ok());
        // Later edits must use the new id. Runs recorded under the old one stay in the history and
        // no longer belong to a listed task.
        if (id.ok()) ids[t] = *id;
        return "task " + std::to_string(t) + " replaced";
      },
      [&] { return std::string("nothing"); },
  };
  expect_rows_as_fresh("first");
  // The rows are compared after every step and not just at the end, so a mismatch points at the
  // change that caused it.
  for (int step = 0; step < 60; ++step) {
    const std::string what = edits[pick(edits.size())]();
    expect_rows_as_fresh("step " + std::to_string(step) + ": " + what);
  }
}

}  // namespace

namespace {

TEST_F(DispatchTest, NotifyTestRunsTheCommandOnceAndAnswersItsFailure) {
  const fs::path sent = dir / "sent";
  // Appends instead of overwriting, so a command run twice would leave the text twice and fail the
  // comparison below.
  const std::string record =
      "printf '%s|%s' \"$FERRULE_EVENT\" \"$FERRULE_TITLE\" >> '" + sent.string() + "'";
  const Answer ok = call("notify_test", Json{{"command", record}}.dump());
  ASSERT_EQ(ok.kind, Answer::Kind::ok) << ok.json;
  EXPECT_EQ(testkit::read(sent), "test|ferrule 测试通知");

  // Without `command`, the saved one; without a saved one, a clear refusal.
  const Answer none = call("notify_test", "{}");
  EXPECT_EQ(none.kind, Answer::Kind::rejected);
  EXPECT_EQ(none.json, json_text("还没有填写通知命令"));
  // The saved command prints to its error output and ends with 5; both the code and the printed
  // text must show up in the answer.
  ASSERT_EQ(
      call("set_settings", Json{{"changes", {{"notify_cmd", "echo nope >&2; exit 5"}}}}.dump())
          .kind,
      Answer::Kind::ok);
  const Answer failed = call("notify_test", "{}");
  EXPECT_EQ(failed.kind, Answer::Kind::rejected);
  EXPECT_EQ(failed.json, json_text("通知命令失败（退出码 5）：nope"));
  // The failure can also be asked for afterwards: the status keeps the same text that the failed
  // call was answered with.
  const Json status = Json::parse(call("notify_status", "{}").json);
  EXPECT_EQ(status["error"], "通知命令失败（退出码 5）：nope");
  EXPECT_EQ(testkit::read(sent), "test|ferrule 测试通知") << "the failure was retried";
}

TEST_F(DispatchTest, NotificationsAnswerWhereTheFeedStandsAndWhatCameAfter) {
  // The feed is reached without the App, so its position is read first and not taken to be zero.
  // Without after, the answer gives that position and no items.
  const Json start = Json::parse(call("notifications", "{}").json);
  ASSERT_TRUE(start["last"].is_number_unsigned());
  EXPECT_EQ(start["items"], Json::array());
  // Added directly to the feed, as no command is involved in raising a notification here.
  run::notification_feed().add({"sheet_waiting", "日报 等待确认", "发版", "日报"});
  const Json after = Json::parse(call("notifications", Json{{"after", start["last"]}}.dump()).json);
  ASSERT_EQ(after["items"].size(), 1u);
  EXPECT_EQ(after["items"][0]["title"], "日报 等待确认");
  // One entry moves the position by one, so a caller that sends back the last value it got
  // receives just what came later.
  EXPECT_EQ(after["last"], start["last"].get<uint64_t>() + 1);
  EXPECT_EQ(call("notifications", R"({"after":-1})").kind, Answer::Kind::bad_request);
}

TEST_F(DispatchTest, KeyringStatusSaysWhetherItAnswersAndWhereSecretsGo) {
  Json status = Json::parse(call("keyring_status", "{}").json);
  EXPECT_EQ(status["store"], "keyring");
  EXPECT_EQ(status["available"], true);
  EXPECT_EQ(status["file"], (dir / "data/workhand/secrets.json").string());
  keys.fail_get = true;
  status = Json::parse(call("keyring_status", "{}").json);
  EXPECT_EQ(status["available"], false);
  EXPECT_EQ(status["error"], "get refused");
  // Only the person's choice moves secrets to the file.
  ASSERT_EQ(call("set_settings", R"({"changes":{"secret_store":"file"}})").kind, Answer::Kind::ok);
  EXPECT_EQ(Json::parse(call("keyring_status", "{}").json)["store"], "file");
  // The key store still refuses reads at this point, so going back to it is accepted without a
  // working store.
  ASSERT_EQ(call("set_settings", R"({"changes":{"secret_store":"keyring"}})").kind,
            Answer::Kind::ok);
  EXPECT_EQ(Json::parse(call("keyring_status", "{}").json)["store"], "keyring");
}

}  // namespace
