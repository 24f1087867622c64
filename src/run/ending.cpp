/*
 * Decides how a run ended from what was observed, and words its summary. classify takes the first
 * rule that fits, asking is_limited and is_signin before it reads a result as plain success or
 * failure. For a usage limit, limited looks for a reset time in the refusal event first and in the
 * result text second. Summaries made by own_ending keep their untranslated source, while one taken
 * from the agent's result text has none.
 */
#include "run/ending.hpp"

#include <ctime>
#include <regex>

#include "i18n/i18n.hpp"
#include "util/clock.hpp"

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

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The agent's texts for a spent subscription limit, old and new.
bool limit_text(std::string_view text) {
  return contains(text, "hit your limit") || contains(text, "usage limit reached") ||
         contains(text, "Usage limit reached");
}

bool signin_text(std::string_view text) {
  return contains(text, "Not logged in") || contains(text, "Please run /login") ||
         contains(text, "authentication_failed") || contains(text, "Invalid API key");
}

bool is_limited(const Observed& seen) {
  // A refusal the agent got past (a fallback model, extra usage) is no limit.
  if (seen.result && !seen.result->is_error) return false;
  // Without a result line, a refusal alone is enough to call the run limited.
  if (seen.rejected) return true;
  if (!seen.result) return false;
  const AgentResult& r = *seen.result;
  if (r.api_error_status == 429 || r.api_error_type == "rate_limit_error") return true;
  // Only an error result gets here, so a successful answer that merely quotes such a phrase is not
  // taken for a limit.
  return limit_text(r.text);
}

bool is_signin(const Observed& seen, const std::string& tail) {
  if (seen.result) {
    const AgentResult& r = *seen.result;
    if (!r.is_error) return false;
    if (r.api_error_status == 401 || r.api_error_type == "authentication_error") return true;
    if (signin_text(r.text)) return true;
  }
  // An agent ended by a signal has no exit code, which compares unequal to 0, so its stderr is
  // still searched.
  if (seen.exit_code == 0) return false;
  return signin_text(tail);
}

std::string money_text(double usd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", usd);
  return buf;
}

std::string clock_text(int64_t epoch) {
  return util::format_local(util::Clock::from_time_t(static_cast<time_t>(epoch)), "%H:%M");
}

Ending limited(const Observed& seen, int64_t now) {
  std::optional<int64_t> reset;
  if (seen.rejected && seen.rejected->resets_at) reset = seen.rejected->resets_at;
  if (!reset && seen.result) reset = reset_from_text(seen.result->text, now);
  // A reset that is not in the future is dropped, and the summary then names no time.
  if (reset && *reset <= now) reset.reset();
  Ending e = reset ? own_ending("limited", "用完了用量上限，{time} 恢复", {{"time", clock_text(*reset)}})
                   : own_ending("limited", "用完了用量上限");
  e.resets_at = reset;
  return e;
}

}  // namespace

Ending own_ending(std::string status, std::string_view zh, const i18n::Vars& vars) {
  Ending e(std::move(status), i18n::trf(zh, vars));
  e.source = Source{std::string(zh), vars};
  return e;
}

std::optional<int64_t> reset_from_text(std::string_view text, int64_t now) {
  const std::string s(text);
  std::smatch m;
  static const std::regex epoch(R"(limit reached\|(\d{9,11}))");
  // At most 11 digits match, so stoll cannot overflow.
  if (std::regex_search(s, m, epoch)) return std::stoll(m[1].str());
  static const std::regex hour(R"(resets (?:at )?(\d{1,2})(?::(\d{2}))?\s*(am|pm)?)",
                               std::regex::icase);
  if (!std::regex_search(s, m, hour)) return std::nullopt;
  int h = std::stoi(m[1].str());
  const int min = m[2].matched ? std::stoi(m[2].str()) : 0;
  if (m[3].matched) {
    const bool pm = m[3].str()[0] == 'p' || m[3].str()[0] == 'P';
    if (h < 1 || h > 12) return std::nullopt;
    // 12am gives 0, 12pm gives 12 and 3pm gives 15.
    h = h % 12 + (pm ? 12 : 0);
  }
  if (h > 23 || min > 59) return std::nullopt;
  const time_t t = static_cast<time_t>(now);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = h;
  local.tm_min = min;
  local.tm_sec = 0;
  // Makes mktime work out daylight saving for that date. It writes its answer back, so the field
  // is set again before the second call.
  local.tm_isdst = -1;
  time_t at = mktime(&local);
  // At 14:00, "3pm" means today and "1pm" tomorrow. Stepping the calendar day instead of adding 24
  // hours keeps the local hour across a clock change, and mktime carries a day past the month's
  // end.
  if (at <= t) {
    local.tm_mday += 1;
    local.tm_isdst = -1;
    at = mktime(&local);
  }
  return static_cast<int64_t>(at);
}

Ending classify(const Observed& seen, int64_t now) {
  // Wrapped in a lambda so that each return still passes through the assignments below: a
  // timed-out run keeps its result for the accounting too.
  Ending e = [&]() -> Ending {
    if (seen.stop == StopReason::timeout) {
      return own_ending("timeout", "超过 {n} 分钟，已结束", {{"n", std::to_string(seen.timeout_min)}});
    }
    if (seen.stop == StopReason::stopped) return own_ending("stopped", "已手动停止");
    if (seen.stop == StopReason::stalled) {
      return own_ending("stalled", "{n} 分钟没有进展也几乎不占处理器，已结束（API 可能没有回应）",
                        {{"n", std::to_string(seen.stall_min)}});
    }
    const std::string tail = joined_tail(seen.stderr_tail);
    if (is_limited(seen)) return limited(seen, now);
    if (is_signin(seen, tail)) {
      return own_ending("signin", "Claude Code 没有登录或登录已失效：请在终端运行 claude 并登录");
    }
    if (seen.result && seen.result->subtype == "error_max_budget_usd") {
      return seen.run_budget_usd ? own_ending("failed", "花费达到单次上限 ${usd}，已结束",
                                              {{"usd", money_text(*seen.run_budget_usd)}})
                                 : own_ending("failed", "花费达到单次上限，已结束");
    }
    if (seen.result) {
      const bool exited_ok = seen.exit_code == 0 || seen.stop == StopReason::after_result;
      const bool ok = !seen.result->is_error && exited_ok;
      return {ok ? "ok" : "failed", seen.result->text};
    }
    // No result line was seen if control gets here, so even exit code 0 counts as a failure.
    if (seen.exit_code) {
      return own_ending("failed", "Claude Code 异常退出（退出码 {code}）：{x}",
                        {{"code", std::to_string(*seen.exit_code)}, {"x", tail}});
    }
    if (seen.quitting)
      return own_ending("stopped", "ferrule 退出时中断了这次运行，下次定时会重新处理");
    return own_ending("failed", "Claude Code 被结束了（没有退出码，可能是进程被系统或其他程序关掉）{x}",
                      {{"x", tail}});
  }();
  e.result = seen.result;
  // An unset key source compares unequal to "none", so the cost is then not marked as an estimate.
  e.estimate = seen.api_key_source == "none";
  return e;
}

}  // namespace run
