/*
 * Opens the options window at a node's page and the find window for a job, both from menu
 * commands. Either window is reached through the global objects under its class key, which is how
 * a second command finds the one already open. The options path leaves creation to
 * CreateAndShowSpecifiedWindow and then sends the page to show. The find path creates, opens and
 * registers its window itself, in that order.
 */
#include "ui/options/OptionMenuItems.h"

#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/documents/AdminSettingsMessage.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "messages/UserMessages.h"
#include "settings/localisation/LocText.h"
#include "settings/model/SettingsStateMaster.h"
#include "ui/options/FindSyncItemHandle.h"
#include "ui/options/OptionHandle.h"

QV_REGISTER_CLASS(CMenuItemSpecificOptions)
QV_REGISTER_CLASS(CMenuItemCreateFindSyncItems)

namespace qv::options {

bool ShowOptionsAt(COptionNode* live) {
  if (!CreateAndShowSpecifiedWindow(C_COptionHandle)) return false;
  CFunc* window = LiveCast<CFunc>(LookupGlobalObject(C_COptionHandle).GetPtr());
  if (!window) return false;
  // Keeps the window object alive across the two calls below, even if one of them makes the global
  // table let go of it.
  const CSPtr held(window);
  if (live) Invoke1(window, M_ShowJob, PR_Def, DaValue::Weak(live));
  InvokeNoParams(window, M_BringCWndToTop);
  return !HasPendingError();
}

}  // namespace qv::options

void CMenuItemSpecificOptions::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
}

int CMenuItemSpecificOptions::Initialize(const CWPtr& optionNode, const CSPtr& caption) {
  m_OptionsWPtr = optionNode;
  m_WinDisplayNamePtr = caption;
  // Both members are stored even when the answer is 0, so a caller has to heed the result.
  return optionNode && caption ? 1 : 0;
}

void CMenuItemSpecificOptions::ExecuteImpl() {
  // The options of a job that went went with it: the window is not opened
  // on the application's options instead.
  if (!LiveCast<CFunc>(m_OptionsWPtr.Get()) || qv::ShowAdminSettingsMessage()) return;
  // The node is tested before the settings message, so a command whose node is gone ends without
  // telling the user anything.
  qv::options::ShowOptionsAt(LiveCast<COptionNode>(m_OptionsWPtr.Get()));
}

void CMenuItemCreateFindSyncItems::PostConstruct() {
  CMenuItemCurrentAssociation::PostConstruct();
  m_UserCommandID = ClassKey();
  SetCaptionKey(CID("find_menu_caption"));
}

int CMenuItemCreateFindSyncItems::IsEnabled() {
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  // A missing job and a job without a message list both end as null here, which disables the item
  // instead of raising an error.
  const CUserMessages* messages = job.Peek() ? job.Peek()->m_UserMessagesPtr.Peek() : nullptr;
  return messages && messages->GetCount() != 0 ? 1 : 0;
}

void CMenuItemCreateFindSyncItems::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemCreateFindSyncItems::ExecuteImpl";
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  const CSPtr profileWindow = GetCurrentProfileWnd();
  if (!job.Peek() || !profileWindow) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // One find window: an open one keeps its job and comes to the front.
  if (CFunc* open = LiveCast<CFunc>(LookupGlobalObject(CFindSyncItemHandle::ClassKey()).GetPtr())) {
    InvokeNoParams(open, M_BringCWndToTop);
    return;
  }
  const CSPtr window = CreateObjectByClassKey(CFindSyncItemHandle::ClassKey());
  if (!window) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The job travels as a strong reference, so it stays alive for the length of the call; the
  // profile window goes along as the sender.
  Invoke2(window.Get(), M_CreateCWnd, PR_Def, DaValue(CSPtr(job.Peek())), PR_Sender,
          DaValue(profileWindow));
  // A window that failed to open must not be registered: the next command would find it above and
  // bring it to the front instead of making a new one.
  if (HasPendingError()) return;
  SetGlobalObject(CFindSyncItemHandle::ClassKey(), DaValue(window));
  InvokeNoParams(window.Get(), M_BringCWndToTop);
}
