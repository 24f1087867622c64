/*
 * Covers two ways of waking threads: WakeSignal keeps one pending wake-up and gives it to a single
 * wait, while StopSignal reaches the threads waiting at that moment and keeps nothing. A
 * StopSignal ticket marks a point in time, and a wait or query with it counts signals sent since
 * then, which closes the gap between deciding to wait and blocking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/stop_signal.hpp"
#include "app/wake_signal.hpp"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds NO_WAIT{0};
constexpr milliseconds LONG{60000};

TEST(WakeSignal, KeepsExactlyOneWakeUpWhenNobodyWaits) {
  app::WakeSignal wake;
  EXPECT_FALSE(wake.wait_for(NO_WAIT));
  wake.notify();
  wake.notify();
  EXPECT_TRUE(wake.wait_for(NO_WAIT));
  EXPECT_FALSE(wake.wait_for(NO_WAIT)) << "two notifies without a waiter count as one";
  wake.notify();
  wake.wait();  // returns at once on the kept wake-up
}

TEST(WakeSignal, WakesABlockedWaiter) {
  app::WakeSignal wake;
  std::atomic<bool> woken{false};
  std::thread waiter([&] {
    wake.wait();
    woken = true;
  });
  // Notify until the waiter is through: a notify before it blocks is kept for it.
  wake.notify();
  waiter.join();
  EXPECT_TRUE(woken);
  EXPECT_FALSE(wake.wait_for(NO_WAIT)) << "the wake-up was used by the waiter";
}

TEST(StopSignal, ReachesEveryCurrentWaiterAndKeepsNothing) {
  app::StopSignal stop;
  stop.notify_all();
  EXPECT_FALSE(stop.wait_for(NO_WAIT)) << "a signal with nobody waiting is lost";

  const app::StopSignal::Ticket before = stop.ticket();
  std::vector<std::thread> waiters;
  std::atomic<int> woken{0};
  std::atomic<int> ready{0};
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // The ticket is taken before ready goes up, so the signal sent once ready is 3 counts for
      // this thread even if it has not blocked yet.
      const auto ticket = stop.ticket();
      ++ready;
      if (stop.wait_for(ticket, LONG)) ++woken;
    });
  while (ready < 3) std::this_thread::yield();
  stop.notify_all();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 3);
  EXPECT_TRUE(stop.signalled_since(before));
  EXPECT_FALSE(stop.signalled_since(stop.ticket()));
}

TEST(StopSignal, TicketCatchesASignalSentBeforeTheWaitBegins) {
  app::StopSignal stop;
  const auto ticket = stop.ticket();
  stop.notify_all();
  EXPECT_TRUE(stop.wait_for(ticket, NO_WAIT));
}

}  // namespace
