/*
 * Builds the tray icon's menu by appending items to a popup in the order they appear.
 * CreateSystemTrayMenu calls the two submenu builders in the middle of its chain, and a false from
 * either ends the build. Both need a profile runner, so without one the menu is not completed.
 */
#include "ui/menus/TrayMenu.h"

#include "engine/documents/ProfileDocuments.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/errors/GeneralError.h"
#include "ui/menus/ApplicationItems.h"
#include "ui/menus/GroupActionsSubMenu.h"
#include "ui/menus/HelpItems.h"
#include "ui/menus/JobCommandItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/ToolbarItems.h"
#include "ui/menus/ViewItems.h"
#include "ui/menus/WindowItems.h"

namespace qv::menus {

bool CreateSystemTrayMenu(CMenuItemPopup& root) {
  if (!AppendMenuItemOfClass<CMenuItemShowProfile>(root)) return false;
  // Marks the last item as default, so it has to follow the append of the show entry directly.
  GetLastMenuItem(root)->m_nDefaultMenuItem = 1;
  // The chain stops at the first failure, and what was appended up to then stays in root.
  return AppendMenuSeparator(root) && AppendMenuItemOfClass<CMenuItemAnalyzeAll>(root) &&
         AppendMenuItemOfClass<CMenuItemSynchronizeAll>(root) &&
         AppendMenuItemOfClass<CMenuItemStopAll>(root) &&
         AppendMenuItemOfClass<CMenuItemPauseThreads>(root) && AppendMenuSeparator(root) &&
         CreateSystemTraySynchronizeAssocMenu(root) && CreateSystemTraySynchronizeGroupMenu(root) &&
         AppendMenuSeparator(root) && AppendMenuItemOfClass<CMenuItemOptions>(root) &&
         AppendMenuItemOfClass<CMenuItemHelpTopics>(root) && AppendMenuSeparator(root) &&
         AppendMenuItemOfClass<CMenuItemExitApplication>(root);
}

bool CreateSystemTraySynchronizeAssocMenu(CMenuItemPopup& root) {
  constexpr const char* kPlace = "CCreateMenuItemByObject::CreateSystemTraySynchronizeAssocMenu";
  // The submenu joins root before the profile is looked up, so a failure below leaves it there,
  // perhaps half filled. A profile without jobs gives an empty submenu and still succeeds.
  CMenuItemPopup& jobs = AppendNewItem<CMenuItemPopup>(root);
  jobs.SetCaptionKey(CID("button_synchronize_job"));
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  CSyncProfileDoc* profile = runner->GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  // GetNext moves the position on, which is why the loop has no step of its own.
  for (Position position = profile->GetHeadPosition(); position;) {
    CFunc* job = profile->GetNext(position).GetPtr();
    if (!job) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
    // The job is passed weakly, so the item does not keep it alive.
    if (!AppendMenuItemOfClass<CMenuItemSyncSpecifiedAssoc>(jobs, DaValue::Weak(job))) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
  }
  return true;
}

bool CreateSystemTraySynchronizeGroupMenu(CMenuItemPopup& root) {
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) {
    QV_GENERAL_ERROR("CCreateMenuItemByObject::CreateSystemTraySynchronizeGroupMenu");
    return false;
  }
  return CreateSubMenuGroupActions<CMenuItemSynchronizeSpecifiedGroup>(root, runner,
                                                                       kSynchronizeGroupCaption);
}

}  // namespace qv::menus
