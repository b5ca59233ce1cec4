/*
 * Defines the toolbar's stock items, which pass a user command to the profile's runner or open the
 * options window. Each job item class only fills in its command, scope, caption and icon through
 * Describe when constructed; CJobCommandItem does the rest in IsEnabled and ExecuteImpl. Both
 * fetch the runner anew on each call, so no item keeps a reference to a runner or a job.
 */
#include "ui/ToolbarItems.h"

#include "engine/collection/ApplicationHelpers.h"
#include "engine/job/Job.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/WindowOpener.h"
#include "messages/MessageKeys.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CMenuItemCurrentAnalyze)
QV_REGISTER_CLASS(CMenuItemCurrentSynchronize)
QV_REGISTER_CLASS(CMenuItemCurrentStop)
QV_REGISTER_CLASS(CMenuItemAnalyzeAll)
QV_REGISTER_CLASS(CMenuItemSynchronizeAll)
QV_REGISTER_CLASS(CMenuItemStopAll)
QV_REGISTER_CLASS(CMenuItemOptions)

namespace {

// The icons of the items, three identifiers each (normal, hot, disabled).
enum : int32_t {
  // The identifiers step by three because CToolBarEx::AddIcons adds the state to them: Analyze
  // uses 400 to 402, so Synchronize starts at 403.
  kIconAnalyze = 400,
  kIconSynchronize = 403,
  kIconStop = 406,
  kIconAnalyzeAll = 409,
  kIconSynchronizeAll = 412,
  kIconStopAll = 415,
  kIconOptions = 418,
};

constexpr CID kToolbarItemClasses[] = {
    CMenuItemCurrentAnalyze::ClassKey(), CMenuItemCurrentSynchronize::ClassKey(),
    CMenuItemCurrentStop::ClassKey(),    CMenuItemAnalyzeAll::ClassKey(),
    CMenuItemSynchronizeAll::ClassKey(), CMenuItemStopAll::ClassKey(),
    CMenuItemOptions::ClassKey(),
};

// The pointer is taken from the value the caller passes in, so that value must stay in scope while
// the runner is used. The result is null when the value holds no object of this type.
CSlnDoProfileSync* ProfileRunner(DaValue& held) {
  held = GetSlnDoProfileSync();
  return dynamic_cast<CSlnDoProfileSync*>(held.GetPtr());
}

}  // namespace

std::span<const CID> ToolbarItemClasses() { return kToolbarItemClasses; }

void CJobCommandItem::Describe(const CID& command, bool everyJob, const CID& caption,
                               int32_t icon) {
  m_UserCommandID = command;
  m_bEveryJob = everyJob;
  SetCaptionKey(caption);
  m_nToolbarIconID = icon;
}

int CJobCommandItem::IsEnabled() {
  DaValue held;
  CSlnDoProfileSync* runner = ProfileRunner(held);
  if (!runner) return 0;
  // The conditional applies to the whole "or": an item for every job needs only a runner, while
  // one for the current job also needs an active association.
  return m_bEveryJob || runner->GetActiveAssociationByDefault().Get() ? 1 : 0;
}

void CJobCommandItem::ExecuteImpl() {
  DaValue held;
  CSlnDoProfileSync* runner = ProfileRunner(held);
  if (!runner) return;
  if (m_bEveryJob) {
    runner->SetProfileUserCommand(m_UserCommandID);
    return;
  }
  // The active job is looked up when the command runs, not when the item was made, and nothing is
  // sent if it is no longer live.
  if (qv::IJob* job = qv::LiveJob(runner->GetActiveAssociationByDefault().Get()))
    runner->SetAssocUserCommand(job->Controller(), m_UserCommandID);
}

void CMenuItemCurrentAnalyze::PostConstruct() {
  CJobCommandItem::PostConstruct();
  Describe(COMMAND_ANALYZE, false, CID("menu_Analyze"), kIconAnalyze);
}

void CMenuItemCurrentSynchronize::PostConstruct() {
  CJobCommandItem::PostConstruct();
  Describe(COMMAND_SYNCHRONIZE, false, CID("menu_Synchronize"), kIconSynchronize);
}

void CMenuItemCurrentStop::PostConstruct() {
  CJobCommandItem::PostConstruct();
  Describe(COMMAND_STOP, false, CID("menu_Stop"), kIconStop);
}

void CMenuItemAnalyzeAll::PostConstruct() {
  CJobCommandItem::PostConstruct();
  // Shares its command with CMenuItemCurrentAnalyze; the true flag is what sends it to the whole
  // profile.
  Describe(COMMAND_ANALYZE, true, CID("menu_Analyze All"), kIconAnalyzeAll);
}

void CMenuItemSynchronizeAll::PostConstruct() {
  CJobCommandItem::PostConstruct();
  Describe(COMMAND_SYNCHRONIZE, true, CID("menu_Synchronize All"), kIconSynchronizeAll);
}

void CMenuItemStopAll::PostConstruct() {
  CJobCommandItem::PostConstruct();
  Describe(COMMAND_STOP, true, CID("menu_Stop All"), kIconStopAll);
}

void CMenuItemOptions::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  // This item gives no job command, so its own class key serves as its command identifier.
  m_UserCommandID = ClassKey();
  m_nToolbarIconID = kIconOptions;
  SetCaptionKey(CID("menu_Options"));
}

void CMenuItemOptions::ExecuteImpl() { CreateAndShowSpecifiedWindow(C_COptionHandle); }
