/*
 * Checks how the Edit menu's standard Undo and Redo give way to the application's own items, and
 * which item ids are then reported as events. The replacement takes one menu model and answers
 * another, so the tests compare the result with its input or with a list of expected ids. The ids
 * vl-undo and vl-redo tie both halves together: the replacement puts them in, and the event lookup
 * lets them through.
 */
#include <gtest/gtest.h>

#include "lib/menu_model.h"

namespace quillet {
namespace {

using K = MenuItem::Kind;
using A = StandardAction;

// Looks at the top level only and answers the first match. The pointer leads into the model passed
// in, so that model must outlive it.
const MenuItem* find_submenu(const MenuModel& m, const std::string& title) {
  for (const auto& top : m)
    if (top.kind == K::Submenu && top.title == title) return &top;
  return nullptr;
}

TEST(EditMenu, StandardMenuGetsTheAppUndoAndRedoInPlace) {
  const MenuModel before = standard_menu("Vellora Quillet", "1.0.9");
  const MenuModel after = replace_edit_undo_redo(before);
  const MenuItem* edit = find_submenu(after, "Edit");
  ASSERT_TRUE(edit);
  // Undo, Redo, a separator and four editing items make seven. The assertion also guards the fixed
  // indexes used below.
  ASSERT_EQ(edit->children.size(), 7u);
  EXPECT_EQ(edit->children[0].kind, K::Custom);
  EXPECT_EQ(edit->children[0].id, "vl-undo");
  EXPECT_EQ(edit->children[0].title, "Undo");
  EXPECT_EQ(edit->children[0].accelerator, "CmdOrCtrl+Z");
  EXPECT_EQ(edit->children[1].id, "vl-redo");
  EXPECT_EQ(edit->children[1].accelerator, "CmdOrCtrl+Shift+Z");
  EXPECT_EQ(edit->children[2].kind, K::Separator);
  const char* rest[] = {"Cut", "Copy", "Paste", "Select All"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(edit->children[3 + i].kind, K::Standard);
    EXPECT_EQ(edit->children[3 + i].title, rest[i]);
  }
  // Every other menu is untouched.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i].title == "Edit") continue;
    EXPECT_EQ(after[i].children.size(), before[i].children.size());
    for (std::size_t j = 0; j < after[i].children.size(); ++j)
      EXPECT_EQ(after[i].children[j].kind, before[i].children[j].kind);
  }
}

struct Case {
  const char* name;
  MenuModel menu;
  std::vector<std::string> expected_ids;  // ids per item of the first submenu ("" for none)
};

// Each row holds a whole menu, of which only the first top-level item is examined.
class EditMenuCases : public ::testing::TestWithParam<Case> {};

TEST_P(EditMenuCases, ReplacesOnlyStandardUndoRedoInExactlyEdit) {
  const auto& c = GetParam();
  const MenuModel out = replace_edit_undo_redo(c.menu);
  ASSERT_FALSE(out.empty());
  // An item left alone keeps its own id, which is empty for standard items and separators, so the
  // id list shows both which items were replaced and that their order held.
  std::vector<std::string> ids;
  for (const auto& item : out[0].children) ids.push_back(item.id);
  EXPECT_EQ(ids, c.expected_ids) << c.name;
}

MenuItem undo() { return MenuItem::standard("Undo", A::Undo); }
MenuItem redo() { return MenuItem::standard("Redo", A::Redo); }

// The title must equal "Edit" exactly, so other case, a translation or a trailing blank leaves the
// items alone. Within the menu the kind of item decides, not its title: the custom item titled
// Undo keeps the id "mine" while the Redo beside it becomes vl-redo.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditMenuCases,
    ::testing::Values(
        Case{"lower-case title", {MenuItem::submenu("edit", {undo(), redo()})}, {"", ""}},
        Case{"translated title", {MenuItem::submenu("Bearbeiten", {undo(), redo()})}, {"", ""}},
        Case{"only redo", {MenuItem::submenu("Edit", {MenuItem::standard("Cut", A::Cut), redo()})}, {"", "vl-redo"}},
        Case{"only undo", {MenuItem::submenu("Edit", {undo(), MenuItem::separator()})}, {"vl-undo", ""}},
        Case{"custom item titled Undo stays",
             {MenuItem::submenu("Edit", {MenuItem::custom("mine", "Undo", ""), redo()})},
             {"mine", "vl-redo"}},
        Case{"two of each", {MenuItem::submenu("Edit", {undo(), undo(), redo()})}, {"vl-undo", "vl-undo", "vl-redo"}},
        Case{"title with blank", {MenuItem::submenu("Edit ", {undo()})}, {""}}));

TEST(EditMenu, EverySubmenuTitledEditIsLookedIntoButNotNestedOnes) {
  MenuModel m{MenuItem::submenu("Edit", {undo()}), MenuItem::submenu("Edit", {redo()}),
              MenuItem::submenu("Tools", {MenuItem::submenu("Edit", {undo()})})};
  const MenuModel out = replace_edit_undo_redo(m);
  EXPECT_EQ(out[0].children[0].id, "vl-undo");
  EXPECT_EQ(out[1].children[0].id, "vl-redo");
  // The Undo inside Tools > Edit is still a standard item, since only top-level submenus are
  // searched.
  EXPECT_EQ(out[2].children[0].children[0].kind, K::Standard);
}

TEST(MenuEvents, OnlyTheAppItemsSendEvents) {
  EXPECT_EQ(menu_event_for("vl-undo"), "vl-undo");
  EXPECT_EQ(menu_event_for("vl-redo"), "vl-redo");
  // Near misses in case or with a trailing blank yield the empty string, as does the empty id that
  // standard items carry.
  for (const char* other : {"", "VL-UNDO", "vl-undo ", "cut", "copy", "paste", "select-all", "quit"})
    EXPECT_EQ(menu_event_for(other), "") << other;
}

}  // namespace
}  // namespace quillet
