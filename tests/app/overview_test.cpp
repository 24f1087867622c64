// The sidebar overview and the task rows, computed from the live state, the
// workspace and the history at a fixed instant in a fixed time zone.
#include "app/overview.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "i18n/i18n.hpp"
#include "app/flags.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"
#include "ws/layout.hpp"
#include "ws/tasks.hpp"

namespace {

namespace fs = std::filesystem;
using util::Json;

// Gives each test its own workspace, clock and time zone, so expected times can be written out as
// plain text.
class OverviewTest : public ::testing::Test {
 protected:
  // The C library picks up a changed TZ reliably only after tzset. ACCEPT is shared by the whole
  // process, so it is cleared here in case an earlier test left it on.
  void SetUp() override {
    env_.set("TZ", "UTC");
    ::tzset();
    i18n::set("zh");
    run::ACCEPT.store(false);
    ASSERT_TRUE(ws::ensure(root()).ok());
  }

  // A folder below the temporary one, so a test can delete and rebuild the workspace while the
  // temporary folder stays.
  fs::path root() const { return dir_ / "ws"; }

  // The task is saved with an empty id, and the id that save_task hands back is what ties runs and
  // queue entries to it.
  std::string add_task(const std::string& name, const std::string& schedule, bool enabled = true) {
    auto id = ws::save_task(root(), ws::Task{"", name, schedule, enabled, {}, 60, "auto", "x"});
    EXPECT_TRUE(id.ok());
    return *id;
  }

  // The default start is two hours before now_, on the same day. The summary holds the run's id,
  // so a check can tell which run a row was taken from.
  static run::Run make_run(uint64_t id, const std::string& task_id, const std::string& status,
                           const std::string& start = "2026-03-10T08:00:00+00:00") {
    run::Run r;
    r.id = id;
    r.task_id = task_id;
    r.task = "name";
    r.start = start;
    r.status = status;
    r.summary = "summary " + std::to_string(id);
    return r;
  }

  // Sets the root last, so a test fills in only the parts of the state it cares about.
  app::App make_app(app::Inner inner) {
    inner.root = root();
    return app::App(std::move(inner));
  }

