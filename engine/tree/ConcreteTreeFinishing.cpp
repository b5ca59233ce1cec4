// Finishing a folder tree: its metadata written back, the chunks folded into
// it removed, the session closed; the forced close of a stop; and the tree's
// two versioning policies.
#include <utility>
#include <vector>

#include "engine/concrete/AlwaysExcludedNames.h"
#include "engine/concrete/CopiedItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/metadata/StateName.h"
#include "engine/metadata/StoredStateComparison.h"
#include "engine/operations/MetadataChunkOperation.h"
#include "engine/operations/SessionOperations.h"
#include "engine/solution/SessionStatistics.h"
#include "engine/tree/BusyCounter.h"
#include "engine/tree/ConcreteTree.h"
#include "engine/tree/TreeCharacteristics.h"
#include "engine/tree/VersioningPolicyOperation.h"
#include "engine/tree/VersioningSettings.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemDeletion.h"
#include "framework/threads/ThreadTask.h"
#include "platform/FileTime.h"
#include "settings/documents/XMLWriter.h"
#include "settings/localisation/LocText.h"
#include "settings/model/JobOptionTable.h"

namespace {

constexpr int32_t kStateNotSavedSeverity = 7000;

// The job's other trees: the copies of its root item beside the tree.
template <typename Visit>
void ForEachOtherTree(CSlnConcreteTree& tree, Visit&& visit) {
  const CIPtr<qv::ICopiedItem> item = tree.GetItem();
  const CSlnConcreteItems* copies = item.Peek() ? item.Peek()->Copies() : nullptr;
  if (!copies) return;
  // The loop runs over a copy of the list, so a visit may start work that changes the job's
  // copies. Entries that are no folder tree are passed over, and a visit that returns false ends
  // the walk.
  for (const CSlnConcreteItems::FolderCopy& entry :
       std::vector<CSlnConcreteItems::FolderCopy>(copies->Copies()))
    if (auto* other = dynamic_cast<CSlnConcreteTree*>(CopyOf(entry)); other && other != &tree)
      if (!visit(*other)) return;
}

}  // namespace

// The answer is worked out once and kept until StartPreparing clears it. It must therefore not be
// asked before the run has finished changing the item states, or the early answer would stand for
// the rest of the run.
bool CSlnConcreteTree::StatesAsStored() {
  if (m_StatesAsStored) return *m_StatesAsStored;
  CSyncItemBaseCharacteristics* now = m_SyncItemCharacteristicsPtr.Peek();
  CSyncItemBaseCharacteristics* stored = m_LastTimeItemCharacteristicsPtr.Peek();
  // A name never synchronised is never decided on, whatever its record says;
  // and the metadata folder's own record changes with every write of the
  // state. The root's children have no parent name, as their items have none.
  const auto neverSynchronised = [&](CSyncItemBaseCharacteristics& record,
                                     CSyncItemBaseCharacteristics& parent) {
    const std::string name = qv::StateName(&record);
    // A record is directly below the root when its parent is one of the two root states being
    // compared, told by address. The excluded-name test then gets an empty parent name.
    const bool belowRoot = &parent == now || &parent == stored;
    return !name.empty() &&
           qv::IsAlwaysExcludedName(name, belowRoot ? std::string() : qv::StateName(&parent));
  };
  // The tests run from left to right, so both roots are known to exist before they are
  // dereferenced. A chunk name in the list is enough for false: that chunk's records still have to
  // go into the written state.
  m_StatesAsStored = m_bStoredStateAsRead && m_lMetadataChunkNames.empty() && now && stored &&
                     qv::IsStoredAlike(*now, *stored, neverSynchronised);
  return *m_StatesAsStored;
}

// The counters are asked first because they cost little; the comparison of whole state trees
// follows only when all four are zero. A run with no copies but one conflict already fails here.
bool CSlnConcreteTree::RunLeftEveryStateAsStored(qv::IItemJob& job) {
  CFunc* statistics = job.RunStatistics();
  if (!statistics) return false;
  for (const CID& counter : {qv::run::kFilesCopied, qv::run::kItemsDeleted, qv::run::kConflicts,
                             qv::run::kItemsFailed})
    if (qv::run::Count(*statistics, counter) != 0) return false;
  if (!StatesAsStored()) return false;
  // True to begin with, so a job without other trees passes. The first tree that is not ready or
  // whose states differ sets it to false and ends the walk.
  bool alike = true;
  ForEachOtherTree(*this, [&](CSlnConcreteTree& other) {
    alike = other.IsTreeDeviceReady() && other.StatesAsStored();
    return alike;
  });
  // The pending error is looked at last, so one raised during the comparisons also makes the trees
  // write their states.
  return alike && !HasPendingError();
}

