#include "ui/menus/MenuBuilder.h"

#include <utility>

#include "engine/controller/SlnDoItemSync.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/Assert.h"
#include "messages/UserMessage.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/options/OptionNode.h"
#include "ui/menus/ApplicationItems.h"
#include "ui/menus/ItemContextMenu.h"
#include "ui/menus/JobContextMenu.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarItems.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/OptionsContextMenus.h"
#include "ui/menus/WindowItems.h"

QV_REGISTER_CLASS(CCreateMenuItemByObject)

namespace {

constexpr CID C_CSlnDoItemSync("C_CSlnDoItemSync");
constexpr CID C_CSlnDoAssocSync("C_CSlnDoAssocSync");

// The drop-downs of the profile window's menu bar, by position.
constexpr std::pair<CID, const char*> kMenuBar[] = {
    {MENU_FILE_POPUP, "menu_File"},         {MENU_EDIT_POPUP, "menu_Edit"},
    {MENU_VIEW_POPUP, "menu_View"},         {MENU_ASSOCIATION_POPUP, "menu_Job"},
    {MENU_LANGUAGE_POPUP, "menu_Language"}, {MENU_HELP_POPUP, "menu_Help"},
};

bool CreateMainMenu(CMenuItemPopup& root) {
  for (const auto& [key, caption] : kMenuBar) {
    CMenuItemPopup& dropDown = qv::menus::AppendNewItem<CMenuItemPopup>(root);
    dropDown.m_UserCommandID = key;
    dropDown.SetCaptionKey(CID(caption));
    if (HasPendingError()) return false;
  }
  return true;
}

bool CreateSystemTrayMenu(CMenuItemPopup& root) {
  return AppendMenuItemOfClass<CMenuItemShowProfile>(root) &&
         AppendMenuItemOfClass<CMenuItemExitApplication>(root);
}

bool CreateViewSubMenuMenu(CMenuItemPopup& root) {
  using Toolbar = CMenuItemShowToolbar;
  return AppendMenuItemOfClass<Toolbar>(root, Toolbar::kHidden,
                                        CID("option_not_visible_toolbar")) &&
         AppendMenuItemOfClass<Toolbar>(root, Toolbar::kSmallIcons,
                                        CID("option_toolbar_small_icon")) &&
         AppendMenuItemOfClass<Toolbar>(root, Toolbar::kLargeIcons,
                                        CID("option_toolbar_large_icon")) &&
         AppendMenuItemOfClass<CMenuItemCustomizeToolbar>(root);
}

bool CreateHelpSubMenuMenu(CMenuItemPopup& root) {
  return AppendMenuItemOfClass<CMenuItemAbout>(root);
}

}  // namespace

bool CCreateMenuItemByObject::CreateMenuByKey(const CWPtr& window, const CID& menuKey,
                                              CFunc* object, CFunc* second, CMenuItemPopup& root) {
  using namespace qv::menus;
  // The menus not listed here come with their own items; until then their
  // keys build nothing.
  if (menuKey == MENU_PROFILE_WINDOW) return CreateMainMenu(root);
  if (menuKey == MENU_SYSTEM_TRAY) return CreateSystemTrayMenu(root);
  if (menuKey == MENU_VIEW_POPUP) return CreateViewSubMenuMenu(root);
  if (menuKey == MENU_HELP_POPUP) return CreateHelpSubMenuMenu(root);
  if (menuKey == MENU_IMPORTANT_MESSAGE)
    return CreateImportantMessageContextMenu(LiveCast<CUserMessage>(object), root);
  auto* node = LiveCast<COptionNode>(object);
  if (menuKey == MENU_FILTER_POPUP) return CreateFilterContextMenu(node, root);
  if (menuKey == MENU_FILTERS_POPUP) return CreateFiltersContextMenu(node, root);
  if (menuKey == MENU_ADD_JOB_TO_GROUP_POPUP)
    return CreateAddJobToGroupContextMenu(window, node, LiveCast<CUnivMap>(second), root);
  if (menuKey == MENU_GROUPS_POPUP) return CreateMoreGroupActionsContextMenu(window, node, root);
  if (menuKey == MENU_ADD_ERROR_GROUP_POPUP) return CreateAddGroupOfErrorContextMenu(node, root);
  for (const CID& other :
       {MENU_FILE_POPUP, MENU_EDIT_POPUP, MENU_ASSOCIATION_POPUP, MENU_LANGUAGE_POPUP})
    if (menuKey == other) return false;
  // Any other key: the menu of the object's class.
  if (!QV_CHECK(object != nullptr)) return false;
  const CID objectClass = object->GetClassKey();
  if (objectClass == C_CSlnDoItemSync)
    return CreateItemContextMenu(LiveCast<CSlnDoItemSync>(object),
                                 LiveCast<CUserMessagesOrderMap>(second), root);
  if (objectClass == C_CSlnDoAssocSync)
    return CreateJobContextMenu(LiveCast<CSlnDoAssocSync>(object), root);
  return false;
}
