// The profile window's menu bar: built once the page has loaded, drawn by the
// shim, its drop-downs built each time one opens.
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "ui/PageCaller.h"
#include "ui/WndHandle.h"
#include "ui/bridge/ScriptValues.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/WinMenu.h"
#include "ui/profile/ProfileFrame.h"

namespace {

// The keys of the drop-downs, by their place in the bar.
constexpr CID kDropDownKeys[CProfileFrame::kDropDowns] = {
    MENU_FILE_POPUP,        MENU_EDIT_POPUP,     MENU_VIEW_POPUP,
    MENU_ASSOCIATION_POPUP, MENU_LANGUAGE_POPUP, MENU_HELP_POPUP,
};

void GreyEntries(std::vector<qv::MenuEntry>& entries) {
  for (qv::MenuEntry& entry : entries) {
    entry.enabled = false;
    GreyEntries(entry.children);
  }
}

}  // namespace

void CProfileFrame::SetMenuBar() {
  CHtmlFrameHandle* handle = Handle();
  if (!handle) return;
  const CSPtr held(handle);
  const CTTPtr<CMenuItemPopup> root = BuildMenuByKey(handle, MENU_PROFILE_WINDOW, handle, nullptr);
  CTTPtr<CWinMenu> menu(CreateObjectByClassKey(CWinMenu::ClassKey()));
  if (!root.Peek() || !menu.Peek()) return;
  menu.Peek()->SetMenuIDRange(kFirstMenuBarID, kLastMenuBarID);
  const std::weak_ptr<const int> life = Life();
  if (menu.Peek()->SetMenu(root, this) && !life.expired()) m_MenuBar = CSPtr(menu.Peek());
}

void CProfileFrame::OnInitMenuPopup(int index) {
  // The popup menu shown before has no commands to run any more.
  SetGlobalObject(C_CWinMenu_Popup, DaValue());
  CHtmlFrameHandle* handle = Handle();
  qv::PageWindowHost* host = Host();
  if (index < 0 || static_cast<size_t>(index) >= kDropDowns || !handle || !host ||
      !host->IsLoaded(Window()))
    return;
  const CSPtr held(handle);
  const CTTPtr<CMenuItemPopup> root =
      BuildMenuByKey(handle, kDropDownKeys[index], handle, nullptr);
  const CTTPtr<CWinMenu> menu = InstallPopupMenu(kFirstMenuBarID, kLastMenuBarID);
  if (!menu.Peek()) return;
  std::vector<qv::MenuEntry>& shown = m_DropDowns[static_cast<size_t>(index)];
  if (root.Peek() && !HasPendingError())
    shown = menu.Peek()->BuildMenu(root);
  else
    GreyEntries(shown);
  const uint32_t serial = menu.Peek()->Serial();
  const uint32_t chosen =
      ShowPopupMenuInPage(qv::CallerOfPage(*host, Window()), PageMenuModel(shown, serial, index));
  if (chosen) RunPopupMenuCommand(chosen, serial);
}

CPageSession::MemberOutcome CProfileFrame::OnMember(const CPageSession::MemberCall& call) {
  if (call.member != kShimMenuBarOpen || !qv::PageObjectTable::NamesTheWindow(call.handle))
    return CDAHtmlFrameWnd::OnMember(call);
  const int index = call.arguments.empty() || !call.arguments[0].IsInteger()
                        ? -1
                        : static_cast<int>(call.arguments[0].GetInt());
  // The page waits in its call and could neither draw the drop-down nor
  // wait for the user's choice: the drop-down opens once the loop turns.
  const CWPtr window(Handle());
  CMessageLoop::Instance().Queue().PostCall([window, index] {
    auto* handle = LiveCast<CWndHandle>(window.Get());
    auto* frame = handle ? dynamic_cast<CProfileFrame*>(handle->Frame()) : nullptr;
    if (!frame) return;
    const ScopedReportingContext context;
    const CSPtr held(handle);
    frame->OnInitMenuPopup(index);
  });
  return {};
}