bool CSlnConcreteTree::OtherTreeSavesState() {
  bool saving = false;
  ForEachOtherTree(*this, [&](CSlnConcreteTree& other) {
    saving = other.m_bStateBeingSaved;
    return !saving;
  });
  return saving;
}

// One waiting tree is started at a time. With A saving and B and C waiting, the end of A's save
// starts B; C keeps its mark, and B's own save report comes back here for it.
void CSlnConcreteTree::LetNextTreeSaveState() {
  ForEachOtherTree(*this, [](CSlnConcreteTree& other) {
    if (!other.m_bWaitsToSaveState) return true;
    other.m_bWaitsToSaveState = false;
    // Keeps the tree alive through the call, which can take it as far as closing its session.
    const CSPtr hold(&other);
    // The tree may have been stopped or given a lower target while it waited; its finishing is
    // then not taken up again.
    if (other.m_CurrentState == kFinalizing && other.m_TargetState >= kFinished &&
        !other.IsForcedCloseUnderWay())
      other.CheckAndStartFinalizingMetadata();
    return false;
  });
}

// The state becomes kFinalizing before the first check because the check may only mark the tree as
// waiting, and LetNextTreeSaveState starts a waiting tree only in that state.
void CSlnConcreteTree::StartFinalizing() {
  if (auto* task = dynamic_cast<CSlnBase*>(m_spSerializeMetadata.Get())) task->ResetSolutionState();
  SetCurrentState(kFinalizing);
  CheckAndStartFinalizingMetadata();
}

