/*
 * Turns the ending of a run into changes of the shared state: a hold, a task to resume or a
 * planned retry. `after_run` makes these changes and `hold_tick` later undoes or carries them out
 * as their times pass. Both work under the state's lock, keep at most one note, and show it only
 * once the lock is released, because a notifier such as `FanOutNotifier` locks the state itself.
 */
#include "run/holds.hpp"

#include <algorithm>
#include <cstdio>

#include "i18n/i18n.hpp"
#include "stream/stream.hpp"

namespace run {

namespace {

// A notification whose title and body are ferrule's own texts: translated now, sources kept.
Notification own_note(const char* event, Source title, Source body) {
  Notification note{event, i18n::trf(title.key, title.vars), i18n::trf(body.key, body.vars), ""};
  // Moved only after both texts were translated from them.
  note.title_source = std::move(title);
  note.body_source = std::move(body);
  return note;
}

std::string clock_text(int64_t epoch) {
  return util::format_local(util::Clock::from_time_t(static_cast<time_t>(epoch)), "%H:%M");
}

std::string money_text(double usd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", usd);
  return buf;
}

// Reaching the budget exactly counts as spent; without a budget the answer is false.
bool budget_spent(const app::Inner& in, int64_t now) {
  return in.prefs.daily_budget_usd && app::today_cost(in, now) >= *in.prefs.daily_budget_usd;
}

// Starts `hold` unless the same kind already stands; the note to show, if any.
std::optional<Notification> start(app::Inner& in, app::Hold hold) {
  if (in.hold && in.hold->reason == hold.reason) {
    in.hold->until = hold.until;  // a later end replaces an earlier one, no second note
    return std::nullopt;
  }
  // A hold of another kind is replaced. The note is built from the stored hold, since the argument
  // has been moved from.
  in.hold = std::move(hold);
  return hold_started_note(*in.hold, in);
}

void show(Notifier& notifier, const std::optional<Notification>& note) {
  if (!note) return;
  try {
    notifier.notify(*note);
  } catch (const std::exception&) {
    // A notification that cannot be shown is ignored.
  }
}

// Without a named reset the wait grows with the streak: 15, 30, 60, then 120 minutes. Capping the
// doublings at 3 keeps the shift small however long the streak gets. A named reset gets a minute's
// margin and clears the streak.
std::optional<Notification> limit_hold(app::Inner& in, const Run& done,
                                       std::optional<int64_t> reset_at, int64_t now) {
  int64_t until = 0;
  if (reset_at) {
    until = *reset_at + 60;
    in.limit_streak = 0;
  } else {
    const int doublings = std::min(in.limit_streak, 3);
    until = now + std::min(LIMIT_WAIT_FIRST_S << doublings, LIMIT_WAIT_MAX_S);
    ++in.limit_streak;
  }
  in.resume_task = done.task_id;
  in.resume_session = done.session;
  return start(in, app::Hold{"limit", until});
}

}  // namespace

Notification hold_started_note(const app::Hold& hold, const app::Inner& in) {
  Source body;
  if (hold.reason == "limit") {
    body = hold.until
               ? Source{"用完了用量上限，{time} 恢复自动运行", {{"time", clock_text(*hold.until)}}}
               : Source{"用完了用量上限", {}};
  } else if (hold.reason == "budget") {
    body = Source{"今天的花费达到了每日预算 ${usd}，明天 0 点恢复自动运行",
                  {{"usd", money_text(in.prefs.daily_budget_usd.value_or(0))}}};
  } else {
    // Any reason other than "limit" and "budget" ends up with the sign-in text.
    body = Source{"Claude Code 需要登录：在终端运行 claude 并登录，然后点「再试一次」", {}};
  }
  return own_note("hold_started", Source{"自动运行暂停了", {}}, body);
}

Notification hold_ended_note() {
  return own_note("hold_ended", Source{"自动运行恢复了", {}}, Source{"排队的任务会接着运行", {}});
}

void after_run(const app::App& app, const Run& done, std::optional<int64_t> reset_at, int64_t now,
               Notifier& notifier) {
  std::optional<Notification> note;
  {
    app::Locked in = app.lock();
    if (done.status == "limited") {
      note = limit_hold(*in, done, reset_at, now);
      // Already held for the limit (a run started by hand met it again): say so once more.
      if (!note) {
        note = Notification{"run_limited", done.task + " " + i18n::tr("用量上限"),
                            shorten(done.summary, 60), done.task};
        note->title_source = Source{"{task} 用量上限", {{"task", done.task}}};
        note->body_source = done.summary_source;
      }
    } else {
      if (done.status == "ok") in->limit_streak = 0;
      if (done.status == "signin") note = start(*in, app::Hold{"signin", std::nullopt});
    }
    // The resumed task has had its turn, whatever came of it.
    if (done.status != "limited" && done.task_id == in->resume_task) {
      in->resume_task.clear();
      in->resume_session.clear();
    }
    const bool server_error = done.status == "failed" && done.api_error && *done.api_error >= 500 &&
                              *done.api_error <= 599;
    if (server_error) {
      // Counts retries already planned: 0, 1 and 2 give waits of 5, 15 and 60 minutes. At 3 the
      // count is dropped, so a later server error starts again at 5.
      const int tried = in->retries[done.task_id];
      if (tried < static_cast<int>(std::size(RETRY_MINUTES))) {
        in->retries[done.task_id] = tried + 1;
        in->retry_at[done.task_id] = now + RETRY_MINUTES[tried] * 60;
      } else {
        in->retries.erase(done.task_id);
      }
    } else {
      // Any other ending, even a stop, also cancels a retry still waiting.
      in->retries.erase(done.task_id);
      in->retry_at.erase(done.task_id);
    }
    // Skipped when a note is already set, so one run never produces two.
    if (!note && !in->hold && budget_spent(*in, now))
      note = start(*in, app::Hold{"budget", app::next_local_midnight(now)});
  }
  show(notifier, note);
}

void hold_tick(const app::App& app, int64_t now, Notifier& notifier) {
  std::optional<Notification> note;
  bool wake = false;
  {
    app::Locked in = app.lock();
    // A hold without an end, such as "signin", is not lifted here.
    if (in->hold && in->hold->until && *in->hold->until <= now) {
      app::lift_hold(*in);
      note = hold_ended_note();
      wake = true;
    }
    if (!in->hold && budget_spent(*in, now)) {
      // If a hold was lifted just above, this note replaces the one about its end.
      note = start(*in, app::Hold{"budget", app::next_local_midnight(now)});
    }
    // Retries that fall due during a hold stay planned until a tick finds none standing.
    if (!in->hold) {
      for (auto it = in->retry_at.begin(); it != in->retry_at.end();) {
        if (it->second > now) {
          ++it;
          continue;
        }
        // A task already queued is not added twice, yet its retry is used up.
        if (std::find(in->queue.begin(), in->queue.end(), it->first) == in->queue.end())
          in->queue.push_back(it->first);
        it = in->retry_at.erase(it);
        wake = true;
      }
    }
  }
  show(notifier, note);
  if (wake) app.wake().notify();
}

}  // namespace run
