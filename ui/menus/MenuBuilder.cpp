/*
 * Chooses the builder function for a requested menu and passes on its answer. The menu key is
 * tested first; only when no known key matches does the class of the object decide, which is how a
 * clicked item or job gets its context menu. The Job drop-down uses both ways: its builder creates
 * a second CCreateMenuItemByObject and calls it with the null key and the selected job. No state
 * is kept between calls here; everything built goes into the root popup.
 */
#include "ui/menus/MenuBuilder.h"

#include "engine/controller/SlnDoItemSync.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/Assert.h"
#include "messages/UserMessage.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/options/OptionNode.h"
#include "ui/menus/ItemContextMenu.h"
#include "ui/menus/JobContextMenu.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarMenus.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/OptionsContextMenus.h"
#include "ui/menus/TrayMenu.h"

QV_REGISTER_CLASS(CCreateMenuItemByObject)

namespace {

constexpr CID C_CSlnDoItemSync("C_CSlnDoItemSync");
constexpr CID C_CSlnDoAssocSync("C_CSlnDoAssocSync");

}  // namespace

bool CCreateMenuItemByObject::CreateMenuByKey(const CWPtr& window, const CID& menuKey,
                                              CFunc* object, CFunc* second, CMenuItemPopup& root) {
  using namespace qv::menus;
  // Here the object is the window that will receive the drop-down keys, and the separate window
  // argument is not used.
  if (menuKey == MENU_PROFILE_WINDOW) return CreateMainMenu(object, root);
  if (menuKey == MENU_SYSTEM_TRAY) return CreateSystemTrayMenu(root);
  if (menuKey == MENU_FILE_POPUP) return CreateFileSubMenuMenu(root);
  if (menuKey == MENU_EDIT_POPUP) return CreateEditSubMenuMenu(window, object, root);
  if (menuKey == MENU_VIEW_POPUP) return CreateViewSubMenuMenu(window, root);
  if (menuKey == MENU_ASSOCIATION_POPUP) return CreateAssociationSubMenuMenu(window, object, root);
  if (menuKey == MENU_LANGUAGE_POPUP) return CreateLanguageSubMenuMenu(window, root);
  if (menuKey == MENU_HELP_POPUP) return CreateHelpSubMenuMenu(root);
  if (menuKey == MENU_IMPORTANT_MESSAGE)
    return CreateImportantMessageContextMenu(LiveCast<CUserMessage>(object), root);
  // One cast serves the option menus below. It stands after the menu bar keys, whose objects are
  // not option nodes.
  auto* node = LiveCast<COptionNode>(object);
  if (menuKey == MENU_FILTER_POPUP) return CreateFilterContextMenu(node, root);
  if (menuKey == MENU_FILTERS_POPUP) return CreateFiltersContextMenu(node, root);
  if (menuKey == MENU_ADD_JOB_TO_GROUP_POPUP)
    return CreateAddJobToGroupContextMenu(window, node, LiveCast<CUnivMap>(second), root);
  if (menuKey == MENU_GROUPS_POPUP) return CreateMoreGroupActionsContextMenu(window, node, root);
  if (menuKey == MENU_ADD_ERROR_GROUP_POPUP) return CreateAddGroupOfErrorContextMenu(node, root);
  // Any other key: the menu of the object's class.
  if (!QV_CHECK(object != nullptr)) return false;
  // From here the object is needed for its class key, hence the check above; the menus chosen by
  // key alone are already served.
  const CID objectClass = object->GetClassKey();
  // The keys are compared for equality, so only an object that answers exactly this class key gets
  // the menu.
  if (objectClass == C_CSlnDoItemSync)
    return CreateItemContextMenu(LiveCast<CSlnDoItemSync>(object),
                                 LiveCast<CUserMessagesOrderMap>(second), root);
  if (objectClass == C_CSlnDoAssocSync)
    return CreateJobContextMenu(LiveCast<CSlnDoAssocSync>(object), root);
  // Neither the key nor the class is known: nothing was added and no error is raised here.
  return false;
}
