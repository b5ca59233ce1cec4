// The commands a job takes, when each is available, the stop and its
// clean-up, and the counting of its item controllers' conditions.
#include <utility>

#include "engine/controller/ConditionCounters.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/core/Globals.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/ContextDefinition.h"
#include "framework/threads/ThreadTask.h"
#include "framework/values/LocalizedText.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"

namespace {

using namespace qv::job;

constexpr int32_t kInformationSeverity = 3000;

bool IsAnalyse(const CID& command) {
  return command == COMMAND_ANALYZE || command == COMMAND_AUTO_ANALYZE;
}
bool IsSynchronise(const CID& command) {
  return command == COMMAND_SYNCHRONIZE || command == COMMAND_AUTO_SYNCHRONIZE;
}
// Commands that change the job's definition rather than run it.
bool ChangesDefinition(const CID& command) {
  return command == COMMAND_NEW_TREE || command == COMMAND_REMOVE_TREE ||
         command == COMMAND_CHANGE_DIRECTION;
}

bool IsBackgroundPaused() {
  CBackgroundOperation* background = CBackgroundOperation::Find();
  return background && background->Pool().IsPaused();
}

}  // namespace

bool CSlnDoAssocSync::GetUserCommandStatus(const CID& command) {
  if (IsAnalyse(command) || IsSynchronise(command) || command == COMMAND_STOP) {
    if (!m_SuperTreesPtr || GetStatusAttribute(kAttributeUndefinedTree) != 0) return false;
    const Counters& c = m_ItemConditionCounters;
    if (IsAnalyse(command))
      return c[kFinalising] == 0 &&
             (c[kExists] == 0 || c[kNoAnalysisAsked] > 0 || c[kNotAnalysedAsAsked] == 0);
    if (IsSynchronise(command))
      return c[kFinalising] == 0 &&
             (c[kExists] == 0 || c[kNoSyncAsked] > 0 || c[kNotSynchronisedAsAsked] == 0);
    return c[kExists] > 0 || m_bStopping != 0;
  }
  if (command == COMMAND_REMOVE_TREE) return GetSuperTreeCount() > 2;
  return true;
}

void CSlnDoAssocSync::MGetUserCommandStatus(DaValueList& in, DaValueList& out) {
  const DaValue command = in.LookupByKey(PR_Def);
  out.SetDef(GetUserCommandStatus(command.GetKey()) ? 1 : 0);
}

void CSlnDoAssocSync::MSetUserCommand(DaValueList& in, DaValueList& out) {
  if (!QV_CHECK(in.Count() > 1)) return;
  const CommandOutcome outcome =
      TakeUserCommand(in.LookupByKey(PR_Def).GetKey(), in.LookupByKey(PR_Value));
  if (outcome.created) out.SetDef(*outcome.created);
  if (outcome.sessionsClosing) out.SetByKey(CloseSessionState, *outcome.sessionsClosing ? 1 : 0);
}

void CSlnDoAssocSync::SetUserCommand(const CID& command) { RunUserCommand(command, DaValue()); }

void CSlnDoAssocSync::Stop() { RunUserCommand(COMMAND_STOP, DaValue()); }

CSlnDoAssocSync::CommandOutcome CSlnDoAssocSync::RunUserCommand(const CID& command,
                                                                const DaValue& argument) {
  // As a call through the method table: nothing while an error is pending,
  // the job held for the call, and the error report naming the command.
  if (HasPendingError()) return CommandOutcome();
  const CSPtr hold(this);
  CommandOutcome outcome = TakeUserCommand(command, argument);
  if (HasPendingError()) AddDispatchTrail(GetClassKey(), M_SetUserCommand);
  return outcome;
}

