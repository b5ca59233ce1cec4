/*
 * Sends command keys to jobs, to the members of a job group and to the profile window.
 * PostConstruct gives an item its keys and caption, Initialize or SetGroup then ties it to a job
 * or group, and the target is resolved when the item is queried or run. Job commands share one
 * protocol: M_GetUserCommandStatus asks whether a job offers the command and M_SetUserCommand
 * delivers it. Single-job items ask in IsEnabled, whereas group items ask for each member while
 * executing.
 */
#include "ui/menus/JobCommandItems.h"

#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "framework/containers/UnivList.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "ui/menus/MenuKeys.h"

QV_REGISTER_CLASS(CMenuItemCurrentAnalyze)
QV_REGISTER_CLASS(CMenuItemCurrentSynchronize)
QV_REGISTER_CLASS(CMenuItemCurrentStop)
QV_REGISTER_CLASS(CMenuItemSyncSpecifiedAssoc)
QV_REGISTER_CLASS(CMenuItemCommandGroup)
QV_REGISTER_CLASS(CMenuItemAnalyzeSpecifiedGroup)
QV_REGISTER_CLASS(CMenuItemSynchronizeSpecifiedGroup)
QV_REGISTER_CLASS(CMenuItemRefresh)

namespace {

// The toolbar's icons of the items, three identifiers each (normal, hot, disabled).
enum : int32_t {
  kIconCurrentAnalyze = 350,
  kIconCurrentSynchronize = 356,
  kIconCurrentStop = 362,
};

// The job offers the command now: it answers the integer 1.
bool OffersCommand(CSlnDoAssocSync& job, const CID& command) {
  // The strong reference keeps the job alive until the invoked method has answered.
  const CSPtr held(&job);
  const DaValue answer = InvokeGet1(&job, M_GetUserCommandStatus, DaValue(command));
  // Another integer, such as 0 or 2, or an answer of another type counts as not offered.
  return answer.IsInteger() && answer.GetInt() == 1;
}

}  // namespace

// Takes the value unchecked, so an empty one is accepted and leaves the item on the selected job.
int CMenuItemCurrentAssociation::Initialize(const DaValue& job) {
  m_DaAssociation = job;
  return 1;
}

CTTPtr<CSlnDoAssocSync> CMenuItemCurrentAssociation::GetAssociation() {
  // The empty strong reference, which nothing binds: the selected job. A
  // bound job that has gone leaves a weak reference to nothing, and no job.
  if (m_DaAssociation == DaValue()) {
    CSlnDoProfileSync* runner = FindProfileRunner();
    return runner ? runner->GetActiveAssociationByDefault() : CTTPtr<CSlnDoAssocSync>();
  }
  // The cast gives null for a job that has gone, so callers must test the result before using it.
  return CTTPtr<CSlnDoAssocSync>(LiveCast<CSlnDoAssocSync>(m_DaAssociation.GetPtr()));
}

void CMenuItemCommandCurrentAssociation::Describe(const CID& command, const CID& caption,
                                                  int32_t icon) {
  // Two keys with different uses: m_CommandID is what the job receives, while m_UserCommandID is
  // the item's own class key.
  m_CommandID = command;
  SetCaptionKey(caption);
  m_UserCommandID = GetClassKey();
  m_nToolbarIconID = icon;
}

int CMenuItemCommandCurrentAssociation::IsEnabled() {
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  return job.Peek() && OffersCommand(*job.Peek(), m_CommandID) ? 1 : 0;
}

void CMenuItemCommandCurrentAssociation::ExecuteImpl() {
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  // The status is not asked again at this point; for single-job items that question belongs to
  // IsEnabled.
  if (job.Peek()) InvokeDef(job.Peek(), M_SetUserCommand, DaValue(m_CommandID));
}

void CMenuItemCurrentAnalyze::PostConstruct() {
  CMenuItemCommandCurrentAssociation::PostConstruct();
  Describe(COMMAND_ANALYZE, CID("menu_Analyze"), kIconCurrentAnalyze);
}