  // 2026-03-10 10:00 UTC, a Tuesday.
  const util::Instant now_ = *util::parse_rfc3339("2026-03-10T10:00:00Z");
  testkit::TempDir dir_;
  apptest::ScopedEnv env_;
};

// Pins the order in which the states win: a running task shows "run" despite an earlier failure,
// and a queued one shows "queued" even while disabled. A run stopped by the user reads as "ok",
// while a timeout reads as "bad".
TEST_F(OverviewTest, TaskRowStatesAndNextFollowTheFirstMatchingRule) {
  struct Case {
    std::string label;
    std::string schedule;
    bool enabled;
    std::vector<std::string> history;  // statuses, oldest first
    bool current;                      // the newest run is executing
    bool queued;
    bool paused;
    std::string state;
    Json last_summary;  // of the newest finished run
    Json next;
    bool schedule_error;
  };
  // At 10:00, a daily 12:00 task is next due at 03-10 12:00, while an interval task that never ran
  // is due at 10:00 itself. Pausing empties `next` but leaves the state alone.
  const std::vector<Case> cases = {
      {"never run, valid schedule",
       "每天 12:00",
       true,
       {},
       false,
       false,
       false,
       "new",
       "",
       "03-10 12:00",
       false},
      {"never run, interval: due now",
       "每 5 分钟",
       true,
       {},
       false,
       false,
       false,
       "new",
       "",
       "03-10 10:00",
       false},
      {"running after a failure",
       "每天 12:00",
       true,
       {"failed", "running"},
       true,
       false,
       false,
       "run",
       "summary 1",
       "03-10 12:00",
       false},
      {"queued while disabled",
       "每天 12:00",
       false,
       {"ok"},
       false,
       true,
       false,
       "queued",
       "summary 1",
       nullptr,
       false},
      {"disabled",
       "每天 12:00",
       false,
       {"failed"},
       false,
       false,
       false,
       "off",
       "summary 1",
       nullptr,
       false},
      {"stopped by the user",
       "每天 12:00",
       true,
       {"failed", "stopped"},
       false,
       false,
       false,
       "ok",
       "summary 2",
       "03-10 12:00",
       false},
      {"timed out",
       "每天 12:00",
       true,
       {"ok", "timeout"},
       false,
       false,
       false,
       "bad",
       "summary 2",
       "03-10 12:00",
       false},
      {"failed",
       "每天 12:00",
       true,
       {"failed"},
       false,
       false,
       false,
       "bad",
       "summary 1",
       "03-10 12:00",
       false},
      {"paused: no next, same state",
       "每天 12:00",
       true,
       {"ok"},
       false,
       false,
       true,
       "ok",
       "summary 1",
       nullptr,
       false},
      {"unreadable schedule", "whenever", true, {}, false, false, false, "new", "", nullptr, true},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so the list holds exactly one row and no task from the case before.
    fs::remove_all(root());
    ASSERT_TRUE(ws::ensure(root()).ok());
    const std::string id = add_task("task", c.schedule, c.enabled);
    app::Inner inner;
    uint64_t run_id = 0;
    for (const std::string& status : c.history)
      inner.runs.push_back(make_run(++run_id, id, status));
    // run_id now equals the number of runs, which is the newest run's id. With {"failed",
    // "running"} that is 2, and the summary has to come from run 1.
    if (c.current) inner.current = run_id;
    if (c.queued) inner.queue.push_back(id);
    inner.paused = c.paused;
    const Json rows = app::list_tasks(make_app(std::move(inner)), now_);
    ASSERT_EQ(rows.size(), 1u) << c.label;
    const Json& row = rows[0];
    EXPECT_EQ(row["state"], c.state) << c.label;
    EXPECT_EQ(row["last_summary"], c.last_summary) << c.label;
    // The time is null exactly when no run has finished; the runs all share one start, so there is
    // a single other value to expect.
    EXPECT_EQ(row["last_time"],
              c.last_summary == "" ? Json(nullptr) : Json("2026-03-10T08:00:00+00:00"))
        << c.label;
    EXPECT_EQ(row["next"], c.next) << c.label;
    // Only the kind of value is checked, so the wording of the message can change freely.
    EXPECT_EQ(row["schedule_error"].is_string(), c.schedule_error) << c.label << row.dump();
  }
}

TEST_F(OverviewTest, OverviewCountsTodaysEndingsAndNamesTheQueue) {
  const std::string a = add_task("日报", "每天 9:00");
  // Two files wait for confirmation and one for acceptance. The one without a front matter block
  // still counts, which gives 2 and 1 below.
  testkit::write(root() / "确认/待确认/one.md", "---\n任务: 日报\n---\n");
  testkit::write(root() / "确认/待确认/two.md", "plain\n");
  testkit::write(root() / "验收/待验收/three.md", "---\n任务: 日报\n---\n");
  app::Inner inner;
  // Runs 5 and 6 started on 03-09 in UTC and drop out. Of the rest, run 1 is the one success and
  // runs 2 and 3 are the two failures.
  inner.runs = {
      make_run(1, a, "ok"),
      make_run(2, a, "failed"),
      make_run(3, a, "timeout"),
      make_run(4, a, "stopped"),
      make_run(5, a, "ok", "2026-03-09T23:59:00+00:00"),  // started yesterday
      make_run(6, a, "failed", "2026-03-09T22:00:00+00:00"),
      make_run(7, a, "running"),
  };
  inner.current = 7;
  inner.queue = {a, "t-deleted0"};
  inner.paused = true;
  // Switched on for this one call and off again before any check runs, so the flag does not leak
  // into other tests.
  run::ACCEPT.store(true);
  const Json o = app::overview(make_app(std::move(inner)), now_);
  run::ACCEPT.store(false);

  std::vector<std::string> keys;
  for (const auto& [key, value] : o.items()) keys.push_back(key);
  // Compares the order as well as the names, so a key that is added, dropped or moved fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"root", "paused", "accept_on", "lang", "lang_pref",
                                            "claude", "current", "queue", "queued", "confirm", "accept",
                                            "today_ok", "today_failed", "today_cost_usd",
                                            "hold"}));
  EXPECT_EQ(o["today_cost_usd"], 0.0) << "runs without accounting cost nothing";
  EXPECT_EQ(o["hold"], nullptr);
  EXPECT_EQ(o["root"], root().string());
  EXPECT_EQ(o["paused"], true);
  EXPECT_EQ(o["accept_on"], true);
  EXPECT_EQ(o["lang"], "zh");
  EXPECT_EQ(o["lang_pref"], "zh");
  EXPECT_EQ(o["claude"], nullptr) << "no agent found at start-up";
  EXPECT_EQ(o["current"]["id"], 7);
  // The current run is shown without its steps in this answer.
  EXPECT_FALSE(o["current"].contains("steps"));
  EXPECT_EQ(o["queue"], (Json{"日报", "t-deleted0"})) << "a deleted task shows as its id";
  EXPECT_EQ(o["confirm"], 2);
  EXPECT_EQ(o["accept"], 1);
  EXPECT_EQ(o["today_ok"], 1);
  EXPECT_EQ(o["today_failed"], 2) << "failed and timeout; stopped and running count in neither";
}

TEST_F(OverviewTest, EmptyOrMissingWorkspaceGivesEmptyListsAndZeroCounts) {
  app::Inner inner;
  inner.claude = "/opt/claude";
  app::App state = make_app(std::move(inner));
  // The root is moved after the app is built, to a folder that was never created. Both calls must
  // treat that as an empty workspace and still report the agent's path.
  state.lock()->root = dir_ / "missing";
  const Json o = app::overview(state, now_);
  EXPECT_EQ(o["claude"], "/opt/claude");
  EXPECT_EQ(o["current"], nullptr);
  EXPECT_EQ(o["queue"], Json::array());
  EXPECT_EQ(o["confirm"], 0);
  EXPECT_EQ(o["today_ok"], 0);
  EXPECT_EQ(app::list_tasks(state, now_), Json::array());
}

}  // namespace
