// The menu bar's View drop-down with its toolbar and skins sub-menus, and the
// Help drop-down: the two that leave out what the administrator hides.
#include <string>

#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/SkinAccess.h"
#include "ui/menus/HelpItems.h"
#include "ui/menus/JobCommandItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarItems.h"
#include "ui/menus/MenuBarMenus.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/ViewItems.h"
#include "ui/menus/WindowItems.h"
#include "ui/wizards/WizardTexts.h"

namespace qv::menus {
namespace {

// The administrator's hidden entries; null, with a General Error, without settings.
const int64_t* HiddenMenuItems(const char* place) {
  const auto* admin = LiveCast<CAdminSettings>(LookupGlobalObject(CAdminSettings::ClassKey()).GetPtr());
  if (!admin) {
    QV_GENERAL_ERROR(place);
    return nullptr;
  }
  return &admin->m_nHiddenMenuItems;
}

// The enum values are bit positions, not masks. With hidden = 48, that is 16 + 32, positions 4 and
// 5 are set: 48 >> 4 is 3, whose lowest bit is 1, so the toolbar is hidden, and 48 >> 5 is 1, so
// the skins are too. The banner stays, as 48 >> 1 is 24, an even number.
bool IsHidden(int64_t hidden, HiddenMenuItem bit) { return (hidden >> bit) & 1; }

bool AppendToolbarSubMenu(CMenuItemPopup& root) {
  using Toolbar = CMenuItemShowToolbar;
  const CTTPtr<CMenuItemPopup> toolbar = NewItem<CMenuItemPopup>();
  toolbar->SetCaptionKey(CID("menu_Show Toolbar"));
  CMenuItemPopup& entries = *toolbar.Peek();
  // Each choice passes its mode and caption to Initialize, which also sets its check mark, so the
  // marks show the option as it is during this build.
  if (!AppendMenuItemOfClass<Toolbar>(entries, Toolbar::kHidden, CID("option_not_visible_toolbar")) ||
      !AppendMenuItemOfClass<Toolbar>(entries, Toolbar::kSmallIcons,
                                      CID("option_toolbar_small_icon")) ||
      !AppendMenuItemOfClass<Toolbar>(entries, Toolbar::kLargeIcons,
                                      CID("option_toolbar_large_icon")) ||
      !AppendMenuSeparator(entries) || !AppendMenuItemOfClass<CMenuItemCustomizeToolbar>(entries))
    return false;
  // The sub-menu joins the root only when complete; after an earlier failure the root has not been
  // changed by this function.
  root.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(toolbar.Peek()));
  return !HasPendingError();
}

}  // namespace

bool CreateViewSubMenuMenu(const CWPtr& window, CMenuItemPopup& root) {
  const int64_t* hiddenBits = HiddenMenuItems("CCreateMenuItemByObject::CreateViewSubMenuMenu");
  if (!hiddenBits) return false;
  // The bits are copied once, so every test in this build uses the same value.
  const int64_t hidden = *hiddenBits;
  if (!AppendMenuItemOfClass<CMenuItemOptions>(root) || !AppendMenuSeparator(root)) return false;
  // Records whether any entry has followed the first separator. With hidden = 14, that is 2 + 4 +
  // 8, the banner, event window and log file entries are all left out; a separator added
  // regardless would then stand directly after the first one.
  bool switches = false;
  if (!IsHidden(hidden, kHiddenBanner)) {
    if (!AppendMenuItemOfClass<CMenuItemVisibleBanner>(root)) return false;
    switches = true;
  }
  if (!IsHidden(hidden, kHiddenEventWindow)) {
    if (!AppendMenuItemOfClass<CMenuItemVisibleEventLog>(root)) return false;
    switches = true;
  }
  if (!IsHidden(hidden, kHiddenEventLogFile)) {
    if (!AppendMenuItemOfClass<CMenuItemShowEventLog>(root)) return false;
    switches = true;
  }
  if (switches && !AppendMenuSeparator(root)) return false;
  // A hidden sub-menu skips its separator as well, so no two separators meet. A sub-menu that is
  // shown but fails ends the whole build.
  if (!IsHidden(hidden, kHiddenToolbar) && (!AppendToolbarSubMenu(root) || !AppendMenuSeparator(root)))
    return false;
  if (!IsHidden(hidden, kHiddenSkins) &&
      (!CreateSkinsMenu(window, root) || !AppendMenuSeparator(root)))
    return false;
  return AppendMenuItemOfClass<CMenuItemRefresh>(root);
}

