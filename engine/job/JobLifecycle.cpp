// A job's life in the solution tree: reading it from the profile, activation
// with its message views, the start of a run, deactivation, and the changes of
// its folders.
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/ProcessEnd.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/Scheduler.h"
#include "messages/OrderGenerators.h"
#include "messages/UserMessagesOrderMap.h"
#include "storage/locations/LegIdentity.h"
#include "storage/locations/LegKinds.h"

namespace {

// Information messages carry severity 3000, just below this minimum, so they stay outside the
// important range. A severity of 7000 lies in both the important and the error range.
constexpr int32_t kImportantSeverity = 3001;
constexpr int32_t kErrorSeverity = 6501;
constexpr int32_t kHighestSeverity = 10000;

// The callback returns true so that the walk goes on to the next folder; returning false ends it,
// as the search for a winner in Deserialize does.
void WatchFolders(CSlnDoAssocSync& job, bool start) {
  ForEachSuperTree(job, [&](CSyncSuperTreeDoc& superTree) {
    superTree.InitializeFolderChangeNotification(start, &job);
    return true;
  });
}

// The item controllers of a run hang below the job under the key of an empty location.
DaValue RootItemKey() { return DaValue(qv::LegKindIdentity(qv::leg::kEmpty)); }

}  // namespace

// Deactivation comes before the parent is released, because DeactivateSolution reports an error
// and gives up when the job has no parent. The base class unregisters last, once the children are
// gone.
void CSlnDoAssocSync::UnregisterObjectID() {
  WatchFolders(*this, false);
  if (m_ParentSolutionPtr) {
    DeactivateSolution();
    m_ParentSolutionPtr.Release();
  }
  RemoveAllChildSolutions();
  CFuncWEvents::UnregisterObjectID();
}

// Returns 1 when the job is ready and 0 on failure. A job needs at least two folders: a stored
// list with none or one is dropped whole and replaced by two new folders.
int CSlnDoAssocSync::Deserialize(CReadingContext&) {
  if (GetSuperTreeCount() < 2) {
    m_SuperTreesPtr.Release();
    for (int i = 0; i < 2; ++i) {
      CTTPtr<CSyncSuperTreeDoc> created;
      CreateNewSuperTree(created);
      if (HasPendingError()) return 0;
    }
  }
  auto* superTrees = qv::detail::TypedObjectOf<CUnivOrderedMap>(DaValue(m_SuperTreesPtr));
  if (!superTrees) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::Deserialize");
    return 0;
  }
  // Older profiles marked the winning folder in its own settings.
  CID winner = NullCID;
  // The walk ends at the first folder with a nonzero mark. That mark is set to 0 as the folder's
  // ID moves to the job's settings, so it cannot override a winner chosen there later.
  ForEachSuperTree(*this, [&](CSyncSuperTreeDoc& superTree) {
    CIntOptionNode* alwaysWinner =
        superTree.m_Settings.Peek() ? superTree.m_Settings.Peek()->AlwaysWinner.Peek() : nullptr;
    if (!alwaysWinner || alwaysWinner->IntValue() == 0) return true;
    winner = superTree.m_cidTreeID;
    alwaysWinner->SetIntValue(0);
    return false;
  });
  if (!winner.IsNull() && m_Settings.Peek() && m_Settings.Peek()->winner_tree_id.Peek())
    m_Settings.Peek()->winner_tree_id.Peek()->SetIDValue(winner);
  RenewThreadCriterion();
  ConnectSettings();
  return 1;
}