void CMenuItemCurrentSynchronize::PostConstruct() {
  CMenuItemCommandCurrentAssociation::PostConstruct();
  Describe(COMMAND_SYNCHRONIZE, CID("menu_Synchronize"), kIconCurrentSynchronize);
}

void CMenuItemCurrentStop::PostConstruct() {
  CMenuItemCommandCurrentAssociation::PostConstruct();
  Describe(COMMAND_STOP, CID("menu_Stop"), kIconCurrentStop);
}

int CMenuItemSyncSpecifiedAssoc::Initialize(const DaValue& job) {
  // Unlike the base version, this one refuses an empty value, so a successfully initialised item
  // does not fall back to the selected job.
  auto* bound = LiveCast<CSlnDoAssocSync>(job.GetPtr());
  if (!bound) {
    QV_GENERAL_ERROR("CMenuItemSyncSpecifiedAssoc::Initialize");
    return 0;
  }
  m_DaAssociation = job;
  SetCaption(bound->GetAssocName());
  return 1;
}

void CMenuItemCommandGroup::PostConstruct() {
  CMenuItemCurrentProfile::PostConstruct();
  m_UserCommandID = GetClassKey();
  // Clears the command, so a derived class must call this first and set its own key afterwards.
  // The other way round, COMMAND_ANALYZE would be overwritten with NullCID and the group's jobs
  // would be asked about no real command.
  m_CommandID = NullCID;
  m_GroupNamePtr = CSPtr();
}

void CMenuItemCommandGroup::SetGroup(const CSPtr& name) {
  m_GroupNamePtr = name;
  m_WinDisplayNamePtr = name;
}

void CMenuItemCommandGroup::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemCommandGroup::ExecuteImpl";
  std::string name;
  // A name that is no string object is an error, whereas an empty name below simply does nothing.
  if (!GetStringObjectText(DaValue(m_GroupNamePtr), name)) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (name.empty()) return;
  CSlnDoProfileSync* runner = FindProfileRunner();
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  // The group is looked up only when there is a profile, so a group that was found also proves
  // that profile is not null in the loop.
  const CTTPtr<CSyncGroupDoc> group =
      profile ? runner->GetSyncGroupByName(name) : CTTPtr<CSyncGroupDoc>();
  if (!group.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Keeps the runner alive while the jobs carry out their commands.
  const CSPtr heldRunner(runner);
  CUnivList* members = group.Peek()->m_spAssociationIDs.Peek();
  if (!members) return;
  // GetNext returns the current member and moves the position on, so the step to the next member
  // is made before the command is sent. Of three members, one busy and one gone, just the third
  // receives it.
  for (Position position = members->GetHeadPosition(); position;) {
    // Busy jobs, and IDs that name no job any more, are passed over.
    const CTTPtr<CSlnDoAssocSync> job(
        profile->GetAssocByID(members->GetNext(position).GetKey()).Holder());
    if (job.Peek() && OffersCommand(*job.Peek(), m_CommandID))
      InvokeDef(job.Peek(), M_SetUserCommand, DaValue(m_CommandID));
  }
}

void CMenuItemAnalyzeSpecifiedGroup::PostConstruct() {
  CMenuItemCommandGroup::PostConstruct();
  m_CommandID = COMMAND_ANALYZE;
}

void CMenuItemSynchronizeSpecifiedGroup::PostConstruct() {
  CMenuItemCommandGroup::PostConstruct();
  m_CommandID = COMMAND_SYNCHRONIZE;
}

void CMenuItemRefresh::PostConstruct() {
  CMenuItemCurrentProfile::PostConstruct();
  SetCaptionKey(CID("menu_Refresh"));
  m_UserCommandID = ClassKey();
}

void CMenuItemRefresh::ExecuteImpl() {
  // Held strongly for the duration of the call; without a current window the refresh does nothing.
  const CSPtr window = GetCurrentProfileWnd();
  if (window) InvokeDef(window.Get(), M_SetUserCommand, DaValue(COMMAND_REFRESH));
}
