// The context menus of the options window: a filter, the filter list, a job
// group, the job list of a group and the error-handling page. Each acts on
// the option node it was opened for.
#pragma once

#include "framework/core/FuncPtr.h"
#include "ui/menus/MenuItemBases.h"

class COptionNode;
class CUnivMap;

namespace qv::menus {

bool CreateFilterContextMenu(COptionNode* node, CMenuItemPopup& root);
bool CreateFiltersContextMenu(COptionNode* node, CMenuItemPopup& root);
// Rename and remove the group whose node `node` is a child of.
bool CreateMoreGroupActionsContextMenu(const CWPtr& window, COptionNode* node,
                                       CMenuItemPopup& root);
// One entry per job of `jobs` (job ID to job) that the group does not hold
// yet; the one entry "all jobs" when it holds them all.
bool CreateAddJobToGroupContextMenu(const CWPtr& window, COptionNode* node, CUnivMap* jobs,
                                    CMenuItemPopup& root);
// One entry per error group from 1 to 16 that the page has no rule for.
bool CreateAddGroupOfErrorContextMenu(COptionNode* node, CMenuItemPopup& root);

}  // namespace qv::menus
