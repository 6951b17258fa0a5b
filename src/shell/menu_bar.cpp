// The application menu as a GTK menu bar above the web view.
//
// Clipboard and selection items show their keys but do not bind them: Ctrl+C,
// Ctrl+V, Ctrl+X and Ctrl+A must keep reaching the page's text fields, which
// handle them natively. The application's Undo and Redo do bind their keys,
// so the page gets "vl-undo"/"vl-redo" instead of the web view's own undo.
#include <exception>

#include "shell/shell.h"
#include "shell/window_state_tracker.h"

namespace quillet {
namespace {

// A key of 0 means the text named no key; build_item then neither binds nor shows anything.
struct Accel {
  guint key = 0;
  GdkModifierType mods = static_cast<GdkModifierType>(0);
};

// Splits the text at each '+'. "CmdOrCtrl+Shift+Z" yields Control, then Shift, then the key z. The
// last part ends at size 17, so start becomes 18 and the loop stops. Modifiers add up, while a
// later key replaces an earlier one.
Accel parse_accelerator(const std::string& text) {
  Accel a;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('+', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part == "CmdOrCtrl" || part == "Ctrl" || part == "Control") {
      a.mods = static_cast<GdkModifierType>(a.mods | GDK_CONTROL_MASK);
    } else if (part == "Shift") {
      a.mods = static_cast<GdkModifierType>(a.mods | GDK_SHIFT_MASK);
    } else if (part == "Alt") {
      a.mods = static_cast<GdkModifierType>(a.mods | GDK_MOD1_MASK);
    } else if (!part.empty()) {
      // A single character is lowered, so "Z" means the z key and Shift counts only when it is
      // written out. Longer names such as "F11" must be spelled as GDK spells them.
      a.key = part.size() == 1 ? gdk_unicode_to_keyval(g_ascii_tolower(part[0])) : gdk_keyval_from_name(part.c_str());
    }
    start = end + 1;
  }
  return a;
}

// Asked only about standard items; build_item binds a custom item's key without calling this.
bool binds_key(StandardAction action) {
  switch (action) {
    case StandardAction::Undo:
    case StandardAction::Redo:
    case StandardAction::Cut:
    case StandardAction::Copy:
    case StandardAction::Paste:
    case StandardAction::SelectAll: return false;  // the web view handles these keys itself
    default: return true;
  }
}

// Holds its own copy of the item, so the menu model may go once the widgets are built. The shell
// is only pointed to and must outlive the menu.
struct ItemData {
  Shell* shell;
  MenuItem item;
};

// The current state comes from the window state tracker. Without a tracker the window counts as
// not full screen, so the toggle enters full screen.
void toggle_fullscreen(Shell& shell) {
  if (!shell.window) return;
  const bool on = shell.window_state && shell.window_state->is_fullscreen();
  if (on) gtk_window_unfullscreen(shell.window);
  else gtk_window_fullscreen(shell.window);
}

void perform(Shell& shell, StandardAction action) {
  // Runs the command in the web view, or does nothing while there is no view.
  auto edit = [&](const char* command) {
    if (shell.view) webkit_web_view_execute_editing_command(shell.view, command);
  };
  switch (action) {
    case StandardAction::About:
      gtk_show_about_dialog(shell.window, "program-name", shell.config->product_name.c_str(), "version",
                            shell.config->version.c_str(), nullptr);
      break;
    // Goes through the pending saves instead of quitting directly; `true` ends the whole
    // application, not just the window.
    case StandardAction::Quit: end_after_pending_saves(shell, true); break;
    case StandardAction::CloseWindow:
      // Raises the window's delete event instead of destroying the window, so a delete handler can
      // still hold it open.
      if (shell.window) gtk_window_close(shell.window);
      break;
    case StandardAction::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case StandardAction::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case StandardAction::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case StandardAction::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case StandardAction::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case StandardAction::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case StandardAction::FullScreen: toggle_fullscreen(shell); break;
    case StandardAction::Minimize:
      if (shell.window) gtk_window_iconify(shell.window);
      break;
    case StandardAction::Maximize:
      if (!shell.window) break;
      if (gtk_window_is_maximized(shell.window)) gtk_window_unmaximize(shell.window);
      else gtk_window_maximize(shell.window);
      break;
    case StandardAction::None: break;
  }
}

// Custom items become page events and standard ones run natively. GTK calls this from C, so a
// standard exception is logged here and the menu stays usable.
void on_activate(GtkMenuItem*, gpointer data) noexcept {
  auto* d = static_cast<ItemData*>(data);
  try {
    if (d->item.kind == MenuItem::Kind::Custom) handle_menu_event(*d->shell, d->item.id);
    else perform(*d->shell, d->item.action);
  } catch (const std::exception& e) {
    g_warning("menu item '%s' failed: %s", d->item.title.c_str(), e.what());
  }
}

// GLib calls this when the signal connection goes away, which happens with the menu item itself.
void free_item_data(gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }

// Declared early because build_submenu and build_item call each other for nested menus.
GtkWidget* build_item(Shell& shell, const MenuItem& item);

// Only titles on the bar get a mnemonic: "File" becomes "_File" and opens with Alt+F. Nested
// titles stay plain labels, so an underscore in them is shown as it is.
GtkWidget* build_submenu(Shell& shell, const MenuItem& item, bool top_level) {
  const std::string label = top_level ? "_" + item.title : item.title;
  GtkWidget* w =
      top_level ? gtk_menu_item_new_with_mnemonic(label.c_str()) : gtk_menu_item_new_with_label(item.title.c_str());
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), shell.accels.get());
  for (const auto& child : item.children) gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(shell, child));
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), menu);
  return w;
}

