// The menu of the application's tray icon: the profile window (its default
// entry), the commands for every job, a synchronise entry per job and per
// job group, the options, the help and the exit. No entry needs a window:
// each finds the profile, job or group it acts on.
#pragma once

#include "ui/menus/MenuItemBases.h"

namespace qv::menus {

bool CreateSystemTrayMenu(CMenuItemPopup& root);
// The jobs sub-menu, appended before it is filled; empty without jobs.
bool CreateSystemTraySynchronizeAssocMenu(CMenuItemPopup& root);
bool CreateSystemTraySynchronizeGroupMenu(CMenuItemPopup& root);

}  // namespace qv::menus
