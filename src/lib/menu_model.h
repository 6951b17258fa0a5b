// The application menu as data. The GTK layer renders a MenuModel; keeping
// the setup hook's Undo/Redo replacement a pure transformation lets every
// case of it be tested without a display.
#pragma once

#include <string>
#include <vector>

namespace quillet {

/// A standard item's job, performed by the shell itself.
enum class StandardAction {
  None,
  About,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  FullScreen,
  Minimize,
  Maximize,
};

struct MenuItem {
  enum class Kind { Submenu, Standard, Custom, Separator };
  Kind kind = Kind::Separator;
  std::string title;
  std::string id;           // custom items: the id the menu-event handler gets
  std::string accelerator;  // shell notation, "CmdOrCtrl+Shift+Z"
  StandardAction action = StandardAction::None;
  bool enabled = true;
  std::vector<MenuItem> children;  // submenus

  static MenuItem submenu(std::string title, std::vector<MenuItem> children);
  static MenuItem standard(std::string title, StandardAction action, std::string accelerator = {});
  static MenuItem custom(std::string id, std::string title, std::string accelerator);
  static MenuItem separator();
};

using MenuModel = std::vector<MenuItem>;  // the top-level items

/// The shell's standard menu for this desktop: app menu (About, Quit), File,
/// Edit, View, Window and Help.
MenuModel standard_menu(const std::string& product_name, const std::string& version);

inline constexpr const char* kUndoItemId = "vl-undo";
inline constexpr const char* kRedoItemId = "vl-redo";

/// The setup hook's transformation: in every top-level submenu titled
/// exactly "Edit", each standard item titled exactly "Undo" or "Redo" is
/// replaced, at the same position, by the application's own item.
MenuModel replace_edit_undo_redo(MenuModel menu);

/// The app-wide event a menu activation sends, or "" for none.
std::string menu_event_for(const std::string& item_id);

}  // namespace quillet
