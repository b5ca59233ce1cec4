// The run of a job as its reactions to the condition counters: a counter
// that changes between zero and non-zero begins the run's session, announces
// a stage, lets the analysed items go on or starts finalisation.
#include <algorithm>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/ConditionCounters.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/ItemRecords.h"
#include "engine/documents/JobTrees.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/run/ItemWalks.h"
#include "engine/solution/SessionStatistics.h"
#include "engine/solution/SlnOperations.h"
#include "engine/tree/TreeJob.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "platform/FileTime.h"
#include "platform/Guid.h"

namespace {

using namespace qv::job;

constexpr int32_t kAttributeManualSession = 3;

bool Either(int index, std::initializer_list<int> indices) {
  return std::find(indices.begin(), indices.end(), index) != indices.end();
}

}  // namespace

bool CSlnDoAssocSync::OnConditionCounterChanged(int index, uint64_t previous, uint64_t current) {
  if (!QV_CHECK(previous != current)) return true;
  const bool zeroChanged = (previous == 0) != (current == 0);
  const Counters& c = m_ItemConditionCounters;
  if ((index == kWorkingBelowSync || index == kFrom1279ToFinalising) && zeroChanged) {
    AddActivityMessage(index == kWorkingBelowSync, current != 0);
    if (index == kWorkingBelowSync && current != 0) {
      m_ftRunBegin = qv::CurrentFileTime();
      m_sRunErrorText.clear();
      CreateExternalNotification(DaValue(ACTION_STATE_INIT));
    } else if (index == kFrom1279ToFinalising && current != 0) {
      // The rate and the time left count from the copies' start, not from
      // the analysis nor from the job's making; the items the copies already
      // started stay counted.
      m_RunProgress.StartRate(m_nDoneBytes);
    } else if (index == kWorkingBelowSync) {
      // Each tree's finishing counts as much work as its analysed items.
      m_TreeProgress.perTreeWeight = std::max<uint64_t>(c[kAnalysed], 1);
      m_nTotalBytes += kFinishingProgressUnits * static_cast<uint64_t>(GetReadySuperTreeCount()) *
                       m_TreeProgress.perTreeWeight;
    } else if (current == 0) {
      m_nDoneBytes = m_nTotalBytes;
      FireEventByKey(M_OnProgressStateChanged);
      CreateSummaryMessage();
    }
    if (HasPendingError()) return false;
  }
  if (index == kToBeAnalysed && previous != 0 && current == 0) {
    if (m_CurSessionID.IsNull() || GetReadySuperTreeCount() >= 2) {
      if (m_SubstantialDifferenceWarningPtr || CreateSubstantialDifferenceWarning() == 1)
        return false;
      NotifyEverybodyReadyToSynchronize();
    } else {
      CreateIgnoreSyncActionMessage();
    }
    m_nAnalysisPercent = 100;
    FireEventByKey(M_OnProgressStateChanged);
  }
  if ((index == kToBeOrJustSynchronised && previous == 0 && current != 0 &&
       c[kToBeSynchronised] == 0) ||
      (index == kToBeSynchronised && previous != 0 && current == 0 &&
       c[kToBeOrJustSynchronised] > 0))
    StartFinalize();
  if (zeroChanged) {
    if (Either(index, {kExists, kFinalising, kNoAnalysisAsked, kNoSyncAsked, kNotAnalysedAsAsked,
                       kNotSynchronisedAsAsked})) {
      UpdateCommandStatusAttributes();
    } else if (Either(index, {kWorkingBelowSync, kFrom1279ToFinalising, kToBeAnalysed})) {
      const bool analysing = c[kWorkingBelowSync] != 0;
      if (c[kToBeAnalysed] == 0 && c[kFrom1279ToFinalising] > 0) {
        SetStatusAttributeAndNotify(kAttributeExecuting, 1);
        SetStatusAttributeAndNotify(kAttributeAnalysing, analysing ? 1 : 0);
      } else {
        SetStatusAttributeAndNotify(kAttributeAnalysing, analysing ? 1 : 0);
        SetStatusAttributeAndNotify(kAttributeExecuting, 0);
      }
    }
  }
  if (current != 0 && (index == kWorkingBelowSync || index == kFrom1279ToFinalising))
    FireEventByKey(M_OnProgressStateChanged);
  return true;
}

