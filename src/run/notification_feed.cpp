#include "run/notification_feed.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace run {

void NotificationFeed::add(const Notification& note) {
  std::lock_guard lock(mutex_);
  kept_.push_back({++last_, note});
  while (kept_.size() > KEPT) kept_.pop_front();
}

uint64_t NotificationFeed::last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

std::vector<NotificationFeed::Entry> NotificationFeed::after(uint64_t seq) const {
  std::lock_guard lock(mutex_);
  std::vector<Entry> out;
  for (const Entry& e : kept_) {
    if (e.seq > seq) out.push_back(e);
  }
  return out;
}

NotificationFeed& notification_feed() {
  // Left alive past static destruction: the engine's threads may notify late.
  static auto* feed = new NotificationFeed;
  return *feed;
}

util::Json feed_json(const NotificationFeed& feed, std::optional<uint64_t> after) {
  util::Json items = util::Json::array();
  uint64_t last = feed.last();
  if (after) {
    // A number past the newest comes from a page that outlived an earlier
    // process: everything of this process is new to it.
    const uint64_t from = *after > last ? 0 : *after;
    for (const auto& e : feed.after(from)) {
      util::Json item = {{"seq", e.seq},
                         {"event", e.note.event},
                         {"title", util::to_valid_utf8(e.note.title)},
                         {"body", util::to_valid_utf8(e.note.body)},
                         {"task", util::to_valid_utf8(e.note.task)}};
      put_source(item, e.note.title_source, "title_key", "title_vars");
      put_source(item, e.note.body_source, "body_key", "body_vars");
      items.push_back(std::move(item));
      last = std::max(last, e.seq);
    }
  }
  return {{"last", last}, {"items", std::move(items)}};
}

}  // namespace run