void CSlnDoAssocSync::ActivateSolution() {
  SetCurrentState(kIdle);
  if (!m_UserMessagesPtr.Peek()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::ActivateSolution");
    return;
  }
  // Each row describes one message view: where it is kept, what orders it, its severity range, its
  // collection flag and whether it follows later changes. The range is used only by rows with a
  // severity generator; the zeros in the others are not read.
  const struct {
    CSPtr* view;
    CID generator;
    int32_t minSeverity;
    int32_t maxSeverity;
    int32_t collection;
    bool followed;
  } views[] = {
      {&m_ImportantMessagesOrderPtr, CSeverityOrderGenerator::ClassKey(), kImportantSeverity,
       kHighestSeverity, 0, true},
      {&m_InformationMessagesOrderPtr, CAutomaticallyRetryOrderGenerator::ClassKey(), 0, 0, 0,
       true},
      {&m_ErrorMessagesOrderPtr, CSeverityOrderGenerator::ClassKey(), kErrorSeverity,
       kHighestSeverity, 0, true},
      {&m_FindMessagesOrderPtr, CFindOrderGenerator::ClassKey(), 0, 0, kCollectionFound, false},
  };
  for (const auto& v : views) {
    CTTPtr<CUserMessagesOrderMap> view(CreateObjectByClassKey(CUserMessagesOrderMap::ClassKey()));
    CTTPtr<CUserMessagesOrderGenerator> generator(CreateObjectByClassKey(v.generator));
    if (!view.Peek() || !generator.Peek()) {
      QV_GENERAL_ERROR("CSlnDoAssocSync::ActivateSolution");
      return;
    }
    // The generator gets its job, collection flag and range before FillFromMap hands it to the
    // view, so the view never works with a half-configured generator.
    generator.Peek()->SetJob(DaValue::Weak(this));
    generator.Peek()->m_nCollectionFlag = v.collection;
    if (auto* severities = dynamic_cast<CSeverityOrderGenerator*>(generator.Peek())) {
      severities->m_nMinSeverity = v.minSeverity;
      severities->m_nMaxSeverity = v.maxSeverity;
    }
    view.Peek()->FillFromMap(CSPtr(generator.Peek()));
    *v.view = CSPtr(view.Peek());
    // The find view stops here: the job neither listens to it nor attaches it to the message map.
    if (!v.followed) continue;
    // The job subscribes before the view is attached, so it also hears of changes the view reports
    // while attaching.
    for (const CID& event : {M_OnNewItem, M_OnRemoveItem, M_OnChangeItem})
      AddEventHandler(view.Peek(), event, this);
    view.Peek()->AttachToMap(CSPtr(m_UserMessagesPtr.Peek()));
  }
  if (HasPendingError()) return;
  UpdateUndefinedTreeAttribute();
  UpdateCommandStatusAttributes();
}

// Applies only while the whole solution is stopping and no folder session is open. The run's item
// tree is then detached from the job and kept alive until the process ends, so the later clean-up
// does not have to take it apart item by item.
void CSlnDoAssocSync::LeaveRunToProcessEnd() {
  const CSlnRoot* root = CSlnRoot::Find();
  if (!root || !root->m_bStopping) return;
  if (m_OpenSessionTreesPtr.Peek() && m_OpenSessionTreesPtr.Peek()->GetCount() > 0) return;
  const DaValue key = RootItemKey();
  CSPtr items = GetChildSolution(key);
  if (!items) return;
  // The local pointer still holds the tree, so clearing the job's entry detaches it without
  // destroying it.
  SetChildSolution(key, CSPtr());
  qv::KeepUntilProcessEnd(std::move(items));
  // Its messages, one for every item, go with it.
  if (m_UserMessagesPtr.Peek()) qv::KeepUntilProcessEnd(CSPtr(m_UserMessagesPtr.Peek()));
}

// Stop may return while sessions are still closing; LeaveRunToProcessEnd then sees them open and
// leaves the items to the ordinary removal below.
void CSlnDoAssocSync::DeactivateSolution() {
  if (m_OpenSessionTreesPtr.Peek() && m_OpenSessionTreesPtr.Peek()->GetCount() > 0) {
    Stop();
    if (HasPendingError()) return;
  }
  WatchFolders(*this, false);
  if (CScheduler* scheduler = FindGlobalObject<CScheduler>()) scheduler->RemoveOwner(this);
  if (!Parent()) {
    QV_GENERAL_ERROR("CSlnDoChildrenSync::DeactivateSolution");
    return;
  }
  // Must precede the calls that give the children a new target and remove them, since those would
  // otherwise work through the tree that is to be left alone.
  LeaveRunToProcessEnd();
  SetChildrenTargetState(kNoWork);
  ResetSolutionState();
  RemoveAllChildSolutions();
  SetCurrentState(kInactive);
  m_ChildrenMapPtr.Release();
}

// Only the target of a going run is handled here; every other target is left to the base class.
// The first command creates the root item and gives it the children's target. A later command
// finds the root under the same key and keeps it, and StartCommand passes the new target on
// through SetChildrenTargetState.
void CSlnDoAssocSync::ContinueToTargetState() {
  if (m_TargetState != kRunGoingOn) {
    CSlnDoChildrenSync::ContinueToTargetState();
    return;
  }
  SetCurrentState(kRunStarting);
  const DaValue key = RootItemKey();
  if (!GetChildSolution(key)) {
    CTTPtr<CSlnDoItemSync> root(CreateObjectByClassKey(CSlnDoItemSync::ClassKey()));
    if (!root.Peek()) {
      QV_GENERAL_ERROR("CSlnDoAssocSync::ContinueToTargetState");
      return;
    }
    // The root item learns its job before activation, so the link is already there when activation
    // runs.
    root.Peek()->m_SlnDoAssocSyncWPtr.Assign(this);
    ActivateChildSolution(key, CSPtr(root.Peek()));
    if (HasPendingError()) return;
    root.Peek()->SetTargetState(m_TargetStateForChildren);
  }
  SetCurrentState(kRunGoingOn);
}

