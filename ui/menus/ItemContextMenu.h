// The context menu of an item in a job's message view, the menu of a
// message's handling rule, and the selection entries and the sort sub-menu
// that the item menu shares with the menu bar's Edit popup.
#pragma once

#include "ui/menus/MenuItemBases.h"

class CSlnDoAssocSync;
class CSlnDoItemSync;
class CUserMessage;
class CUserMessagesOrderMap;

namespace qv::menus {

// Include and exclude entries, selection, sorting, find and help. False,
// with no error, for an item without a job.
bool CreateItemContextMenu(CSlnDoItemSync* item, CUserMessagesOrderMap* view,
                           CMenuItemPopup& root);
// Select, deselect and invert over the view, then the sub-menu that gives the
// selected items one winner: greyed and empty unless the job's items can be
// selected and some are.
bool CreateSelectionItemsMenu(CSlnDoAssocSync* job, CUserMessagesOrderMap* view,
                              CMenuItemPopup& popup);
// The sort order of the view in five groups, the order in force checked,
// and the folder whose times and sizes count.
bool CreateSortingCriterionMenu(CSlnDoItemSync* item, CUserMessagesOrderMap* view,
                                CMenuItemPopup& popup);
// The choices of the job's rule for the message's error group, or else for
// its warning kind. False, with no error, for a message without either.
bool CreateImportantMessageContextMenu(CUserMessage* message, CMenuItemPopup& root);

}  // namespace qv::menus
