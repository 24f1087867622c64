#include "run/ending.hpp"

#include "i18n/i18n.hpp"

namespace run {

namespace {

std::string joined_tail(const std::deque<std::string>& tail) {
  std::string out;
  for (size_t i = 0; i < tail.size(); ++i) {
    // By position, not by what is there so far: an empty first line still counts.
    if (i > 0) out += ' ';
    out += tail[i];
  }
  return out;
}

}  // namespace

Ending classify(const Observed& seen) {
  if (seen.stop == StopReason::timeout) {
    return {"timeout",
            i18n::trf("超过 {n} 分钟，已结束", {{"n", std::to_string(seen.timeout_min)}})};
  }
  if (seen.stop == StopReason::stopped) return {"stopped", i18n::tr("已手动停止")};
  if (seen.result) {
    const bool ok = !seen.result->is_error && seen.exit_code == 0;
    return {ok ? "ok" : "failed", seen.result->text};
  }
  const std::string tail = joined_tail(seen.stderr_tail);
  if (seen.exit_code) {
    return {"failed", i18n::trf("Claude Code 异常退出（退出码 {code}）：{x}",
                                {{"code", std::to_string(*seen.exit_code)}, {"x", tail}})};
  }
  if (seen.quitting)
    return {"stopped", i18n::tr("ferrule 退出时中断了这次运行，下次定时会重新处理")};
  return {"failed",
          i18n::trf("Claude Code 被结束了（没有退出码，可能是进程被系统或其他程序关掉）{x}",
                    {{"x", tail}})};
}

}  // namespace run
