/*
 * Checks where the settings file is looked for, how its text is read and written, and that saved
 * settings load again. The path tests steer settings_path through WORKHAND_SETTINGS, XDG_DATA_HOME
 * and HOME. Since write_settings and load_settings take no path, the later tests point
 * WORKHAND_SETTINGS into a temporary folder before calling them. Reading reports no error:
 * unusable text or an unreadable file yields default settings.
 */
#include "app/settings.hpp"

#include <gtest/gtest.h>

#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(SettingsPath, EnvironmentOverridesOnlyWhenSetValidAndNotEmpty) {
  testkit::TempDir dir;
  struct Case {
    std::optional<std::string> env;
    fs::path want;
  };
  const fs::path fallback = dir / "data" / "workhand" / "settings.json";
  // Unset, empty and invalid UTF-8 values fall back to the data folder, while a relative path is
  // used as given.
  const Case cases[] = {
      {std::nullopt, fallback},
      {"", fallback},
      {"bad \xff path", fallback},
      {"relative/s.json", "relative/s.json"},
      {(dir / "其他/s.json").string(), dir / "其他/s.json"},
  };
  for (const Case& c : cases) {
    apptest::ScopedEnv env;
    // Set as well, so that the fallback lands in the temporary folder and not in the real home.
    env.set("XDG_DATA_HOME", (dir / "data").string());
    env.set("WORKHAND_SETTINGS", c.env);
    EXPECT_EQ(app::settings_path(), c.want) << c.env.value_or("<unset>");
  }
}

// A relative XDG_DATA_HOME counts as unset, unlike a relative WORKHAND_SETTINGS, which is
// accepted.
TEST(SettingsPath, DataFolderIsAnAbsoluteXdgDataHomeElseTheHomes) {
  testkit::TempDir dir;
  const fs::path home = dir / "home";
  struct Case {
    std::optional<std::string> xdg;
    fs::path want;
  } cases[] = {
      {(dir / "data").string(), dir / "data/workhand/settings.json"},
      {std::nullopt, home / ".local/share/workhand/settings.json"},
      {"", home / ".local/share/workhand/settings.json"},
      {"relative/data", home / ".local/share/workhand/settings.json"},
  };
  for (const Case& c : cases) {
    apptest::ScopedEnv env;
    // Cleared because a value from the outer environment would win over both folders.
    env.set("WORKHAND_SETTINGS", std::nullopt);
    env.set("HOME", home.string());
    env.set("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(app::settings_path(), c.want) << c.xdg.value_or("<unset>");
  }
}

TEST(ParseSettings, MissingKeysDefaultAndWrongTypesInvalidateEverything) {
  struct Case {
    const char* text;
    std::optional<std::string> root;
    bool paused;
    bool accept;
    std::string lang;
  };
  // One wrong type resets its neighbours: {"root":5,"paused":true} reads paused as false. A null
  // is fine for root but wrong for lang. Unknown keys are ignored and a leading byte order mark is
  // skipped.
  const Case cases[] = {
      {R"({"root":"/w","paused":true,"accept":true,"lang":"en"})", "/w", true, true, "en"},
      {R"({"paused": true})", std::nullopt, true, false, ""},
      {R"({"root":null,"accept":true,"other":[1]})", std::nullopt, false, true, ""},
      {R"({"root":"/w","lang":null})", std::nullopt, false, false, ""},
      {R"({"root":"/w","paused":"yes"})", std::nullopt, false, false, ""},
      {R"({"root":5,"paused":true})", std::nullopt, false, false, ""},
      {"\xEF\xBB\xBF{\"lang\":\"ja\"}", std::nullopt, false, false, "ja"},
      {R"(["root"])", std::nullopt, false, false, ""},
      {"{\"root\":\"/\xff\"}", std::nullopt, false, false, ""},
      {"", std::nullopt, false, false, ""},
      {R"({"root":"/w")", std::nullopt, false, false, ""},
  };
  for (const Case& c : cases) {
    const app::Settings s = app::parse_settings(c.text);
    EXPECT_EQ(s.root, c.root) << c.text;
    EXPECT_EQ(s.paused, c.paused) << c.text;
    EXPECT_EQ(s.accept, c.accept) << c.text;
    EXPECT_EQ(s.lang, c.lang) << c.text;
  }
}

TEST(SettingsText, WritesTheFourKeysFirstThenThePreferencesPrettyWithoutFinalLineFeed) {
  app::Settings s;
  s.root = "/home/u/.ferrule";
  s.accept = true;
  EXPECT_EQ(app::settings_text(s),
            "{\n  \"root\": \"/home/u/.ferrule\",\n  \"paused\": false,\n  \"accept\": true,\n"
            "  \"lang\": \"\",\n  \"daily_budget_usd\": null,\n  \"run_budget_usd\": null,\n"
            "  \"stall_min\": 15,\n  \"notify_cmd\": \"\",\n  \"browser_notify\": true,\n"
            "  \"secret_store\": \"keyring\"\n}");
}

TEST(WriteSettings, CreatesMissingFoldersAndReadsBack) {
  testkit::TempDir dir;
  apptest::ScopedEnv env;
  // Neither a nor b exists yet, so the write has to make both.
  env.set("WORKHAND_SETTINGS", (dir / "a/b/settings.json").string());
  app::Settings s;
  s.root = "/w";
  s.paused = true;
  s.lang = "ja";
  app::write_settings(s);
  const app::Settings back = app::load_settings();
  EXPECT_EQ(back.root, "/w");
  EXPECT_TRUE(back.paused);
  EXPECT_EQ(back.lang, "ja");
}

TEST(LoadSettings, UnreadableFolderOrOversizedFileGivesDefaults) {
  testkit::TempDir dir;
  apptest::ScopedEnv env;
  fs::create_directory(dir / "folder");
  // Trailing spaces keep the JSON valid, so paused staying false shows that the size made the load
  // fall back, not the syntax.
  testkit::write(dir / "huge", "{\"paused\":true}" + std::string(2 << 20, ' '));
  for (const char* name : {"missing", "folder", "huge"}) {
    env.set("WORKHAND_SETTINGS", (dir / name).string());
    const app::Settings s = app::load_settings();
    EXPECT_FALSE(s.paused) << name;
    EXPECT_FALSE(s.root.has_value()) << name;
  }
}

}  // namespace
