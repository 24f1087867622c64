/*
 * Feeds JSON change sets to change_preferences and settings text to parse_settings, then compares
 * the resulting Preferences with what the text asked for. The two routes treat a bad value
 * differently: a change set is refused whole with an error naming the key, while settings text
 * keeps its readable values and takes the default for the bad one.
 */
#include "app/preferences.hpp"

#include <gtest/gtest.h>

#include "app/settings.hpp"
#include "i18n/i18n.hpp"

namespace {

using util::Json;

TEST(ChangePreferences, ValidChangesApplyAndAnyBadKeyRefusesTheWholeChange) {
  i18n::set("en");
  struct Case {
    const char* changes;
    const char* error;  // empty: accepted
  };
  // The rows mark the limits: stall_min takes 1 but not 0, 2.5 or 1441, and a budget takes null
  // but not 0. An unknown key counts as bad, so the valid stall_min 5 beside root is refused too.
  const Case cases[] = {
      {R"({"daily_budget_usd": 5, "run_budget_usd": 0.5, "stall_min": 1})", ""},
      {R"({"daily_budget_usd": null, "notify_cmd": "ntfy pub x \"$FERRULE_TITLE\""})", ""},
      {R"({"browser_notify": false, "secret_store": "file"})", ""},
      {R"({})", ""},
      {R"({"daily_budget_usd": 0})", "Invalid setting: daily_budget_usd"},
      {R"({"daily_budget_usd": -1})", "Invalid setting: daily_budget_usd"},
      {R"({"run_budget_usd": "3"})", "Invalid setting: run_budget_usd"},
      {R"({"stall_min": 0})", "Invalid setting: stall_min"},
      {R"({"stall_min": 2.5})", "Invalid setting: stall_min"},
      {R"({"stall_min": 1441})", "Invalid setting: stall_min"},
      {R"({"secret_store": "plain"})", "Invalid setting: secret_store"},
      {R"({"browser_notify": 1})", "Invalid setting: browser_notify"},
      {R"({"stall_min": 5, "root": "/etc"})", "Invalid setting: root"},
      {R"([1])", "Invalid setting: changes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes);
    const app::Preferences before;
    const auto after = app::change_preferences(before, Json::parse(c.changes));
    if (*c.error == '\0') {
      ASSERT_TRUE(after) << after.error();
      const Json want = Json::parse(c.changes);
      const Json got = app::preferences_json(*after);
      // Compares just the keys the change named; for {} the loop body does not run and acceptance
      // is the whole check.
      for (const auto& [key, value] : want.items()) EXPECT_EQ(got[key], value) << key;
    } else {
      ASSERT_FALSE(after);
      EXPECT_EQ(after.error(), c.error);
    }
  }
  i18n::set("zh");
}

TEST(ChangePreferences, CommandTextMustBeValidAndOfTypedSize) {
  // The explicit length 3 keeps the NUL inside the string, which the literal alone would cut to
  // "a".
  for (const std::string& bad : {std::string("a\0b", 3), std::string("\xff"), std::string(5000, 'x')}) {
    EXPECT_FALSE(app::change_preferences({}, Json{{"notify_cmd", bad}}));
  }
}

TEST(SettingsFilePreferences, RoundTripAndOneBadValueKeepsTheOthers) {
  app::Settings s;
  s.root = "/w";
  s.prefs.daily_budget_usd = 2.5;
  s.prefs.stall_min = 7;
  s.prefs.notify_cmd = "mail -s \"$FERRULE_TITLE\" me";
  EXPECT_EQ(app::parse_settings(app::settings_text(s)).prefs, s.prefs);

  const app::Settings mixed =
      app::parse_settings(R"({"root":"/w","stall_min":"ten","run_budget_usd":1.5,"lang":"en"})");
  EXPECT_EQ(mixed.root, "/w");
  EXPECT_EQ(mixed.lang, "en");
  EXPECT_EQ(mixed.prefs.stall_min, 15);
  EXPECT_EQ(mixed.prefs.run_budget_usd, 1.5);

  // Files written before the preferences existed read with every default.
  EXPECT_EQ(app::parse_settings(R"({"root":"/w","paused":true})").prefs, app::Preferences{});
}

}  // namespace
