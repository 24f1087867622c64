/*
 * Turns a finished run's status into a notification, or into nothing when the status calls for
 * none.
 */
#include "run/notifier.hpp"

#include "i18n/i18n.hpp"
#include "stream/stream.hpp"

namespace run {

std::optional<Notification> run_notification(const Run& run) {
  // A usage limit and a sign-in start a hold, whose notification tells it.
  if (run.status == "ok" || run.status == "stopped" || run.status == "limited" ||
      run.status == "signin")
    return std::nullopt;
  // These defaults stay for every status not matched below, so an unknown one is still reported as
  // a failure.
  const char* event = "run_failed";
  const char* word = "失败";
  if (run.status == "timeout") {
    event = "run_timeout";
    word = "超时";
  } else if (run.status == "stalled") {
    event = "run_stalled";
    word = "卡住了";
  }
  Notification note{event, run.task + " " + i18n::tr(word), shorten(run.summary, 60), run.task};
  // The key keeps its placeholder and stays untranslated, as in "{task} 超时".
  note.title_source = Source{std::string("{task} ") + word, {{"task", run.task}}};
  note.body_source = run.summary_source;
  return note;
}

}  // namespace run
