#pragma once
// The menu bar as data: which standard items, in which order, with which
// labels in the current language. The desktop module turns it into widgets.
#include <string>
#include <vector>

namespace shell {

/// The standard action of a menu item; `separator` is a line, not an item.
enum class MenuRole {
  about,
  hide,
  show_all,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  minimize,
  zoom,
  close_window,
  separator,
};

struct MenuItem {
  MenuRole role;
  std::string label;  // empty for a separator
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;  // in menu-bar order
  std::string about_comment;      // the About panel's comment line
};

/// The three submenus with every label translated now, in the current language.
/// The application menu's title is the product name and never translated.
Menu describe_menu();

}  // namespace shell
