// The context menu of a job: its commands, its direction, its versions, its
// propagation switches, its folders, its name and properties, and making,
// removing and copying jobs. The menu bar's Job popup shows it for the
// selected job.
#pragma once

#include "ui/menus/MenuItemBases.h"

class CSlnDoAssocSync;

namespace qv::menus {

// False, with no error, without a job or for a job without settings.
bool CreateJobContextMenu(CSlnDoAssocSync* job, CMenuItemPopup& root);

}  // namespace qv::menus