void CSlnDoAssocSync::MOnSyncTreeChanged(DaValueList& in, DaValueList&) {
  const DaValue flag = in.LookupByKey(PR_Def);
  // A missing flag counts as 1 and ends the run; with a flag of 0, for example, the run continues
  // and only the event is passed on. The new run number is taken after the stop, so tasks still
  // left from the stopped run carry the old one.
  if (!flag.IsNotNull() || (flag.IsInteger() && flag.GetInt() == 1)) {
    Stop();
    UpdateUndefinedTreeAttribute();
    UpdateCommandStatusAttributes();
    RenewThreadCriterion();
  }
  FireEventByKey(M_OnSyncAssocChanged);
}

// Stops the run first, as it was started for the old set of folders. The new folder gets one tree,
// whose changes the job listens to. The caller's pointer is set only on success, after the event
// has fired.
bool CSlnDoAssocSync::CreateNewSuperTree(CTTPtr<CSyncSuperTreeDoc>& created) {
  Stop();
  if (!m_SuperTreesPtr) m_SuperTreesPtr = CreateObjectByClassKey(CUnivOrderedMap::ClassKey());
  auto* superTrees = qv::detail::TypedObjectOf<CUnivOrderedMap>(DaValue(m_SuperTreesPtr));
  CTTPtr<CSyncSuperTreeDoc> superTree(CreateObjectByClassKey(CSyncSuperTreeDoc::ClassKey()));
  if (HasPendingError() || !superTrees || !superTree.Peek()) return false;
  superTrees->AddTail(DaValue(superTree));
  CTTPtr<CSyncTreeDoc> tree(CreateObjectByClassKey(CSyncTreeDoc::ClassKey()));
  if (HasPendingError() || !tree.Peek()) return false;
  superTree.Peek()->AddTail(DaValue(tree));
  AddEventHandler(tree.Peek(), M_OnSyncTreeChanged, this);
  if (HasPendingError()) return false;
  FireEventByKey(M_OnSyncAssocChanged);
  created = superTree;
  return true;
}

void CSlnDoAssocSync::RemoveSuperTreeFromAssoc(CSyncSuperTreeDoc* superTree) {
  Stop();
  if (!m_SuperTreesPtr) m_SuperTreesPtr = CreateObjectByClassKey(CUnivOrderedMap::ClassKey());
  auto* superTrees = qv::detail::TypedObjectOf<CUnivOrderedMap>(DaValue(m_SuperTreesPtr));
  // Only a folder in this job's own list may be removed; anything else is reported and the list
  // stays as it was.
  if (!superTrees || !superTree || !superTrees->Contains(DaValue(CSPtr(superTree)))) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::RemoveSuperTreeFromAssoc");
    return;
  }
  superTrees->LSet(DaValue(CSPtr(superTree)), DaValue());
  if (!HasPendingError()) FireEventByKey(M_OnSyncAssocChanged);
}

// A job without a folder list counts as having 0 folders, which makes Deserialize create the first
// two.
int64_t CSlnDoAssocSync::GetSuperTreeCount() const {
  const auto* superTrees = qv::detail::TypedObjectOf<CFuncListBase>(DaValue(m_SuperTreesPtr));
  return superTrees ? superTrees->GetCount() : 0;
}

// A job without a folder list is undefined, and so is one with any folder whose paths are
// incomplete; the walk ends at the first such folder. Call this before
// UpdateCommandStatusAttributes, because GetUserCommandStatus reads this attribute and refuses to
// analyse, synchronise or stop while it is set.
void CSlnDoAssocSync::UpdateUndefinedTreeAttribute() {
  bool undefined = !m_SuperTreesPtr;
  ForEachSuperTree(*this, [&](CSyncSuperTreeDoc& superTree) {
    undefined = undefined || !superTree.AreAllTreePathsDefined();
    return !undefined;
  });
  SetStatusAttributeAndNotify(kAttributeUndefinedTree, undefined ? 1 : 0);
}

void CSlnDoAssocSync::UpdateCommandStatusAttributes() {
  SetStatusAttributeAndNotify(kAttributeCanAnalyse, GetUserCommandStatus(COMMAND_ANALYZE) ? 1 : 0);
  SetStatusAttributeAndNotify(kAttributeCanSynchronise,
                              GetUserCommandStatus(COMMAND_SYNCHRONIZE) ? 1 : 0);
  SetStatusAttributeAndNotify(kAttributeCanStop, GetUserCommandStatus(COMMAND_STOP) ? 1 : 0);
}

// Does nothing for a job without a criterion.
void CSlnDoAssocSync::RenewThreadCriterion() {
  if (m_ThreadCriterionPtr.Peek()) m_ThreadCriterionPtr.Peek()->StartNewRun();
}
