#include "app/costs.hpp"

#include <ctime>

#include "app/app.hpp"

namespace app {

namespace {

// "YYYY-MM-DD" of the local day `days_back` days before the day of `now`.
std::string local_date(int64_t now, int days_back = 0) {
  const time_t t = static_cast<time_t>(now);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_mday -= days_back;
  local.tm_hour = 12;  // midday: no daylight-saving change moves it to another day
  local.tm_isdst = -1;
  const time_t day = mktime(&local);
  return util::format_local(util::Clock::from_time_t(day), "%Y-%m-%d");
}

// A run's start is local time with its offset, so its first ten characters
// are the local date it started on.
std::string_view start_date(const run::Run& r) { return std::string_view(r.start).substr(0, 10); }

}  // namespace

double today_cost(const Inner& in, int64_t now) {
  const std::string today = local_date(now);
  double sum = 0;
  for (const run::Run& r : in.runs)
    if (r.cost_usd && start_date(r) == today) sum += *r.cost_usd;
  return sum;
}

util::Json today_cost_json(const Inner& in, int64_t now) { return today_cost(in, now); }

util::Json cost_summary(const Inner& in, const std::optional<std::string>& task_id, int64_t now) {
  struct Total {
    const char* name;
    std::string since;
    double cost = 0;
    uint64_t runs = 0;
    uint64_t tokens = 0;
  };
  Total totals[] = {
      {"today", local_date(now)}, {"days7", local_date(now, 6)}, {"days30", local_date(now, 29)}};
  bool estimate = false;
  for (const run::Run& r : in.runs) {
    if (task_id && r.task_id != *task_id) continue;
    if (r.status == "running") continue;
    const std::string_view day = start_date(r);
    for (Total& t : totals) {
      if (day < t.since) continue;
      ++t.runs;
      if (r.cost_usd) t.cost += *r.cost_usd;
      if (r.tokens)
        t.tokens +=
            r.tokens->input + r.tokens->output + r.tokens->cache_read + r.tokens->cache_write;
      if (r.cost_usd && r.estimate) estimate = true;
    }
  }
  util::Json out = util::Json::object();
  for (const Total& t : totals)
    out[t.name] = {{"cost_usd", t.cost}, {"runs", t.runs}, {"tokens", t.tokens}};
  out["estimate"] = estimate;
  return out;
}

int64_t next_local_midnight(int64_t now) {
  const time_t t = static_cast<time_t>(now);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_mday += 1;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

}  // namespace app