// Gives each installed skin an entry that sends MENU_SKIN with the skin's name to the window. The
// names and the current setting are both read before the sub-menu is created, so a failure in
// either adds nothing to the parent. An empty list of skins still yields a sub-menu, without
// entries.
bool CreateSkinsMenu(const CWPtr& window, CMenuItemPopup& parent) {
  constexpr const char* kPlace = "CCreateMenuItemByObject::CreateSkinsMenu";
  std::vector<std::string> skins;
  if (!InstalledSkinNames(skins)) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  const CTTPtr<CAppSettings> settings = GetAppSettings(true);
  // An error already pending is not covered by a second one; settings that are missing without an
  // error are reported below.
  if (HasPendingError()) return false;
  // Missing settings and a missing option both become null, so one test handles them together with
  // a value that has no text.
  COptionNode* skinOption = settings.Peek() ? settings->Skin.Peek() : nullptr;
  std::string current;
  if (!skinOption || !GetStringObjectText(DaValue(skinOption->GetValue()), current)) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  const CTTPtr<CMenuItemPopup> skinsMenu = NewItem<CMenuItemPopup>();
  skinsMenu->SetCaptionKey(CID("menu_Skin"));
  for (const std::string& skin : skins) {
    const CSPtr name = NewStringObject(skin);
    CUserCommandMenuItemOneArgStaticEnable& entry =
        AppendNewItem<CUserCommandMenuItemOneArgStaticEnable>(*skinsMenu.Peek());
    entry.m_FuncWPtr = window;
    entry.m_UserCommandID = MENU_SKIN;
    // The same string object is argument and caption: the user sees exactly the name that is sent.
    entry.m_ArgValue = DaValue(name);
    entry.m_WinDisplayNamePtr = name;
    // This overrides the disabled state that post-construction gives the item.
    entry.m_nEnabledMenuItem = 1;
    // Leaving here drops the unfinished sub-menu, as the parent does not hold it yet.
    if (HasPendingError()) return false;
    // The setting may name the skin in other letter case.
    entry.m_nCheckedMenuItem = wizard_text::SameIgnoringCase(skin, current) ? 1 : 0;
  }
  parent.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(skinsMenu.Peek()));
  return true;
}

bool CreateHelpSubMenuMenu(CMenuItemPopup& root) {
  const int64_t* hiddenBits = HiddenMenuItems("CCreateMenuItemByObject::CreateHelpSubMenuMenu");
  if (!hiddenBits) return false;
  const int64_t hidden = *hiddenBits;
  // For the two optional entries the || makes a hidden one count as success, so the chain goes on.
  // With hidden = 128 only position 7 is set: the version check is left out and the home page
  // still appears. The second separator can never meet the first, because the support entry always
  // stands between them.
  return AppendMenuItemOfClass<CMenuItemHelpTopics>(root) &&
         AppendMenuItemOfClass<CMenuItemOnlineFAQ>(root) && AppendMenuSeparator(root) &&
         (IsHidden(hidden, kHiddenVersionCheck) ||
          AppendMenuItemOfClass<CMenuItemNewVersionCheck>(root)) &&
         (IsHidden(hidden, kHiddenHomePage) || AppendMenuItemOfClass<CMenuItemGoToHomePage>(root)) &&
         AppendMenuItemOfClass<CMenuItemContactSupport>(root) && AppendMenuSeparator(root) &&
         AppendMenuItemOfClass<CMenuItemAbout>(root);
}

}  // namespace qv::menus
