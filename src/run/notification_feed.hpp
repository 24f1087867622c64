#pragma once
// The notifications of this process, numbered, for front ends that ask for
// them instead of being handed them: the page in web mode polls the feed and
// shows what is new as browser notifications.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "run/notifier.hpp"
#include "util/json.hpp"

namespace run {

class NotificationFeed {
 public:
  /// How many notifications are kept; older ones are dropped.
  static constexpr size_t KEPT = 50;

  struct Entry {
    uint64_t seq;  // 1 for the first notification of the process, then one more each
    Notification note;
  };

  void add(const Notification& note);

  /// The sequence number of the newest notification; 0 before the first.
  uint64_t last() const;

  /// The kept notifications numbered after `seq`, oldest first.
  std::vector<Entry> after(uint64_t seq) const;

 private:
  mutable std::mutex mutex_;
  uint64_t last_ = 0;
  std::deque<Entry> kept_;
};

/// The process's feed, which every notifier built by `fan_out` writes to.
NotificationFeed& notification_feed();

/// {"last": N, "items": [{"seq", "event", "title", "body", "task"}, ...]} for the
/// notifications after `after`; with no `after` the items are empty, so that a
/// page that just opened learns where the feed stands without being shown the
/// past. An `after` beyond the newest number (the page outlived an earlier
/// process of ferrule) counts as 0.
util::Json feed_json(const NotificationFeed& feed, std::optional<uint64_t> after);

}  // namespace run
