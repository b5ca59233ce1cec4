// The sub-menu with one entry per job group of the profile: choosing an entry
// analyses or synchronises every job of that group. The File menu and the
// tray menu add it.
#pragma once

#include <concepts>

#include "engine/job/SlnDoProfileSync.h"
#include "framework/core/CID.h"
#include "ui/menus/JobCommandItems.h"
#include "ui/menus/MenuAppend.h"

// The group form of the append family: an entry of the class for the group
// whose name the weak pointer reaches. The entry keeps its own copy of the
// name, so a group renamed while the menu is open leaves it as it was. A
// name that is gone or empty is refused: nothing is appended, false.
template <std::derived_from<CMenuItemCommandGroup> GroupItem>
bool AppendMenuItemOfClass(CMenuItemPopup& popup, const CWPtr& groupName);

// Appends the sub-menu to `parent` before filling it (a failure leaves it
// there, partly filled), captions it with the text of `caption`, adds one
// entry of the class per group in the profile's order and greys it out when
// it holds none. False, with a General Error, for no runner, no profile, no
// group list, a list entry that is no group or a group the entry refused;
// the entries made before stay.
template <std::derived_from<CMenuItemCommandGroup> GroupItem>
bool CreateSubMenuGroupActions(CMenuItemPopup& parent, CSlnDoProfileSync* runner,
                               const CID& caption);

// The analyse form always carries this caption.
inline constexpr CID kAnalyzeGroupCaption("menu_analyze_group");
inline constexpr CID kSynchronizeGroupCaption("menu_synchronize_group");
