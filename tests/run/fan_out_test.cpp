// One notification reaches every way to the person: the front end's notifier,
// the feed the page polls, and the notify command named by the preferences.
#include "run/fan_out.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class Recorder final : public run::Notifier {
 public:
  void notify(const run::Notification& note) override { seen.push_back(note); }
  std::vector<run::Notification> seen;
};

const run::Notification FAILED{"run_failed", "日报 失败", "exit 1", "日报"};

TEST(FanOut, ShowsFeedsAndRunsTheCommandOfTheMoment) {
  testkit::TempDir dir;
  app::Inner inner;
  inner.prefs.notify_cmd =
      "printf '%s|%s' \"$FERRULE_EVENT\" \"$FERRULE_TASK\" >> '" + (dir / "sent").string() + "'";
  app::App state(std::move(inner));
  auto front = std::make_shared<Recorder>();
  run::NotificationFeed feed;
  run::NotifyCommands commands;
  run::FanOutNotifier fan(state, front, feed, commands);
  fan.notify(FAILED);

  EXPECT_EQ(front->seen, std::vector<run::Notification>{FAILED});
  ASSERT_EQ(feed.after(0).size(), 1u);
  EXPECT_EQ(feed.after(0)[0].note, FAILED);
  // The command runs on the runner's thread: a run queued after it ends after it.
  auto done = std::make_shared<std::promise<void>>();
  ASSERT_TRUE(commands.submit("true", FAILED, [done](const util::Status&) { done->set_value(); }));
  done->get_future().wait();
  EXPECT_EQ(testkit::read(dir / "sent"), "run_failed|日报");

  // Without a command and without a front end, the feed still gets it.
  state.lock()->prefs.notify_cmd.clear();
  run::FanOutNotifier bare(state, nullptr, feed, commands);
  bare.notify(FAILED);
  EXPECT_EQ(feed.last(), 2u);
}

TEST(NotificationFeed, NumbersKeepsTheNewestAndAnswersWhatIsAfter) {
  run::NotificationFeed feed;
  EXPECT_EQ(run::feed_json(feed, std::nullopt),
            (util::Json{{"last", 0}, {"items", util::Json::array()}}));
  for (size_t i = 1; i <= run::NotificationFeed::KEPT + 5; ++i) {
    feed.add({"run_failed", "t" + std::to_string(i), "", ""});
  }
  const uint64_t last = run::NotificationFeed::KEPT + 5;
  EXPECT_EQ(feed.last(), last);
  const auto all = feed.after(0);
  ASSERT_EQ(all.size(), run::NotificationFeed::KEPT);
  EXPECT_EQ(all.front().seq, 6u);
  EXPECT_EQ(all.back().note.title, "t" + std::to_string(last));

  // A page that just opened learns where the feed stands, without the past.
  EXPECT_EQ(run::feed_json(feed, std::nullopt)["items"].size(), 0u);
  EXPECT_EQ(run::feed_json(feed, std::nullopt)["last"], last);
  const util::Json tail = run::feed_json(feed, last - 2);
  ASSERT_EQ(tail["items"].size(), 2u);
  EXPECT_EQ(tail["items"][0]["seq"], last - 1);
  EXPECT_EQ(tail["items"][1]["title"], "t" + std::to_string(last));
  EXPECT_EQ(run::feed_json(feed, last)["items"].size(), 0u);
  // An `after` from an earlier process (the page outlived a restart): all of
  // this process's notifications are new to the page.
  EXPECT_EQ(run::feed_json(feed, last + 100)["items"].size(), run::NotificationFeed::KEPT);
}

}  // namespace
