#include "ui/menus/MenuBuilder.h"

#include "engine/job/Job.h"
#include "framework/errors/Assert.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarMenus.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/TrayMenu.h"
#include "ui/options/OptionMenuItems.h"

QV_REGISTER_CLASS(CCreateMenuItemByObject)

namespace {

constexpr CID C_CSlnDoItemSync("C_CSlnDoItemSync");
constexpr CID C_CSlnDoAssocSync("C_CSlnDoAssocSync");

// A job's own menu, in its least form: the find window and the job's options.
bool CreateJobContextMenu(CFunc* object, CMenuItemPopup& root) {
  qv::IJob* job = qv::LiveJob(object);
  CAssociationSettings* settings = job ? job->Settings() : nullptr;
  if (!settings || !AppendMenuItemOfClass<CMenuItemCreateFindSyncItems>(root)) return false;
  return AppendMenuItemOfClass<CMenuItemSpecificOptions>(
      root, CWPtr(settings->Options()), NewStringObject(GetLocText(CID("menu_Properties"))));
}

}  // namespace

bool CCreateMenuItemByObject::CreateMenuByKey(const CWPtr& window, const CID& menuKey,
                                              CFunc* object, CFunc*, CMenuItemPopup& root) {
  using namespace qv::menus;
  if (menuKey == MENU_PROFILE_WINDOW) return CreateMainMenu(object, root);
  if (menuKey == MENU_SYSTEM_TRAY) return CreateSystemTrayMenu(root);
  if (menuKey == MENU_FILE_POPUP) return CreateFileSubMenuMenu(root);
  if (menuKey == MENU_EDIT_POPUP) return CreateEditSubMenuMenu(window, object, root);
  if (menuKey == MENU_VIEW_POPUP) return CreateViewSubMenuMenu(window, root);
  if (menuKey == MENU_ASSOCIATION_POPUP) return CreateAssociationSubMenuMenu(window, object, root);
  if (menuKey == MENU_LANGUAGE_POPUP) return CreateLanguageSubMenuMenu(window, root);
  if (menuKey == MENU_HELP_POPUP) return CreateHelpSubMenuMenu(root);
  // The menus not listed here come with their own items; until then their
  // keys build nothing.
  for (const CID& other :
       {MENU_IMPORTANT_MESSAGE, MENU_FILTER_POPUP, MENU_FILTERS_POPUP, MENU_ADD_JOB_TO_GROUP_POPUP,
        MENU_GROUPS_POPUP, MENU_ADD_ERROR_GROUP_POPUP})
    if (menuKey == other) return false;
  // Any other key: the menu of the object's class.
  if (!QV_CHECK(object != nullptr)) return false;
  const CID objectClass = object->GetClassKey();
  if (objectClass == C_CSlnDoItemSync) return false;
  if (objectClass == C_CSlnDoAssocSync) return CreateJobContextMenu(object, root);
  return false;
}
