// A built menu as text, one line per entry and two spaces of indent per
// sub-menu level: "----" for a separator, else the caption (access-key "&"
// kept), then " >" for a sub-menu, " [x]" when checked and " (grey)" when
// disabled. Tables of menus compare these lines.
#pragma once

#include <string>
#include <vector>

class CMenuItemDescrBase;
class CMenuItemPopup;

namespace qv::test {

std::vector<std::string> MenuOutline(CMenuItemPopup& menu);

// The entry at the path of captions, each one level down; null when a
// caption is missing.
CMenuItemDescrBase* MenuEntryAt(CMenuItemPopup& menu, const std::vector<std::string>& path);

}  // namespace qv::test