GtkWidget* build_item(Shell& shell, const MenuItem& item) {
  switch (item.kind) {
    case MenuItem::Kind::Separator: return gtk_separator_menu_item_new();
    case MenuItem::Kind::Submenu: return build_submenu(shell, item, false);
    case MenuItem::Kind::Standard:
    case MenuItem::Kind::Custom: break;
  }
  GtkWidget* w = gtk_menu_item_new_with_label(item.title.c_str());
  gtk_widget_set_sensitive(w, item.enabled);
  if (!item.id.empty()) gtk_widget_set_name(w, item.id.c_str());
  // The connection owns this heap copy and releases it through free_item_data.
  g_signal_connect_data(w, "activate", G_CALLBACK(on_activate), new ItemData{&shell, item}, free_item_data,
                        static_cast<GConnectFlags>(0));
  if (!item.accelerator.empty()) {
    const Accel a = parse_accelerator(item.accelerator);
    // Take Copy with "CmdOrCtrl+C": binds_key is false, so the second branch below only draws
    // Ctrl+C and the key press still reaches the page. A custom item with the same text would bind
    // the key and take the press.
    const bool bind = item.kind == MenuItem::Kind::Custom || binds_key(item.action);
    if (a.key && bind) {
      gtk_widget_add_accelerator(w, "activate", shell.accels.get(), a.key, a.mods, GTK_ACCEL_VISIBLE);
    } else if (a.key) {
      // The item's child is the label that can draw a key. Setting the key there displays it
      // without adding it to the accelerator group.
      GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
      if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), a.key, a.mods);
    }
  }
  return w;
}

}  // namespace

// The bar is returned without a parent and not yet shown; the caller packs and shows it. The keys
// go into whatever group shell.accels holds at the time of the call.
GtkWidget* build_menu_bar(Shell& shell, const MenuModel& model) {
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_widget_set_name(bar, "app-menu");
  for (const auto& top : model) {
    GtkWidget* w = top.kind == MenuItem::Kind::Submenu ? build_submenu(shell, top, true) : build_item(shell, top);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), w);
  }
  return bar;
}

// An id that maps to no event is ignored. The page receives the event with a null payload.
void handle_menu_event(Shell& shell, const std::string& item_id) {
  const std::string event = menu_event_for(item_id);
  if (!event.empty()) emit_event(shell, event, nullptr);
}

// Needs the window and the standard menu bar in place, with the bar inside a GtkBox. The new bar
// is built completely before the window is touched, so a failed build has only the accelerator
// group to put back.
void install_edit_menu(Shell& shell) {
  // Any failure leaves the standard menu and its keys in place; the start
  // goes on.
  GObjectPtr<GtkAccelGroup> standard = shell.accels;
  shell.accels = GObjectPtr<GtkAccelGroup>(gtk_accel_group_new(), adopt);  // the new items bind their keys here
  GtkWidget* bar = nullptr;
  try {
    bar =
        build_menu_bar(shell, replace_edit_undo_redo(standard_menu(shell.config->product_name, shell.config->version)));
  } catch (const std::exception& e) {
    g_warning("keeping the standard menu: %s", e.what());
    shell.accels = standard;
    return;
  }
  // The old group leaves the window before the new one joins, so keys that both menus use are not
  // bound twice.
  gtk_window_remove_accel_group(shell.window, standard.get());
  gtk_window_add_accel_group(shell.window, shell.accels.get());
  // The parent must be read before the removal, after which the old bar no longer has one.
  GtkWidget* box = gtk_widget_get_parent(shell.menu_bar);
  gtk_container_remove(GTK_CONTAINER(box), shell.menu_bar);  // releases the standard menu
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  // Packing puts the bar after the box's other children; moving it to position 0 brings it back to
  // the top.
  gtk_box_reorder_child(GTK_BOX(box), bar, 0);
  gtk_widget_show_all(bar);
  shell.menu_bar = bar;
}

}  // namespace quillet
