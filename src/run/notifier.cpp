#include "run/notifier.hpp"

#include "i18n/i18n.hpp"
#include "stream/stream.hpp"

namespace run {

std::optional<Notification> run_notification(const Run& run) {
  if (run.status == "ok" || run.status == "stopped") return std::nullopt;
  const bool timeout = run.status == "timeout";
  const std::string word = i18n::tr(timeout ? "超时" : "失败");
  return Notification{timeout ? "run_timeout" : "run_failed", run.task + " " + word,
                      shorten(run.summary, 60), run.task};
}

}  // namespace run