CSlnDoAssocSync::CommandOutcome CSlnDoAssocSync::TakeUserCommand(const CID& command,
                                                                 const DaValue& argument) {
  CommandOutcome outcome;
  if (command.IsNull()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::MSetUserCommand");
    return outcome;
  }
  // The user learns why nothing moves yet; the command is taken all the same.
  if (!ChangesDefinition(command) && IsBackgroundPaused())
    AddInformationMessage(qv::LocalizedText(CID("msg_InPauseMode")));
  if ((IsAnalyse(command) || IsSynchronise(command)) &&
      GetStatusAttribute(kAttributeUndefinedTree) != 0) {
    RefuseIncompleteRun();
    return outcome;
  }
  if (command != COMMAND_STOP && (!GetUserCommandStatus(command) || HasPendingError()))
    return outcome;
  // While a stop still closes sessions the run being stopped takes no new
  // target: the command waits, and starts once the sessions are closed.
  if (m_bStopping && (IsAnalyse(command) || IsSynchronise(command))) {
    m_PendingCommand = command;
    return outcome;
  }

  const Counters& c = m_ItemConditionCounters;
  if (IsAnalyse(command)) {
    // A run under way goes on to the new target; a finished one is replaced.
    if (c[kAnalysed] < c[kExists])
      StartCommand(command);
    else
      StopThenStartCommand(command);
  } else if (IsSynchronise(command)) {
    if (m_SubstantialDifferenceWarningPtr) {
      AddInformationMessage(qv::LocalizedText(CID("msg_ignore_action")));
    } else if (c[kSynchronised] < c[kExists]) {
      StartCommand(command);
    } else {
      StopThenStartCommand(command);
    }
  } else if (command == COMMAND_STOP) {
    StopCommand(outcome);
  } else if (command == COMMAND_NEW_TREE) {
    if (qv::ShowAdminSettingsMessage()) return outcome;
    CTTPtr<CSyncSuperTreeDoc> created;
    CreateNewSuperTree(created);
    UpdateUndefinedTreeAttribute();
    UpdateCommandStatusAttributes();
    outcome.created = DaValue(CID(CThreadGlobals::Instance().FuncToID(created.Peek())));
    StartCommand(command);
  } else if (command == COMMAND_REMOVE_TREE) {
    if (qv::ShowAdminSettingsMessage()) return outcome;
    const DaValue& id = argument;
    if (!id.IsNotNull()) {
      AddGeneralError("Parameter COMMAND_REMOVE_TREE is not supplied");
      return outcome;
    }
    const CWPtr found = CThreadGlobals::Instance().IDToFunc(id.GetKey().Bytes());
    CFunc* object = found.Get();
    // Only a folder of this job is removed, whatever object the ID names.
    auto* superTree =
        LiveCast<CSyncSuperTreeDoc>(object);
    if (superTree) {
      RemoveSuperTreeFromAssoc(superTree);
      if (HasPendingError()) return outcome;
      UpdateUndefinedTreeAttribute();
      UpdateCommandStatusAttributes();
    }
    StartCommand(command);
  } else if (command == COMMAND_CHANGE_DIRECTION) {
    SetSyncDirection(argument);
    StartCommand(command);
  } else {
    QV_GENERAL_ERROR("CSlnDoAssocSync::MSetUserCommand");
  }
  return outcome;
}

void CSlnDoAssocSync::StopCommand(CommandOutcome& outcome) {
  if (m_bStopping) return;
  CBackgroundOperation* background = CBackgroundOperation::Find();
  if (!background) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::MSetUserCommand");
    return;
  }
  CAssociationThreadCriterion* criterion = m_ThreadCriterionPtr.Peek();
  CSPtr running;
  if (criterion && !criterion->IsDestroyed() && !criterion->Identifier().IsNull()) {
    // The job's waiting tasks go; the one running finishes, and its result is dropped.
    if (CContextDefinition* context = background->FindContextByCriterion(*criterion))
      context->RemoveCriterion(criterion, 0);
    if (CContextDefinition* context = background->FindContextByCriterion(*criterion))
      running = CSPtr(context->CurrentTask());
  }
  const bool ran = !m_CurSessionID.IsNull();
  const int closing = CloseTreeSessions(running.Get());
  outcome.sessionsClosing = closing == 2;
  if (closing == 0 || closing == 1) {
    // What waits for the run's end (a removal, a command line) hears of it,
    // before the run's session goes, as when its last folder closed.
    if (ran && !m_bRestarting) AnnounceRunEnd();
    CleanAssociationAfterStop();
  } else if (closing == 2) {
    m_bStopping = 1;
    m_PendingCommand = COMMAND_STOP;
  }
}

