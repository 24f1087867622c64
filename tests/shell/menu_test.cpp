// The menu bar's description: every submenu and item in order, with its label
// in each of the three languages, read from the catalogue when it is built.
#include "shell/menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/i18n.hpp"

namespace {

using shell::MenuRole;

// One submenu as it should be built: its title, then role and label pairs in display order.
// Separators take a place in the list too, so they count towards its size and shift the index of
// what follows.
struct Expected {
  std::string title;
  std::vector<std::pair<MenuRole, std::string>> items;
};

// Everything describe_menu should return under one language. The strings are written out here
// instead of being looked up through i18n, so a wrong catalogue entry can't also change the
// expectation.
struct LanguageCase {
  const char* lang;
  std::vector<Expected> submenus;
  const char* about_comment;
};

// Separators are paired with an empty string in the tables, and the test compares that label as
// well, so a separator that carries text fails.
constexpr MenuRole SEP = MenuRole::separator;

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid for the caller's loop.
const std::vector<LanguageCase>& cases() {
  static const std::vector<LanguageCase> all = {
      {"zh",
       {{"ferrule",
         {{MenuRole::about, "关于 ferrule"},
          {SEP, ""},
          {MenuRole::hide, "隐藏 ferrule"},
          {MenuRole::show_all, "全部显示"},
          {SEP, ""},
          {MenuRole::quit, "退出 ferrule"}}},
        {"编辑",
         {{MenuRole::undo, "撤销"},
          {MenuRole::redo, "重做"},
          {SEP, ""},
          {MenuRole::cut, "剪切"},
          {MenuRole::copy, "复制"},
          {MenuRole::paste, "粘贴"},
          {MenuRole::select_all, "全选"}}},
        {"窗口",
         {{MenuRole::minimize, "最小化"},
          {MenuRole::zoom, "缩放"},
          {SEP, ""},
          {MenuRole::close_window, "关闭窗口"}}}},
       "自动写代码机器人"},
      {"en",
       {{"ferrule",
         {{MenuRole::about, "About ferrule"},
          {SEP, ""},
          {MenuRole::hide, "Hide ferrule"},
          {MenuRole::show_all, "Show All"},
          {SEP, ""},
          {MenuRole::quit, "Quit ferrule"}}},
        {"Edit",
         {{MenuRole::undo, "Undo"},
          {MenuRole::redo, "Redo"},
          {SEP, ""},
          {MenuRole::cut, "Cut"},
          {MenuRole::copy, "Copy"},
          {MenuRole::paste, "Paste"},
          {MenuRole::select_all, "Select All"}}},
        {"Window",
         {{MenuRole::minimize, "Minimize"},
          {MenuRole::zoom, "Zoom"},
          {SEP, ""},
          {MenuRole::close_window, "Close Window"}}}},
       "Automatic coding bot"},
      {"ja",
       {{"ferrule",
         {{MenuRole::about, "ferrule について"},
          {SEP, ""},
          {MenuRole::hide, "ferrule を隠す"},
          {MenuRole::show_all, "すべてを表示"},
          {SEP, ""},
          {MenuRole::quit, "ferrule を終了"}}},
        {"編集",
         {{MenuRole::undo, "取り消す"},
          {MenuRole::redo, "やり直す"},
          {SEP, ""},
          {MenuRole::cut, "カット"},
          {MenuRole::copy, "コピー"},
          {MenuRole::paste, "ペースト"},
          {MenuRole::select_all, "すべてを選択"}}},
        {"ウインドウ",
         {{MenuRole::minimize, "しまう"},
          {MenuRole::zoom, "拡大/縮小"},
          {SEP, ""},
          {MenuRole::close_window, "ウインドウを閉じる"}}}},
       "自動コーディングボット"},
  };
  return all;
}

TEST(Menu, EverySubmenuAndItemInOrderWithItsLabelInEachLanguage) {
  for (const auto& c : cases()) {
    // The language must be set before describe_menu, because labels are read while the menu is
    // being built.
    i18n::set(c.lang);
    const shell::Menu menu = shell::describe_menu();
    // A differing count ends the test here, since the loop below indexes the built menu by the
    // expected positions and would run past a shorter one. The item count is guarded in the same
    // way.
    ASSERT_EQ(menu.submenus.size(), c.submenus.size()) << c.lang;
    for (size_t s = 0; s < c.submenus.size(); ++s) {
      const auto& got = menu.submenus[s];
      const auto& want = c.submenus[s];
      EXPECT_EQ(got.title, want.title) << c.lang;
      ASSERT_EQ(got.items.size(), want.items.size()) << c.lang << " " << want.title;
      for (size_t i = 0; i < want.items.size(); ++i) {
        // Role and label are checked separately, so the output tells a misplaced item from a wrong
        // translation. The index in the message counts separators: in the Edit menu, Cut is 3.
        EXPECT_EQ(got.items[i].role, want.items[i].first)
            << c.lang << " " << want.title << " " << i;
        EXPECT_EQ(got.items[i].label, want.items[i].second)
            << c.lang << " " << want.title << " " << i;
      }
    }
    EXPECT_EQ(menu.about_comment, c.about_comment) << c.lang;
  }
  // The language setting outlasts this test, so it is put back to "zh" for those that run after
  // it.
  i18n::set("zh");
}

// Both menus are built before either is checked. The first must still say "Edit" while Japanese is
// set, so a built menu keeps the labels of its own build and a language switch shows only after
// describe_menu is called again.
TEST(Menu, LabelsFollowALanguageSwitchAtTheNextBuild) {
  i18n::set("en");
  const auto before = shell::describe_menu();
  i18n::set("ja");
  const auto after = shell::describe_menu();
  EXPECT_EQ(before.submenus[1].title, "Edit");
  EXPECT_EQ(after.submenus[1].title, "編集");
  EXPECT_EQ(after.submenus[0].title, "ferrule");  // the product name is never translated
  i18n::set("zh");
}

}  // namespace
