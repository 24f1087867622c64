// The menu bar: the standard items of the menu description, each doing what
// the same item does elsewhere on this desktop, and the About panel.
#include <string>

#include "shell/desktop/gtk_shell.hpp"

namespace shell::desktop {

namespace {

void show_about(Shell& shell) {
  GtkWidget* about = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), "ferrule");
  gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about), shell.about_comment.c_str());
  gtk_window_set_transient_for(GTK_WINDOW(about), shell.window);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  // The dialog is shown without waiting for it, so its own response, including being closed, is
  // what destroys it.
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(about);
}

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

// Null means the role is not a text-editing one; perform relies on that to go on to the window and
// application roles.
const char* editing_command(MenuRole role) {
  switch (role) {
    case MenuRole::undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case MenuRole::redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case MenuRole::cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case MenuRole::copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case MenuRole::paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case MenuRole::select_all:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      return nullptr;
  }
}

// Editing roles are tried first and go to the web view, which applies them to whatever is focused
// or selected in the page.
void perform(Shell& shell, MenuRole role) {
  if (const char* command = editing_command(role)) {
    webkit_web_view_execute_editing_command(shell.view, command);
    return;
  }
  switch (role) {
    case MenuRole::about:
      show_about(shell);
      break;
    // Both roles iconify the window, so it stays reachable and show_all can present it again.
    case MenuRole::hide:
    case MenuRole::minimize:
      gtk_window_iconify(shell.window);
      break;
    case MenuRole::show_all:
      gtk_window_present(shell.window);
      break;
    case MenuRole::zoom:
      toggle_maximized(shell.window);
      break;
    case MenuRole::quit:
    case MenuRole::close_window:
      request_quit(shell);
      break;
    default:
      break;
  }
}

// The role comes back from the integer make_item stored under "role". An item without that data
// would read as the role whose value is 0.
void on_activate(GtkMenuItem* item, gpointer data) {
  const auto role =
      static_cast<MenuRole>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "role")));
  perform(*static_cast<Shell*>(data), role);
}

// Keyboard equivalents only for the items the web view does not handle itself.
void add_accelerator(Shell& shell, GtkWidget* item, MenuRole role) {
  // Zero stands for no shortcut. Quit gets Ctrl+Q and close_window Ctrl+W; other roles leave here
  // with no accelerator.
  guint key = 0;
  if (role == MenuRole::quit) key = GDK_KEY_q;
  if (role == MenuRole::close_window) key = GDK_KEY_w;
  if (key != 0) {
    gtk_widget_add_accelerator(item, "activate", shell.accels, key, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
  }
}

// Separators return early, with no role, handler or shortcut. For the rest, the role is packed
// into the pointer value itself, so nothing needs freeing.
GtkWidget* make_item(Shell& shell, const MenuItem& entry) {
  if (entry.role == MenuRole::separator) return gtk_separator_menu_item_new();
  GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
  g_object_set_data(G_OBJECT(item), "role", GINT_TO_POINTER(static_cast<int>(entry.role)));
  g_signal_connect(item, "activate", G_CALLBACK(on_activate), &shell);
  add_accelerator(shell, item, entry.role);
  return item;
}

// Runs once per queued request, since G_SOURCE_REMOVE drops the idle source. The status has no
// caller left to receive it.
gboolean rebuild_later(gpointer data) {
  (void)build_menu(*static_cast<Shell*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

util::Status build_menu(Shell& shell) {
  // Widgets belong to the user-interface thread; a call from elsewhere is
  // carried out there.
  if (!g_main_context_is_owner(g_main_context_default()) && gtk_main_level() > 0) {
    // Success here means only that the rebuild is queued; the menu is described when the idle
    // callback runs. The first build, made before gtk_main, sees a main level of 0 and goes
    // straight on.
    g_idle_add(rebuild_later, &shell);
    return {};
  }
  const Menu menu = shell.services->menu();
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& sub : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    GtkWidget* items = gtk_menu_new();
    for (const MenuItem& entry : sub.items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(items), make_item(shell, entry));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // The old bar goes only once its replacement is complete; on the first build there is none.
  if (shell.menu_bar != nullptr) gtk_widget_destroy(shell.menu_bar);
  gtk_box_pack_start(shell.box, bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(shell.box, bar, 0);
  // The window's own show_all runs once at startup, so a bar added later would stay hidden without
  // this.
  gtk_widget_show_all(bar);
  shell.menu_bar = bar;
  // Taken from the same description as the bar, so show_about matches the menu's language.
  shell.about_comment = menu.about_comment;
  return {};
}

}  // namespace shell::desktop
