// The profile window's menu bar and its six drop-downs, File, Edit, View (with
// its toolbar and skins sub-menus), Job, Language and Help. The frame asks
// for the bar once and for a drop-down's entries each time it opens, so each
// shows the state of that moment. Each builder answers true when the menu was
// built; false shows nothing, whatever the popup holds by then.
#pragma once

#include "framework/core/FuncPtr.h"
#include "ui/menus/MenuItemBases.h"

namespace qv::menus {

// The administrator's hidden_menu_items bits the View and Help drop-downs test.
enum HiddenMenuItem : int {
  kHiddenBanner = 1,
  kHiddenEventWindow = 2,
  kHiddenEventLogFile = 3,
  kHiddenToolbar = 4,
  kHiddenSkins = 5,
  kHiddenVersionCheck = 7,
  kHiddenHomePage = 8,
};

// Six entries that send the drop-downs' menu keys to the window `object`.
bool CreateMainMenu(CFunc* object, CMenuItemPopup& root);
bool CreateFileSubMenuMenu(CMenuItemPopup& root);
// With no selected job it ends after the editing entries, false.
bool CreateEditSubMenuMenu(const CWPtr& window, CFunc* object, CMenuItemPopup& root);
bool CreateViewSubMenuMenu(const CWPtr& window, CMenuItemPopup& root);
// Appends the skins sub-menu to `parent` once it is filled.
bool CreateSkinsMenu(const CWPtr& window, CMenuItemPopup& parent);
// The selected job's own menu, then an entry per job that selects it.
bool CreateAssociationSubMenuMenu(const CWPtr& window, CFunc* object, CMenuItemPopup& root);
bool CreateLanguageSubMenuMenu(const CWPtr& window, CMenuItemPopup& root);
bool CreateHelpSubMenuMenu(CMenuItemPopup& root);

}  // namespace qv::menus
