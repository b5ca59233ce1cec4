/*
 * Walks a built menu through GetSubItems: one function goes depth first and writes a line per
 * entry, the other goes down one caption per level to a single entry.
 */
#include "tests/support/MenuOutline.h"

#include "ui/menus/MenuItemBases.h"

namespace qv::test {

namespace {

void OutlineInto(const MenuItemList& items, const std::string& indent,
                 std::vector<std::string>& lines) {
  for (const auto& held : items) {
    CMenuItemDescrBase& entry = *held.Peek();
    if (entry.IsSeparator()) {
      lines.push_back(indent + "----");
      continue;
    }
    const MenuItemList* below = entry.GetSubItems();
    // A checked, disabled "&Open" one level down gives "  &Open [x] (grey)".
    lines.push_back(indent + entry.Caption() + (below ? " >" : "") +
                    (entry.m_nCheckedMenuItem ? " [x]" : "") + (entry.IsEnabled() ? "" : " (grey)"));
    if (below) OutlineInto(*below, indent + "  ", lines);
  }
}

}  // namespace

std::vector<std::string> MenuOutline(CMenuItemPopup& menu) {
  std::vector<std::string> lines;
  OutlineInto(menu.m_Items, "", lines);
  return lines;
}

CMenuItemDescrBase* MenuEntryAt(CMenuItemPopup& menu, const std::vector<std::string>& path) {
  // An empty path therefore answers the menu itself.
  CMenuItemDescrBase* at = &menu;
  for (const std::string& caption : path) {
    const MenuItemList* items = at->GetSubItems();
    CMenuItemDescrBase* next = nullptr;
    // The first of equal captions wins. An entry without a sub-menu gives null items, so a path
    // that goes on below it ends in null.
    for (size_t i = 0; items && !next && i < items->size(); ++i)
      if ((*items)[i]->Caption() == caption) next = (*items)[i].Peek();
    if (!next) return nullptr;
    at = next;
  }
  return at;
}

}  // namespace qv::test
