/*
 * Tests the choice of interface language and the lookup and filling of translated texts. The
 * chosen language is process-wide state: a test sets it, later lookups depend on it, and the
 * fixture puts it back. An explicit supported code wins; otherwise the locale variables decide,
 * with English for a locale that matches nothing.
 */
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "i18n/catalogue.hpp"

namespace {

// Runs with a chosen system locale and restores the Chinese default after.
class I18n : public ::testing::Test {
 protected:
  // All four variables are cleared, since one left over from the developer's shell could decide
  // the language instead of the test.
  void SetUp() override {
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(v);
  }
  void TearDown() override { i18n::set("zh"); }
};

TEST_F(I18n, CatalogueHasEveryEntryOnceWithMatchingPlaceholders) {
  const auto& cat = i18n::catalogue();
  // The count is fixed, so adding or removing an entry means changing it here too.
  ASSERT_EQ(cat.size(), 59u);
  for (const auto& e : cat) {
    for (const char* ph : {"{e}", "{name}", "{n}", "{x}", "{code}", "{s}", "{path}", "{other}",
                           "{prefix}", "{files}"}) {
      // Only presence is compared: a placeholder must be in all three languages or in none,
      // however often it occurs.
      const bool in_zh = std::string(e.zh).find(ph) != std::string::npos;
      EXPECT_EQ(in_zh, std::string(e.en).find(ph) != std::string::npos) << e.zh;
      EXPECT_EQ(in_zh, std::string(e.ja).find(ph) != std::string::npos) << e.zh;
    }
  }
  EXPECT_STREQ(cat[i18n::SAMPLE_NAME].en, "Example project");
}

TEST_F(I18n, SetChoosesLanguageAndPreference) {
  struct Case {
    const char* locale;  // LANG value, or nullptr for none
    const char* code;
    const char* lang;
    const char* pref;
  } cases[] = {
      {"ja_JP.UTF-8", "", "ja", ""},
      {"ja_JP.UTF-8", "zh-CN", "ja", ""},
      {"fr_FR.UTF-8", "", "en", ""},
      {"zh_CN.UTF-8", "EN", "zh", ""},
      {"C", "", "en", ""},
      {nullptr, "fr", "en", ""},
      {"z", "", "en", ""},
      {"ja_JP.UTF-8", "en", "en", "en"},
      {"en_US.UTF-8", "ja", "ja", "ja"},
      {"en_US.UTF-8", "zh", "zh", "zh"},
  };
  // Codes match exactly, so "EN" and "zh-CN" leave the preference empty and the locale decides.
  for (const auto& c : cases) {
    if (c.locale)
      ::setenv("LANG", c.locale, 1);
    else
      ::unsetenv("LANG");
    i18n::set(c.code);
    EXPECT_EQ(i18n::lang(), c.lang) << c.locale << " / " << c.code;
    EXPECT_EQ(i18n::pref(), c.pref) << c.locale << " / " << c.code;
  }
}

// LANGUAGE may hold a list; from "zh_TW:en" the first entry is taken, by its language part.
TEST_F(I18n, LanguageVariableTakesPrecedenceOverLang) {
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LANGUAGE", "zh_TW:en", 1);
  i18n::set("");
  EXPECT_EQ(i18n::lang(), "zh");
}

TEST_F(I18n, TranslatesOnlyExactKeys) {
  i18n::set("en");
  EXPECT_EQ(i18n::tr("超时"), "timed out");
  EXPECT_EQ(i18n::tr("超时 "), "超时 ");
  EXPECT_EQ(i18n::tr("没有这条"), "没有这条");
  i18n::set("ja");
  EXPECT_EQ(i18n::tr("失败"), "失敗");
  EXPECT_EQ(i18n::ai_reply_lang(), "日文（日本語）");
  i18n::set("zh");
  EXPECT_EQ(i18n::tr("失败"), "失败");
  EXPECT_EQ(i18n::ai_reply_lang(), "中文");
}

TEST_F(I18n, FillsPlaceholdersOnceInOrder) {
  i18n::set("en");
  // The inserted value contains {e} itself and is not filled again, which would otherwise never
  // end.
  EXPECT_EQ(i18n::trf("打不开：{e}", {{"e", "x {e} y"}}), "Can't open: x {e} y");
  // Variables are applied one after another to the whole text: {code} becomes {x}, then both {x}
  // become "boom".
  EXPECT_EQ(
      i18n::trf("Claude Code 异常退出（退出码 {code}）：{x}", {{"code", "{x}"}, {"x", "boom"}}),
      "Claude Code exited abnormally (exit code boom): boom");
  EXPECT_EQ(i18n::ai_reply_lang(), "英文（English）");
}

}  // namespace
