/*
 * Builds the menu as a tree of plain values, exchanges two of its items and maps item ids to
 * events. A menu from standard_menu can be passed through replace_edit_undo_redo, which puts in
 * custom items whose ids menu_event_for recognises. The steps share no state beyond the two id
 * constants and the titles they match on.
 */
#include "lib/menu_model.h"

#include <utility>

namespace quillet {

MenuItem MenuItem::submenu(std::string title, std::vector<MenuItem> children) {
  MenuItem m;
  m.kind = Kind::Submenu;
  m.title = std::move(title);
  m.children = std::move(children);
  return m;
}

MenuItem MenuItem::standard(std::string title, StandardAction action, std::string accelerator) {
  MenuItem m;
  m.kind = Kind::Standard;
  m.title = std::move(title);
  m.action = action;
  m.accelerator = std::move(accelerator);
  return m;
}

MenuItem MenuItem::custom(std::string id, std::string title, std::string accelerator) {
  MenuItem m;
  m.kind = Kind::Custom;
  m.id = std::move(id);
  m.title = std::move(title);
  m.accelerator = std::move(accelerator);
  return m;
}

// Relies on Separator being the default kind of a MenuItem.
MenuItem MenuItem::separator() { return MenuItem{}; }

// The titles "Edit", "Undo" and "Redo" are what replace_edit_undo_redo looks for; changing one
// here alone would leave the standard item in place.
MenuModel standard_menu(const std::string& product_name, const std::string& version) {
  using A = StandardAction;
  (void)version;  // the About box reads it from the configuration
  return {
      MenuItem::submenu(product_name, {MenuItem::standard("About " + product_name, A::About), MenuItem::separator(),
                                       MenuItem::standard("Quit", A::Quit, "CmdOrCtrl+Q")}),
      MenuItem::submenu("File", {MenuItem::standard("Close Window", A::CloseWindow, "CmdOrCtrl+W")}),
      MenuItem::submenu(
          "Edit",
          {MenuItem::standard("Undo", A::Undo, "CmdOrCtrl+Z"), MenuItem::standard("Redo", A::Redo, "CmdOrCtrl+Shift+Z"),
           MenuItem::separator(), MenuItem::standard("Cut", A::Cut, "CmdOrCtrl+X"),
           MenuItem::standard("Copy", A::Copy, "CmdOrCtrl+C"), MenuItem::standard("Paste", A::Paste, "CmdOrCtrl+V"),
           MenuItem::standard("Select All", A::SelectAll, "CmdOrCtrl+A")}),
      MenuItem::submenu("View", {MenuItem::standard("Full Screen", A::FullScreen, "F11")}),
      MenuItem::submenu("Window", {MenuItem::standard("Minimize", A::Minimize, "CmdOrCtrl+M"),
                                   MenuItem::standard("Maximize", A::Maximize), MenuItem::separator(),
                                   MenuItem::standard("Close Window", A::CloseWindow, "CmdOrCtrl+W")}),
      MenuItem::submenu("Help", {}),
  };
}

MenuModel replace_edit_undo_redo(MenuModel menu) {
  const MenuItem undo = MenuItem::custom(kUndoItemId, "Undo", "CmdOrCtrl+Z");
  const MenuItem redo = MenuItem::custom(kRedoItemId, "Redo", "CmdOrCtrl+Shift+Z");
  for (auto& top : menu) {
    if (top.kind != MenuItem::Kind::Submenu || top.title != "Edit") continue;
    // Positions come from the submenu as it was; replacing in place keeps
    // every other item, custom ones and separators included, where it is.
    for (auto& item : top.children) {
      // Custom items are passed over even when titled "Undo", so a second run over the same menu
      // changes nothing.
      if (item.kind != MenuItem::Kind::Standard) continue;
      // The whole item is overwritten, so its action falls back to None and activation is known by
      // id alone.
      if (item.title == "Undo") item = undo;
      else if (item.title == "Redo") item = redo;
    }
  }
  return menu;
}

// The event carries the same name as the item's id; any other id, the empty one included, gives
// "".
std::string menu_event_for(const std::string& item_id) {
  if (item_id == kUndoItemId) return kUndoItemId;
  if (item_id == kRedoItemId) return kRedoItemId;
  return {};
}

}  // namespace quillet