void CSlnDoAssocSync::BeginSession() {
  if (!m_DaDoingAutoSync.IsNotNull()) m_DaDoingAutoSync = DaValue(0);
  // The run's own changes must not start new runs.
  ScheduleFolderChangeNotification(false);
  // The session and its graph are whole before anyone is told: a listener
  // may serve the loop, and a folder that finishes opening meanwhile merges
  // its stored graph into this one.
  m_CurSessionID = CID(qv::NewGuid());
  // The tabs show one run: the messages of the run before go as this one begins.
  if (CUserMessages* messages = m_UserMessagesPtr.Peek()) messages->WithdrawAll();
  m_bLastSessionRefused = false;
  m_bLastSessionLeftErrors = false;
  m_SessionStatisticsPtr = CreateObjectByClassKey(CSessionStatistics::ClassKey());
  CreateJoinedGraph();
  m_CurCompleteIx = GetSuperTreeCount();
  if (!HasPendingError()) m_bStopping = 0;
  const bool manual = m_DaDoingAutoSync.IsInteger() && m_DaDoingAutoSync.GetInt() == 0;
  SetStatusAttributeAndNotify(kAttributeManualSession, manual ? 1 : 0);
}

CSessionStatistics* CSlnDoAssocSync::RunStatistics() const {
  return LiveCast<CSessionStatistics>(m_SessionStatisticsPtr.Get());
}

// An item that failed alone leaves no question behind: the run's count of
// failed items says it had errors, also once the session is over.
bool CSlnDoAssocSync::LastSessionLeftErrors() const {
  CFunc* statistics = m_SessionStatisticsPtr.Get();
  return statistics ? qv::run::Count(*statistics, qv::run::kItemsFailed) != 0
                    : m_bLastSessionLeftErrors;
}

void CSlnDoAssocSync::EndSession() {
  // Nothing goes on once the run is over, whatever its last work still holds.
  if (CUserMessages* messages = m_UserMessagesPtr.Peek())
    messages->WithdrawIf([](CUserMessage& message) { return message.m_Severity == kSeverityOperationActivity; });
  m_bLastSessionLeftErrors = LastSessionLeftErrors();
  m_GraphPtr.Release();
  m_SessionStatisticsPtr.Release();
  m_SuperTreesStatistics.Release();
  m_CurSessionID = NullCID;
  m_CurCompleteIx = 0;
  SetStatusAttributeAndNotify(kAttributeManualSession, 0);
  const CAssociationSettings* settings = m_Settings.Peek();
  const int64_t watching = settings && settings->when_file_changed_scheduler.Peek()
                               ? settings->when_file_changed_scheduler.Peek()->IntValue()
                               : 0;
  if (watching != 0) ScheduleFolderChangeNotification(true);
  m_DaDoingAutoSync = DaValue();
  ++m_nCompletedSyncSessions;
}

void CSlnDoAssocSync::StartFinalize() {
  // Only the root item means the folders were not found, unless every folder
  // is there: then they are empty, and the run ends as any other does.
  if (m_ItemConditionCounters[kExists] == 1 && GetReadySuperTreeCount() < GetSuperTreeCount()) {
    CreateErrorMessageAndStop(CID("msg_not_found_all_rootfolders"));
    return;
  }
  UpdateAllItemCharacteristics();
  if (HasPendingError()) return;
  CleanUpJoinedGraph();
  if (HasPendingError()) return;
  ++m_nDeferStageHandling;
  SetChildrenTargetState(kFinalise);
  --m_nDeferStageHandling;
  HandleStageChanges();
}

void CSlnDoAssocSync::UpdateAllItemCharacteristics() {
  if (HasPendingError()) return;
  qv::run::ForEachChildItem(
      *this, "CSlnDoAssocSync::UpdateAllItemCharacteristics", [&](CSlnDoItemSync& item) {
        if (!item.m_SlnConcreteItemsPtr.Peek()) return true;
        return ForEachParticipatingSuperTree(*this, [&](CSyncSuperTreeDoc& folder) {
          qv::UpdateChildrenItemCharacteristicsForTree(item, folder);
          return !HasPendingError();
        });
      });
}