bool CSlnDoAssocSync::SynchroniseAgainWhenSessionsClose() {
  const CUnivMap* open = m_OpenSessionTreesPtr.Peek();
  if (!open || open->GetCount() == 0) return false;
  // What changed since this run read the folders is carried by the next one.
  m_PendingCommand = COMMAND_SYNCHRONIZE;
  return true;
}

bool CSlnDoAssocSync::HasSynchronisationWaiting() const {
  return m_PendingCommand == COMMAND_SYNCHRONIZE;
}

void CSlnDoAssocSync::StopThenStartCommand(const CID& command) {
  const bool restarting = std::exchange(m_bRestarting, true);
  const CommandOutcome stopped = RunUserCommand(COMMAND_STOP, DaValue());
  m_bRestarting = restarting;
  if (stopped.sessionsClosing && !*stopped.sessionsClosing)
    StartCommand(command);
  else
    m_PendingCommand = command;
}

void CSlnDoAssocSync::StartCommand(const CID& command) {
  HoldStageHandling();
  const int32_t forChildren = IsAnalyse(command)       ? kAnalyse
                              : IsSynchronise(command) ? kSynchronise
                                                       : kNoWork;
  if (command == COMMAND_ANALYZE || command == COMMAND_SYNCHRONIZE) {
    m_DaDoingAutoSync = DaValue(0);
  } else if (command == COMMAND_AUTO_ANALYZE || command == COMMAND_AUTO_SYNCHRONIZE) {
    // A run the user started stays the user's when an automatic one joins it.
    if (!m_DaDoingAutoSync.IsNotNull()) m_DaDoingAutoSync = DaValue(1);
  }
  SetTargetState(kRunGoingOn);
  SetChildrenTargetState(forChildren);
  ReleaseStageHandling();
}

bool CSlnDoAssocSync::AddInformationMessage(std::string_view text) {
  return AddJobMessage(text, kInformationSeverity, "CSlnDoAssocSync::AddInformationMessage");
}

void CSlnDoAssocSync::WithdrawMessage(CFunc* message) {
  if (CUserMessages* messages = m_UserMessagesPtr.Peek()) messages->Withdraw(message);
}

void CSlnDoAssocSync::OnItemStateChanged(CSlnDoItemSync& item) {
  const int32_t current = item.CurrentState();
  if (current == 0 && !item.m_bCounted) return;
  item.m_nConditionMask =
      RecountItem(m_ItemConditionCounters, item.m_nConditionMask, current, item.TargetState());
  item.m_bCounted = current != 0;
  HandleStageChanges();
  if (m_nProgressListeners != 0 && current <= 1535) UpdateAnalysisPercent();
}

void CSlnDoAssocSync::ReleaseStageHandling() {
  --m_nDeferStageHandling;
  HandleStageChanges();
}

void CSlnDoAssocSync::HandleStageChanges() {
  if (m_nDeferStageHandling != 0 || m_bStopping) return;
  // The first busy item begins the run's session before any other change is
  // handled: each may be told to listeners that serve the loop meanwhile (a
  // window waiting for its page), and the folders opening then merge their
  // stored history into the session's graph. Without it every item of the
  // run looks changed in every folder.
  if (m_HandledConditionCounters[kBusy] == 0 && m_ItemConditionCounters[kBusy] != 0 &&
      m_CurSessionID.IsNull())
    BeginSession();
  for (int i = 0; i < kConditionCount; ++i) {
    const uint64_t current = m_ItemConditionCounters[i];
    const uint64_t previous = m_HandledConditionCounters[i];
    if (current == previous) continue;
    m_HandledConditionCounters[i] = current;
    const uint64_t record = m_nRunRecordSerial;
    if (!OnConditionCounterChanged(i, previous, current)) {
      // Not now: the change is offered again on the next walk, unless the
      // run was cleaned meanwhile and its record starts afresh.
      if (record == m_nRunRecordSerial) m_HandledConditionCounters[i] = previous;
      return;
    }
  }
}
