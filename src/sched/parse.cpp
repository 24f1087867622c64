// Reading schedule texts. The text is normalised (white space removed, lower case),
// then read as an interval if it looks like one, else as a daily clock time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "i18n/i18n.hpp"
#include "sched/lower_case.hpp"
#include "sched/schedule.hpp"
#include "util/text.hpp"

namespace sched {

namespace {

constexpr std::string_view kUnreadable =
    "看不懂定时「{s}」，可以写：每 5 分钟 / 每 2 小时 / 每天 09:00 / 工作日 每天 18:30";

// Holds the spellings of one unit and its length in minutes. Both rows fill all ten slots; an
// unused slot would be an empty suffix, which every text ends with, so a bare "every 5" would read
// as an interval.
struct UnitTable {
  std::array<std::string_view, 10> suffixes;
  int64_t minutes;
};

// Order does not matter: no suffix holds a digit, so for one text at most one of them leaves a
// pure number in front.
constexpr std::array<UnitTable, 2> kUnits = {{
    {{"分钟", "minutes", "minute", "mins", "min", "m", "分ごと", "分毎", "分おき", "分"}, 1},
    {{"小时", "hours", "hour", "hrs", "hr", "h", "時間ごと", "時間毎", "時間おき", "時間"}, 60},
}};

util::Error unreadable(std::string_view text) {
  return util::fail(i18n::trf(kUnreadable, {{"s", util::to_valid_utf8(text)}}));
}

// White space goes even from between words and digits, so "Every day at 9:00" becomes
// "everydayat9:00", the form the word lists below are written for.
std::string normalise(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    if (!util::is_space(util::decode_utf8(text, pos))) kept.append(text.substr(start, pos - start));
  }
  return lower_case(kept);
}

bool consume_prefix(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// A signed 64-bit decimal: optional "+" or "-", then ASCII digits only.
std::optional<int64_t> read_int64(std::string_view s) {
  const bool negative = s.starts_with('-');
  if (negative || s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // Accumulated negatively so that the most negative value reads too.
  int64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, since signed overflow is undefined. With INT64_MIN / 10 already
    // read, a further 8 still fits and a 9 is refused.
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The most negative value has no positive counterpart, so negating it would overflow.
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

// `invalid` is a number with a unit but out of range, which ends the reading; `none` leaves the
// text to be tried as a daily time.
enum class Interval { none, invalid, found };

// The first suffix whose front reads as a number decides; `found` fills `out`.
Interval read_interval(std::string_view s, Every& out) {
  for (const UnitTable& table : kUnits) {
    for (const std::string_view suffix : table.suffixes) {
      // A unit with no number in front is no match, so "every hour" is not taken as one hour.
      if (s.size() <= suffix.size() || !s.ends_with(suffix)) continue;
      const auto count = read_int64(s.substr(0, s.size() - suffix.size()));
      if (!count) continue;
      // Dividing the limit keeps the product below from overflowing. Zero and negative counts stop
      // here too; "2小时" passes and gives 120 minutes.
      if (*count < 1 || *count > kMaxInterval.count() / table.minutes) return Interval::invalid;
      out.interval = std::chrono::minutes(*count * table.minutes);
      return Interval::found;
    }
  }
  return Interval::none;
}

// One or two ASCII digits, at most `max`.
std::optional<int> read_clock_field(std::string_view s, int max) {
  if (s.empty() || s.size() > 2) return std::nullopt;
  int value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Each leading word is optional, so a plain "9:00" is daily as well.
std::optional<Daily> read_daily(std::string_view s) {
  Daily daily;
  // "weekdays" must precede "weekday", or the "s" left over would spoil the hour.
  for (const std::string_view word : {"工作日", "weekdays", "weekday", "平日"}) {
    if (consume_prefix(s, word)) {
      daily.weekdays = true;
      break;
    }
  }
  for (const std::string_view word : {"每天", "everyday", "daily", "毎日"}) {
    if (consume_prefix(s, word)) break;
  }
  consume_prefix(s, "at");
  const std::string time = util::replace_all(s, "：", ":");
  const size_t colon = time.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto hour = read_clock_field(std::string_view(time).substr(0, colon), 23);
  const auto minute = read_clock_field(std::string_view(time).substr(colon + 1), 59);
  if (!hour || !minute) return std::nullopt;
  daily.time = ClockTime{*hour, *minute};
  return daily;
}

}  // namespace

util::Result<Schedule> parse(std::string_view text) {
  const std::string normal = normalise(text);
  std::string_view rest = normal;
  // At most one prefix is removed, as `||` stops at the first hit. "每天09:00" gets in here too,
  // finds no unit and falls through to the daily reading.
  const bool interval_like = consume_prefix(rest, "每") || consume_prefix(rest, "every") ||
                             consume_prefix(rest, "毎") || rest.ends_with("ごと") ||
                             rest.ends_with("おき");
  if (interval_like) {
    Every every;
    switch (read_interval(rest, every)) {
      case Interval::found:
        return Schedule{every};
      case Interval::invalid:
        return unreadable(text);
      case Interval::none:
        break;
    }
  }
  // Reads `normal`, not `rest`, which may have lost the "每" or "every" that the daily words begin
  // with.
  if (const auto daily = read_daily(normal)) return Schedule{*daily};
  return unreadable(text);
}

}  // namespace sched
