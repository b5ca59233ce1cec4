// The menu bar itself and its File and Edit drop-downs.
#include <utility>

#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessages.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/localisation/LocText.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/WndHandle.h"
#include "ui/menus/ApplicationItems.h"
#include "ui/menus/GroupActionsSubMenu.h"
#include "ui/menus/HtmlViewItem.h"
#include "ui/menus/ItemContextMenu.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarMenus.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/SettingsTransferItems.h"
#include "ui/menus/ToolbarItems.h"
#include "ui/menus/ViewItems.h"
#include "ui/options/OptionMenuItems.h"
#include "ui/profile/ProfileHandle.h"

namespace qv::menus {
namespace {

// The drop-downs by position: the frame asks for a drop-down's entries by it.
constexpr std::pair<CID, const char*> kMenuBarEntries[] = {
    {MENU_FILE_POPUP, "menu_File"},         {MENU_EDIT_POPUP, "menu_Edit"},
    {MENU_VIEW_POPUP, "menu_View"},         {MENU_ASSOCIATION_POPUP, "menu_Association"},
    {MENU_LANGUAGE_POPUP, "menu_Language"}, {MENU_HELP_POPUP, "menu_Help"},
};

// The page's own editing commands.
constexpr std::pair<int32_t, const char*> kEditingCommands[] = {
    {CMenuItemHtmlView::kCut, "menu_Cut"},
    {CMenuItemHtmlView::kCopy, "menu_Copy"},
    {CMenuItemHtmlView::kPaste, "menu_Paste"},
};

// The three entries in a sub-menu of that caption; the sub-menu joins the
// drop-down only once they are all there.
template <typename Settings, typename Profile, typename Job>
bool AppendTransferSubMenu(CMenuItemPopup& root, const char* caption) {
  // The sub-menu is filled while only this pointer holds it, so a failing entry leaves the root
  // without a half-built sub-menu.
  const CTTPtr<CMenuItemPopup> sub = NewItem<CMenuItemPopup>();
  if (!sub.Peek()) {
    QV_GENERAL_ERROR("CCreateMenuItemByObject::CreateFileSubMenuMenu");
    return false;
  }
  sub->SetCaptionKey(CID(caption));
  // The || chain keeps the order application, profile, job and stops at the first entry that
  // fails.
  if (!AppendMenuItemOfClass<Settings>(*sub.Peek()) ||
      !AppendMenuItemOfClass<Profile>(*sub.Peek()) || !AppendMenuItemOfClass<Job>(*sub.Peek()))
    return false;
  root.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(sub.Peek()));
  return !HasPendingError();
}

}  // namespace

// Each entry carries a drop-down's key as its user command and the window as its target. The same
// keys come back to CreateMenuByKey as menu keys, so a new drop-down needs both a row in
// kMenuBarEntries and a branch there.
bool CreateMainMenu(CFunc* object, CMenuItemPopup& root) {
  const CWPtr target(object);
  // The table's order is the order on the bar. A failure midway leaves the earlier entries in the
  // root, which the caller must then not show.
  for (const auto& [key, caption] : kMenuBarEntries)
    if (!AppendUserCommandMenuItem(root, target, key, LocalisedCaption(caption))) return false;
  return true;
}

// Builds the whole drop-down in one && chain, evaluated from left to right, so the order of the
// calls is the order of the entries and the first false skips the rest. A separator answers 1 and
// therefore cannot break the chain.
bool CreateFileSubMenuMenu(CMenuItemPopup& root) {
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) {
    QV_GENERAL_ERROR("CCreateMenuItemByObject::CreateFileSubMenuMenu");
    return false;
  }
  // Both group sub-menus are built from the raw runner pointer, so this holds the runner until the
  // chain below has been evaluated.
  const CSPtr heldRunner(runner);
  return AppendMenuItemOfClass<CMenuItemAnalyzeAll>(root) &&
         AppendMenuItemOfClass<CMenuItemSynchronizeAll>(root) &&
         AppendMenuItemOfClass<CMenuItemStopAll>(root) &&
         AppendMenuItemOfClass<CMenuItemPauseThreads>(root) && AppendMenuSeparator(root) &&
         CreateSubMenuGroupActions<CMenuItemAnalyzeSpecifiedGroup>(root, runner,
                                                                   kAnalyzeGroupCaption) &&
         CreateSubMenuGroupActions<CMenuItemSynchronizeSpecifiedGroup>(
             root, runner, kSynchronizeGroupCaption) &&
         AppendMenuSeparator(root) &&
         AppendTransferSubMenu<CMenuItemExportAppSettings, CMenuItemExportProfileSettings,
                               CMenuItemExportAssocSettings>(root, "menu_Export") &&
         AppendTransferSubMenu<CMenuItemImportAppSettings, CMenuItemImportProfileSettings,
                               CMenuItemImportAssocSettings>(root, "menu_Import") &&
         AppendMenuSeparator(root) && AppendMenuItemOfClass<CMenuItemCloseToSystemTray>(root) &&
         AppendMenuItemOfClass<CMenuItemExitApplication>(root);
}

// The two objects have different parts: the window leads to the frame whose page runs the editing
// commands, while the other object is asked for the selected job. A missing window, frame or page
// view is reported as a General Error, but a missing job only answers false.
bool CreateEditSubMenuMenu(const CWPtr& window, CFunc* object, CMenuItemPopup& root) {
  constexpr const char* kPlace = "CCreateMenuItemByObject::CreateEditSubMenuMenu";
  CFunc* handle = window.Get();
  if (!handle) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  // A window object of another class gives a null owner here, so the one test of the frame covers
  // both that case and a handle without a frame.
  auto* owner = dynamic_cast<CWndHandle*>(handle);
  CDAHtmlFrameWnd* frame = owner ? owner->Frame() : nullptr;
  if (!frame) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  // The editing items are bound to this view through SetView, so it must exist before the first
  // one is made.
  if (!frame->m_pHtmlView) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  for (const auto& [command, caption] : kEditingCommands)
    if (!AppendHtmlViewMenuItem(root, frame->m_pHtmlView, command, LocalisedCaption(caption)))
      return false;
  // Without a selected job the frame keeps the entries it showed before.
  const DaValue job = InvokeGet(object, M_GetSelectedAssoc);
  if (!job.GetPtr()) return false;
  // The selection entries of the job's message view, when it has one.
  auto* controller = LiveCast<CSlnDoAssocSync>(job.GetPtr());
  // A selected object that is not a CSlnDoAssocSync, or has no messages, just skips the selection
  // entries; the find entry below is still added.
  if (controller && controller->m_UserMessagesPtr.Peek()) {
    if (auto* view = LiveCast<CUserMessagesOrderMap>(
            FindUserMessagesOrderMap(controller->m_UserMessagesPtr.Peek()).GetPtr()))
      CreateSelectionItemsMenu(controller, view, root);
  }
  // The job goes to the item's Initialize. If the item refuses it, the item is dropped and the
  // whole build answers false, although the entries above are already in the root.
  return AppendMenuSeparator(root) &&
         AppendMenuItemOfClass<CMenuItemCreateFindSyncItems>(root, job);
}

}  // namespace qv::menus
