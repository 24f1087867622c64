/*
 * Builds the menu bar as plain data. describe_menu() lists the rows of each submenu as a role and
 * a catalogue key, and submenu() turns them into items, looking up each key on the way. The result
 * holds finished strings, so a change of language shows only after another call.
 */
#include "shell/menu.hpp"

#include "i18n/i18n.hpp"

namespace shell {

namespace {

struct Row {
  MenuRole role;
  const char* zh;  // catalogue key; nullptr for a separator
};

// Keeps the rows in the order given. Only row labels are translated here; the title is used as it
// comes, so a caller that wants it translated passes it through i18n::tr first.
Submenu submenu(std::string title, std::initializer_list<Row> rows) {
  Submenu s{std::move(title), {}};
  for (const Row& r : rows) {
    // A separator's key is null, which must reach neither i18n::tr nor a std::string constructor,
    // so it gets an empty label.
    s.items.push_back({r.role, r.zh != nullptr ? i18n::tr(r.zh) : std::string()});
  }
  return s;
}

constexpr Row SEPARATOR{MenuRole::separator, nullptr};

}  // namespace

// No "Hide Others": other applications' windows belong to the window manager
// here, and an item that does nothing is not offered.
Menu describe_menu() {
  Menu m;
  m.submenus.push_back(submenu("ferrule", {{MenuRole::about, "关于 ferrule"},
                                           SEPARATOR,
                                           {MenuRole::hide, "隐藏 ferrule"},
                                           {MenuRole::show_all, "全部显示"},
                                           SEPARATOR,
                                           {MenuRole::quit, "退出 ferrule"}}));
  m.submenus.push_back(submenu(i18n::tr("编辑"), {{MenuRole::undo, "撤销"},
                                                  {MenuRole::redo, "重做"},
                                                  SEPARATOR,
                                                  {MenuRole::cut, "剪切"},
                                                  {MenuRole::copy, "复制"},
                                                  {MenuRole::paste, "粘贴"},
                                                  {MenuRole::select_all, "全选"}}));
  m.submenus.push_back(submenu(i18n::tr("窗口"), {{MenuRole::minimize, "最小化"},
                                                  {MenuRole::zoom, "缩放"},
                                                  SEPARATOR,
                                                  {MenuRole::close_window, "关闭窗口"}}));
  m.about_comment = i18n::tr("自动写代码机器人");
  return m;
}

}  // namespace shell
