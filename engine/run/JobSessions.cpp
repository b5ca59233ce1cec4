// The end of a run: the trees' sessions closing, normally or forced by a
// stop, the job cleaned afterwards, and a command that waited for them.
#include <algorithm>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/ConditionCounters.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/run/ItemWalks.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/ThreadTask.h"
#include "messages/MessageItems.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"

// The cast picks the CFunc* overload below; without it the call would resolve to this function
// again and recurse without end.
void CSlnDoAssocSync::CloseSessionForTreeCharacteristic(CSlnConcreteTree& tree) {
  CloseSessionForTreeCharacteristic(static_cast<CFunc*>(&tree));
}

// Takes one tree off the open set; only the call that empties the set ends the run. With three
// trees open, the first two calls remove their entry and return, and the third announces the end,
// ends the session and serves a waiting command.
void CSlnDoAssocSync::CloseSessionForTreeCharacteristic(CFunc* tree) {
  if (!tree) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::CloseSessionForTreeCharacteristic");
    return;
  }
  CUnivMap* open = m_OpenSessionTreesPtr.Peek();
  // A call that finds no open tree leaves at once, so the end of a run is not announced a second
  // time.
  if (!open || open->GetCount() == 0) return;
  // Holds a reference to the job itself, as the events and the command below may let go of others.
  const CSPtr hold(this);
  // An empty value under the tree's key takes the entry out; the count test that follows relies on
  // it.
  open->LSet(DaValue(CSPtr(tree)), DaValue());
  if (open->GetCount() > 0) return;
  // Comes before EndSession, so that listeners still find the session's ID, graph and statistics.
  AnnounceRunEnd();
  if (!m_CurSessionID.IsNull()) EndSession();
  m_RunTreesMapPtr.Release();
  if (!m_PendingCommand.IsNull()) {
    const CID pending = m_PendingCommand;
    CleanAssociationAfterStop();
    // A waiting stop is fulfilled by the clean-up itself; another command starts on the cleaned
    // job.
    if (pending != COMMAND_STOP) StartCommand(pending);
    m_PendingCommand = NullCID;
  }
  m_bStopping = 0;
}

void CSlnDoAssocSync::AnnounceRunEnd() {
  FireEventByKey(M_OnAssocStoped);
  CreateExternalNotification(DaValue(ACTION_STATE_DONE));
}

// Asks the trees of all item copies to close and returns the highest answer, starting from
// kNothingToClose, so one tree still closing is not hidden by others with nothing to close.
int CSlnDoAssocSync::CloseTreeSessions(CFunc* runningTask) {
  constexpr const char* kPlace = "CSlnDoAssocSync::CloseTreeSessions";
  if (HasPendingError()) return 0;
  if (!m_OpenSessionTreesPtr.Peek())
    m_OpenSessionTreesPtr = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  if (!GetChildSolutionsMap() || !m_OpenSessionTreesPtr.Peek()) return 0;
  const auto* task = dynamic_cast<const CThreadTaskFunc*>(runningTask);
  int worst = CSlnConcreteTree::kNothingToClose;
  qv::run::ForEachChildItem(*this, kPlace, [&](CSlnDoItemSync& item) {
    CSlnConcreteItems* copies = item.m_SlnConcreteItemsPtr.Peek();
    if (!copies) return true;
    return qv::run::ForEachChild<CSlnConcreteTree>(*copies, kPlace, [&](CSlnConcreteTree& tree) {
      const int closing = tree.ForceCloseSession(task);
      if (closing == CSlnConcreteTree::kClosing) {
        m_bStopping = 1;
        // Entered under its own pointer, the key by which CloseSessionForTreeCharacteristic takes
        // the tree out again.
        m_OpenSessionTreesPtr.Peek()->LSet(DaValue(CSPtr(&tree)), DaValue(CSPtr(&tree)));
      }
      worst = std::max(worst, closing);
      return true;
    });
  });
  return worst;
}

void CSlnDoAssocSync::CleanAssociationAfterStop() {
  m_bStopping = 0;
  // The run's trees go: none of them holds a session open for it any more.
  m_OpenSessionTreesPtr.Release();
  // Removing the children and resetting the state move the condition counters; their stage changes
  // wait until the job is whole again and are handled once below.
  ++m_nDeferStageHandling;
  WithdrawMessage(m_SubstantialDifferenceWarningPtr.Get());
  m_SubstantialDifferenceWarningPtr.Release();
  RemoveAllChildSolutions();
  // An item's entry has no text of its own: it stands for the item, gone now
  // with the run, and would show nothing.
  if (CUserMessages* messages = m_UserMessagesPtr.Peek())
    messages->WithdrawIf([](CUserMessage& message) {
      return !message.m_StdErrorPtr.Peek() && !LiveObjectOf(message.ItemEntry());
    });
  ResetSolutionState();
  SetChildrenTargetState(kNoWork);
  // A session already ended by CloseSessionForTreeCharacteristic has a null ID here, so it is not
  // counted as completed twice.
  if (!m_CurSessionID.IsNull()) EndSession();
  --m_nDeferStageHandling;
  HandleStageChanges();
  const bool wasAnalysing = m_ItemConditionCounters[qv::job::kWorkingBelowSync] != 0;
  // Inside a caller's own deferral the count is still above zero and the run's record stays.
  if (m_nDeferStageHandling == 0) ResetRunRecord();
  m_bDifferenceWarningChecked = 0;
  if (wasAnalysing) FireEventByKey(M_OnProgressStateChanged);
  if (m_UserMessagesPtr.Peek()) m_UserMessagesPtr.Peek()->FireEventByKey(M_OnClean);
  CBackgroundOperation* background = CBackgroundOperation::Find();
  if (!background) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::CleanAssociationAfterStop");
  } else if (CAssociationThreadCriterion* criterion = m_ThreadCriterionPtr.Peek()) {
    background->ReleaseCriterion(criterion, 1);
  }
  m_bStopping = 0;
}