// Finishing has four ways on: close without applying, wait for another tree's save, close with
// applying when nothing differs, or write the state and close after the report. A tree that had to
// wait comes through here a second time from the top, so the steps before the wait must bear
// repeating.
void CSlnConcreteTree::CheckAndStartFinalizingMetadata() {
  constexpr const char* kPlace = "CSlnConcreteTree::CheckAndStartFinalizingMetadata";
  // This also takes in a folder that left the run during preparing: LeaveRun marks its device as
  // absent, while its session may still be open and need closing.
  if (!IsTreeDeviceReady()) {
    CloseSessionOrFinish(0);
    return;
  }
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  ITreeCharacteristicsJob* treeJob = TreeJob();
  if (!job.Peek() || !treeJob) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const CTTPtr<CSyncSuperTreeDoc> superTree = GetSuperTree();
  const CAssociationSettings* settings = job.Peek()->Settings();
  // A winner counts only when it is the id of this very super tree; DIRECTION_OMBRIX is not taken
  // as a tree id.
  if (settings && settings->winner_tree_id.Peek() && superTree.Peek()) {
    const CID winner = settings->winner_tree_id.Peek()->IDValue();
    // The winning tree keeps its metadata as it is.
    if (winner != DIRECTION_OMBRIX && winner == superTree.Peek()->m_cidTreeID) {
      CloseSessionOrFinish(0);
      return;
    }
  }
  // Tested before the state is serialised, so a waiting tree holds no document in memory. The mark
  // is what LetNextTreeSaveState looks for.
  if (OtherTreeSavesState()) {
    m_bWaitsToSaveState = true;
    return;
  }
  {
    qv::BusyScope busy;
    AddStatusMessage(GetLocText(CID("msg_preparing_config_data")), 1000);
  }
  if (HasPendingError()) return;
  // No state is written here, yet the session is closed with changes applied and the tree is
  // counted in the progress, just as after a started save.
  if (RunLeftEveryStateAsStored(*job.Peek())) {
    if (qv::AddFinishedTreeProgress(treeJob->Progress())) treeJob->OnProgressStateChanged();
    CloseSessionOrFinish(1);
    return;
  }
  CMetadata* metadata = m_MetadataPtr.Peek();
  CSyncGraph* graph = treeJob->GetJoinedGraph();
  if (!QV_CHECK(metadata) || !graph || !m_SyncItemCharacteristicsPtr.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The loaded metadata object is filled again with this run's data: the job's joined graph, the
  // current item states and the time the reading began. The next run gets that time back as
  // m_Clock.lastReading. The states of the last run stay reachable through
  // m_LastTimeItemCharacteristicsPtr, which FinishPreparing set.
  metadata->m_GraphPtr = CTTPtr<CSyncGraph>(graph);
  metadata->m_SyncItemCharacteristicsPtr = m_SyncItemCharacteristicsPtr;
  metadata->m_nReadingStarted = static_cast<int64_t>(m_Clock.reading);
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  qv::ComPtr<qv::ISyncBuffer> document;
  std::string reason;
  {
    // Errors raised while serialising are gathered in this context and become the reason in the
    // status message. Two texts "a" and "b" give "a; b".
    ScopedErrorContext serialising;
    CTTPtr<CXMLWriter> writer;
    writer.MakeNew();
    // The packing form is the one the state file was read in, as set by OnMetadataPrepared, or the
    // one in force for new metadata.
    if (!writer.Peek()->StandartSerialize(DaValue::Strong(metadata), document,
                                          m_nMetadataPackingType))
      document.Reset();
    for (const std::string& text : serialising.ErrorTexts())
      reason += (reason.empty() ? "" : "; ") + text;
  }
  if (!document) {
    // The state file stays as the last run saved it; without this the tree
    // would wait for a save that never starts, and the run for the tree.
    AddStatusMessage(GetLocText1(CID("msg_state_not_saved"), reason), kStateNotSavedSeverity);
    CloseSessionOrFinish(0);
    return;
  }
  // The slot served the loading operation during preparing. It was emptied before the root was
  // read, as AddOperation makes an operation only for an empty slot and the cast would fail on one
  // of another class.
  auto* save = dynamic_cast<CSlnManageMetadataChunks*>(AddOperation(
      m_spSerializeMetadata, kSlotSerializeMetadata, CSlnManageMetadataChunks::ClassKey(), kPlace));
  if (!save) return;
  save->ResetSolutionState();
  save->SetPhysicalSystem(m_spPhysicalSystem);
  // Zero makes this a save; CheckAndStartCombiningMetadata sets one on the same class of operation
  // to fetch the chunks.
  save->m_bGetChunks = 0;
  save->m_StrCacheFolder = GetMetadataChunkCacheFolder();
  // The storage's listing order first, then this run's uploads, oldest first.
  save->m_lChunkNames.assign(m_lMetadataChunkNames.rbegin(), m_lMetadataChunkNames.rend());
  save->SetDataValue(DaValue(static_cast<qv::IComUnknown*>(document.Get())));
  save->m_DaMethodOnFinishedNotify = DaValue(M_OnMetadataFinalized);
  document.Reset();
  // Set before the operation starts, because OnMetadataFinalized takes the flag back and would
  // miss it if the operation reported within the call.
  m_bStateBeingSaved = true;
  save->SetTargetState(kOperationDone);
  if (qv::AddFinishedTreeProgress(treeJob->Progress())) treeJob->OnProgressStateChanged();
}

void CSlnConcreteTree::OnMetadataFinalized() {
  // Declared before `next` and so destroyed after it: the tree is still held when the destructor
  // of `next` starts the waiting tree.
  const CSPtr self(this);
  // Whichever way this tree goes on, a tree waiting to write its state starts then.
  struct NextTree {
    CSlnConcreteTree& tree;
    bool due;
    // By now the exchange below has cleared m_bStateBeingSaved. Otherwise the tree being started
    // would find this one still saving and go back to waiting.
    ~NextTree() {
      if (due) tree.LetNextTreeSaveState();
    }
  } next{*this, std::exchange(m_bStateBeingSaved, false)};
  auto* save = dynamic_cast<CSlnManageMetadataChunks*>(m_spSerializeMetadata.Get());
  // An operation that is gone or fell back below kPrepared was broken off, not finished; the tree
  // becomes inactive and the cached chunks stay.
  if (!save || save->CurrentState() < kPrepared) {
    SetCurrentState(kInactive);
    return;
  }
  if (m_TargetState < kFinished) {
    SetCurrentState(kIdle);
    return;
  }
  // After a failed write the local records and fetched chunks wait for the
  // next run, which folds them in again.
  if (save->m_bSucceeded) {
    // The written state now holds the records of the local file and of the fetched chunks, so the
    // whole cache folder can go. An empty name must not reach the deletion.
    const std::string folder = GetMetadataChunkCacheFolder();
    if (!folder.empty()) DeleteFolderTree(folder);
  }
  CloseSessionOrFinish(1);
}

// `commit` ends up in the close operation's m_bApplyChanges. With a session the tree reaches
// kFinished later, in OnCloseSessionFinished; without one it does so here.
void CSlnConcreteTree::CloseSessionOrFinish(int32_t commit) {
  // A session that opened is closed, also one of a folder that left the run.
  if (m_spSlnCloseSession) {
    StartClosingSession(commit);
    return;
  }
  // OnTreeCharacteristicsPrepared makes the close operation as soon as a session opens, so a tree
  // without one should have no usable device.
  QV_CHECK(!IsTreeDeviceReady());
  RemoveTreeOperations();
  SetCurrentState(kFinished);
}

bool CSlnConcreteTree::StartClosingSession(int32_t commit) {
  auto* close = dynamic_cast<CSlnCloseSession*>(m_spSlnCloseSession.Get());
  if (!QV_CHECK(close)) return true;
  // A close that is running or done is left alone, and its first `commit` stands. If it was
  // started with 1 and the user then stops the job, the call with 0 changes nothing.
  if (close->CurrentState() > kOperationRunning - 1) return true;
  close->ResetSolutionState();
  close->m_bApplyChanges = commit;
  close->SetTargetState(kOperationDone);
  return true;
}

// The report of the close operation, after a normal finish and after a stop alike. The forced
// close is tested before the target state, since a stopped tree ends through EndForcedClose and
// not as finished.
void CSlnConcreteTree::OnCloseSessionFinished() {
  auto* close = dynamic_cast<CSlnCloseSession*>(m_spSlnCloseSession.Get());
  if (!close || close->CurrentState() <= kOperationRunning) {
    SetCurrentState(kInactive);
    return;
  }
  // Done ahead of the branches, so changes the storage made to the path's characteristics are also
  // taken over after a stop.
  CaluculateChangedPathCharacteristics();
  if (IsForcedCloseUnderWay()) {
    EndForcedClose();
    return;
  }
  // The state is set before the job is told, so the job finds the tree already finished or idle
  // when it looks.
  if (m_TargetState >= kFinished) {
    RemoveTreeOperations();
    SetCurrentState(kFinished);
  } else {
    SetCurrentState(kIdle);
  }
  if (ITreeCharacteristicsJob* job = TreeJob())
    job->CloseSessionForTreeCharacteristic(*this);
  else
    QV_GENERAL_ERROR("CSlnConcreteTree::OnCloseSessionFinished");
}

int32_t CSlnConcreteTree::CaluculateChangedPathCharacteristics() {
  // Zero from the start: without a tree document or an open storage the path counts as unchanged.
  m_bPathCharacteristicsChanged = 0;
  const CTTPtr<CSyncTreeDoc> document = GetTreeDoc();
  if (!document.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::CaluculateChangedPathCharacteristics");
    return 0;
  }
  if (m_spPhysicalSystem)
    m_bPathCharacteristicsChanged =
        qv::ChangeTreeCharacteristicsFromPhysicalSystem(*document.Peek(), m_spPhysicalSystem.Get());
  return m_bPathCharacteristicsChanged;
}

// The answer follows the device state. While it is unknown the session may still be opening; when
// it is present the session is open; when it is absent there is something to close only if a close
// operation exists.
int32_t CSlnConcreteTree::ForceCloseSession(const CThreadTaskFunc* task) {
  const CTTPtr<CSyncTreeDoc> document = GetTreeDoc();
  if (!document.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::ForceCloseSession");
    return kNothingToClose;
  }
  switch (document.Peek()->GetDeviceState()) {
    case CSyncTreeDoc::kDeviceUnknown: {
      auto* session = dynamic_cast<CSlnSystemOperation*>(m_spSlnCreateSession.Get());
      if (session && session->m_StdErrorPtr.Peek()) return kCannotCloseNow;
      if (session && task && session->m_ThreadTaskFuncPtr.Peek() == task) {
        // No close is started here. The saved states make IsForcedCloseUnderWay true, and
        // OnTreeCharacteristicsPrepared then closes the session if it did open.
        SaveStatesForForcedClose();
        return kClosing;
      }
      return kNothingToClose;
    }
    case CSyncTreeDoc::kDevicePresent:
      break;
    default:
      // A folder that left the run still holds its session.
      if (!m_spSlnCloseSession) return kCannotCloseNow;
      break;
  }
  if (m_CurrentState == kFinished) return kNothingToClose;
  // Saved before the close starts: the saved states send OnCloseSessionFinished to EndForcedClose
  // and make reports of the loading steps that still come in return without effect.
  SaveStatesForForcedClose();
  StartClosingSession(0);
  return kClosing;
}

bool CSlnConcreteTree::CreateChangePolicy(int32_t policy) { return CreatePolicy(true, policy); }
bool CSlnConcreteTree::CreateDeletePolicy(int32_t policy) { return CreatePolicy(false, policy); }

// `replaced` chooses between the policy for changed files (true) and the one for deleted files
// (false), and with it the settings, the operation slot and the kind passed on. A false answer
// means that no operation was started.
bool CSlnConcreteTree::CreatePolicy(bool replaced, int32_t policy) {
  const char* place =
      replaced ? "CSlnConcreteTree::CreateChangePolicy" : "CSlnConcreteTree::CreateDeletePolicy";
  const uint64_t now = qv::CurrentFileTime();
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  const CTTPtr<CSyncSuperTreeDoc> superTree = GetSuperTree();
  // The super tree is required only for a user location. The other policies pass NullCID in its
  // place below.
  if (!job.Peek() || (policy == qv::kPolicyUserLocation && !superTree.Peek())) {
    QV_GENERAL_ERROR("CSlnConcreteTree::GetCustomizePolicy");
    QV_GENERAL_ERROR(place);
    return false;
  }
  std::string pattern;
  if (!qv::UserLocationPattern(job.Peek()->Settings(), replaced, policy, job.Peek()->JobID(),
                               superTree.Peek() ? superTree.Peek()->m_cidTreeID : NullCID,
                               pattern)) {
    QV_GENERAL_ERROR("CSlnConcreteTree::GetCustomizePolicy");
    QV_GENERAL_ERROR(place);
    return false;
  }
  int32_t kind = 0;
  int64_t value = 0;
  if (!job.Peek()->Settings() ||
      !qv::PreviousVersionSettings(*job.Peek()->Settings(), replaced, kind, value)) {
    QV_GENERAL_ERROR("CSlnConcreteTree::GetPreviousVersionSettings");
    return false;
  }
  return replaced ? CreatePolicySolution(m_spSlnChangeVerPolicy, kSlotChangeVerPolicy, true, policy,
                                         now, pattern, kind, value)
                  : CreatePolicySolution(m_spSlnDeleteVerPolicy, kSlotDeleteVerPolicy, false,
                                         policy, now, pattern, kind, value);
}

// True means that the operation was started or is still running, not that the policy is ready. A
// running operation keeps the values it began with; a finished one is initialised afresh and run
// again.
bool CSlnConcreteTree::CreatePolicySolution(CSPtr& slot, const CID& memberKey, bool replaced,
                                            int32_t policy, uint64_t time,
                                            const std::string& pattern, int32_t cleanUpKind,
                                            int64_t cleanUpValue) {
  constexpr const char* kPlace = "CSlnConcreteTree::CreatePolicySolution";
  auto* operation = dynamic_cast<CSlnChangeVersioningPolicy*>(
      AddOperation(slot, memberKey, CSlnChangeVersioningPolicy::ClassKey(), kPlace));
  if (!operation) return false;
  if (operation->CurrentState() == kOperationRunning) return true;
  if (!operation->Initialize(this,
                             replaced ? CSlnChangeVersioningPolicy::kChangePolicy
                                      : CSlnChangeVersioningPolicy::kDeletePolicy,
                             policy, time, pattern, cleanUpKind, cleanUpValue))
    return false;
  operation->ResetSolutionState();
  operation->SetTargetState(kOperationDone);
  return true;
}
