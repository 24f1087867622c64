/*
 * Feeds tables of literal texts to sched::parse and sched::lower_case and compares the results. A
 * readable text must give the exact Schedule, an Every or a Daily, and an unreadable one an error
 * worded in the language set through i18n::set. That language outlives a test, so the test that
 * changes it puts "zh" back.
 */
#include <gtest/gtest.h>

#include <string>

#include "i18n/i18n.hpp"
#include "sched/lower_case.hpp"
#include "sched/schedule.hpp"

namespace {

using sched::ClockTime;
using sched::Daily;
using sched::Every;
using sched::Schedule;
using std::chrono::minutes;

// Spells out a wrong result for failure messages. Numbers are not padded, so 9:05 on weekdays
// shows as "weekdays 9:5".
std::string describe(const Schedule& s) {
  if (const auto* e = std::get_if<Every>(&s)) return "every " + std::to_string(e->interval.count());
  const auto& d = std::get<Daily>(s);
  return std::string(d.weekdays ? "weekdays " : "daily ") + std::to_string(d.time.hour) + ":" +
         std::to_string(d.time.minute);
}

// Hours must come back as minutes. The last row, 153722867 minutes, is 9223372020 seconds, which
// in nanoseconds still fits a signed 64-bit count; one minute more would not, and the refusal
// table below holds that value.
TEST(Parse, ReadsIntervalsInEveryLanguage) {
  struct Case {
    const char* text;
    long minutes;
  } cases[] = {
      {"每 5 分钟", 5},
      {"每5分", 5},
      {"every 5 minutes", 5},
      {"Every 5 Min", 5},
      {"every5m", 5},
      {"5分ごと", 5},
      {"5分おき", 5},
      {"毎5分", 5},
      {"每 2 小时", 120},
      {"every 2 hours", 120},
      {"every2h", 120},
      {"2時間ごと", 120},
      {"毎2時間", 120},
      {"每 +3 分钟", 3},
      {"every 5 mins", 5},
      {"every 90 min", 90},
      {"every 1 minute", 1},
      {"every 2 hrs", 120},
      {"every 1 hour", 60},
      {"every 3 hr", 180},
      {"毎 10 分毎", 10},
      {"毎 2 時間毎", 120},
      {"3 時間おき", 180},
      {"every 0005 min", 5},
      {"EVERY 5 MINUTES", 5},
      // White space of every kind, anywhere, vanishes before reading.
      {"\tevery\u00A05\u2003min\r\n", 5},
      {"每\u30002\u3000小时", 120},
      {"e v e r y 4 h", 240},
      {"\u2028每\u200A7\u205F分\u0085", 7},
      // The largest interval the instant type can hold.
      {"every 153722867 min", 153722867},
  };
  for (const auto& c : cases) {
    const auto parsed = sched::parse(c.text);
    // ASSERT leaves the test here on a refusal, since *parsed below needs a value. The streamed
    // part is evaluated only on failure, so error() is read only when there is one.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, Schedule{Every{minutes(c.minutes)}})
        << c.text << " read as " << describe(*parsed);
  }
}

TEST(Parse, ReadsDailyClockTimesWithOptionalWeekdayWord) {
  struct Case {
    const char* text;
    int hour, minute;
    bool weekdays;
  } cases[] = {
      {"每天 09:00", 9, 0, false},
      {"每天09：00", 9, 0, false},
      {"daily 9:00", 9, 0, false},
      {"毎日 9:00", 9, 0, false},
      {"at 9:00", 9, 0, false},
      {"9:00", 9, 0, false},
      {" 09:00\r\n", 9, 0, false},
      {"every day 9:00", 9, 0, false},
      {"Daily 0:0", 0, 0, false},
      {"daily 23:59", 23, 59, false},
      {"每天 at 7:05", 7, 5, false},
      {"9:5", 9, 5, false},
      {"工作日 每天 18:30", 18, 30, true},
      {"weekdays 18:30", 18, 30, true},
      {"weekday at 18:30", 18, 30, true},
      {"平日 18:30", 18, 30, true},
      {"平日 毎日 9:00", 9, 0, true},
      {"Weekdays At 6:30", 6, 30, true},
      {"WEEKDAYS DAILY AT 6:30", 6, 30, true},
      // KELVIN SIGN lower-cases to an ASCII "k".
      {"WEE\u212ADAYS 6:30", 6, 30, true},
  };
  for (const auto& c : cases) {
    const auto parsed = sched::parse(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    // Built as a Schedule so that the comparison covers the alternative held as well as the time
    // and the weekday flag.
    const Schedule want = Daily{ClockTime{c.hour, c.minute}, c.weekdays};
    EXPECT_EQ(*parsed, want) << c.text << " read as " << describe(*parsed);
  }
}

// The huge hour counts overflow at different steps: 9223372036854775807 fits 64 bits until it is
// multiplied by 60, while 2562047788015216 still fits as minutes and passes the limit only as
// seconds (9223372036854777600).
TEST(Parse, RefusesUnreadableTextsWithOneMessage) {
  const char* cases[] = {
      // Intervals below one, fractions, missing numbers, numbers too large.
      "每 0 分钟",
      "每 -3 分钟",
      "every -0 min",
      "每 1.5 小时",
      "every hour",
      "every 5",
      "every + min",
      "every 99999999999999999999 min",
      "every 153722868 min",
      "every 9223372036854775807 hours",
      "every 2562047788015216 hours",
      // Only ASCII digits count; full-width letters are not English words.
      "every ５ min",
      "ｅｖｅｒｙ 5 min",
      "每天 ０９:００",
      // An interval needs a leading word unless it ends with ごと or おき.
      "5mins",
      "2時間毎",
      "5 分钟",
      // Clock times out of range or with anything around them.
      "24:00",
      "9:60",
      "9：60",
      "9:00am",
      "9",
      "009:00",
      "9:000",
      ":30",
      "9:",
      "9:00:00",
      "every 9:00",
      // Words out of order or repeated.
      "每天 工作日 9:00",
      "9:00 daily",
      "每天 每天 9:00",
      "weekdays weekdays 9:00",
      "at at 9:00",
      // Nothing at all.
      "",
      "   ",
      "\u3000\t",
  };
  for (const char* text : cases) {
    const auto parsed = sched::parse(text);
    // describe runs only when the text was read after all, so there is a value to dereference.
    EXPECT_FALSE(parsed.ok()) << text << " read as " << describe(*parsed);
  }
}

TEST(Parse, MessageQuotesTextAsTypedInCurrentLanguage) {
  i18n::set("zh");
  const auto zh = sched::parse("  每 0 分钟 ");
  ASSERT_FALSE(zh.ok());
  EXPECT_EQ(
      zh.error(),
      "看不懂定时「  每 0 分钟 」，可以写：每 5 分钟 / 每 2 小时 / 每天 09:00 / 工作日 每天 18:30");

  i18n::set("en");
  const auto en = sched::parse("Every Day");
  // Switching back before the assertions keeps a failed ASSERT from leaving English set. It also
  // means the message must have been worded during parse.
  i18n::set("zh");
  ASSERT_FALSE(en.ok());
  EXPECT_EQ(en.error(),
            "Can't read schedule “Every Day”. Try: every 5 min / every 2 hours / daily 09:00 / "
            "weekdays 18:30");
}

TEST(Parse, MessageStaysValidUtf8ForBrokenText) {
  const auto parsed = sched::parse("every \xFF min");
  ASSERT_FALSE(parsed.ok());
  // The byte 0xFF never occurs in UTF-8, so it must be quoted as U+FFFD. Searching for the quoted
  // part alone keeps the check independent of the message's language.
  EXPECT_NE(parsed.error().find("every \uFFFD min"), std::string::npos) << parsed.error();
}

// Lower-casing can change the length: "İ" becomes two code points, and the three-byte Kelvin sign
// one ASCII letter. Full-width letters stay full-width.
TEST(LowerCase, CoversLettersOfTheScriptsListed) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"EVERY 5 Min", "every 5 min"},
      {"ÀÉÎÕÜÞ×", "àéîõüþ×"},
      {"ĀĹŇŊŸŹŽ", "āĺňŋÿźž"},
      {"İ", "i\u0307"},
      {"ΑΩΆΈΌΎΫ", "αωάέόύϋ"},
      {"ДЯЁЏ", "дяёџ"},
      {"\u212A\u212B\u2126", "kåω"},
      {"ⅫⓐⒶＡＺｚ", "ⅻⓐⓐａｚｚ"},
      {"每天 毎日 工作日 5分ごと ：", "每天 毎日 工作日 5分ごと ："},
      {"\xFF", "\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(sched::lower_case(c.in), c.out) << c.in;
}

}  // namespace
