/*
 * Turns an item's winner into at most one operation per folder and runs these one after another.
 * RecalculateDoItemAction drops the old plan and chooses an operation for each folder; AddAction
 * builds it, and InitilalizeSolution enters it in the job's totals and activates it as a child
 * under the folder's key. RemoveChildSolution takes the amounts off again, so the two must stay
 * mirror images. A target of kOperationDone starts RunNextAction, and the state changes of the
 * children lead back to it until no idle operation is left. Winner and compare IDs must be settled
 * before the plan is built.
 */
#include "engine/decisions/SlnItemActions.h"

#include <vector>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/ActionFactory.h"
#include "engine/decisions/DecidedItem.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/ItemCopies.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/solution/ItemJob.h"
#include "engine/solution/SlnOperations.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CSlnItemActions)
QV_REGISTER_OPERATION_PARENT(CSlnItemActions)

namespace {

constexpr const char* kRecalculate = "CSlnItemActions::RecalculateDoItemAction";
constexpr const char* kAddForTree = "CSlnItemActions::AddActionForTree";
constexpr const char* kAddSpecial = "CSlnItemActions::AddActionForSpecialStorageState";
constexpr const char* kInitialize = "CSlnItemActions::InitilalizeSolution";
constexpr const char* kRemove = "CSlnItemActions::RemoveChildSolution";
constexpr CID kFolderNotEmptied("msg_err_folder_not_emptied");
constexpr CID kParentIsAFile("msg_err_parent_is_file");

// A missing state or a failed query counts as no special state.
bool HasSpecialStorageState(CSlnConcreteItem& copy) {
  CSyncItemBaseCharacteristics* state = copy.m_SyncItemCharacteristicsPtr.Peek();
  int32_t special = 0;
  return state && state->GetStorageSpecialState(special) && special != 0;
}

// The job's trees that keep special storage states, during a run.
const CUnivMap* RunTrees(qv::IItemJob* job) {
  CFunc* map = job ? job->RunTrees() : nullptr;
  return LiveCast<CUnivMap>(map);
}

// Returns the size and hands the kind out through the parameter; callers must leave the size
// uncounted when the kind is kNoDataSize.
int64_t StatisticsOf(CSlnSystemOperation& operation, int32_t& kind) {
  uint64_t size = 0;
  kind = operation.GetDataSize(size);
  return static_cast<int64_t>(size);
}

// Copies the entries out of the map, because RunNextAction removes children while it walks them,
// which would disturb a position in the map itself.
std::vector<std::pair<DaValue, CSPtr>> Entries(const CSPtr& map) {
  std::vector<std::pair<DaValue, CSPtr>> entries;
  const auto* children = dynamic_cast<const CUnivMap*>(map.Get());
  for (Position at = children ? children->GetStartPosition() : nullptr; at;) {
    DaValue key, value;
    children->GetNextAssoc(at, key, value);
    entries.emplace_back(key, value.GetSPtr());
  }
  return entries;
}

}  // namespace

// Can give null, so callers test the result before use.
qv::DecidedItem* CSlnItemActions::OwnerItem() const {
  CFunc* owner = m_OwnerItemWPtr.Get();
  return LiveCast<qv::DecidedItem>(owner);
}

CIPtr<qv::IItemJob> CSlnItemActions::GetAssocSync() const {
  qv::DecidedItem* owner = OwnerItem();
  return owner ? owner->GetAssocSync() : CIPtr<qv::IItemJob>();
}

CSlnSystemOperation* CSlnItemActions::ActionFor(CSyncSuperTreeDoc* superTree) {
  return superTree
             ? dynamic_cast<CSlnSystemOperation*>(GetChildSolution(DaValue::Weak(superTree)).Get())
             : nullptr;
}

CSlnSystemOperation* CSlnItemActions::FirstAction() {
  for (const auto& [key, child] : Entries(m_ChildrenMapPtr))
    if (auto* action = dynamic_cast<CSlnSystemOperation*>(child.Get())) return action;
  return nullptr;
}

CSlnSystemOperation* CSlnItemActions::FirstFailedAction() {
  for (const auto& [key, child] : Entries(m_ChildrenMapPtr))
    if (auto* action = dynamic_cast<CSlnSystemOperation*>(child.Get());
        action && action->m_StdErrorPtr)
      return action;
  return nullptr;
}

void CSlnItemActions::RecalculateDoItemAction() {
  // The old operations must go first, since the new ones are stored under the same folder keys.
  RemoveAllChildSolutions();
  if (HasPendingError()) return;
  qv::DecidedItem* owner = OwnerItem();
  if (!owner || !owner->m_DaWinner.IsNotNull()) {
    QV_GENERAL_ERROR(kRecalculate);
    return;
  }
  const CSPtr hold(&owner->Node());
  const DaValue winner = owner->m_DaWinner;
  // A winner that is not a key refers to a folder. That case and WIN_REMOVE_ALL look at each copy
  // of the item.
  if (!winner.IsKey() || qv::IsFixedWinner(winner, WIN_REMOVE_ALL)) {
    if (!owner->Copies()) {
      QV_GENERAL_ERROR(kRecalculate);
      return;
    }
    for (const qv::FolderCopy& entry : qv::ConcreteItemsInJobOrder(*owner)) {
      AddActionForTree(entry.copy.Peek(), entry.superTree.Peek());
      if (HasPendingError()) return;
    }
    return;
  }
  // With WIN_NO_SYNC just the special storage states are handled; another fixed winner leaves the
  // plan empty.
  if (!qv::IsFixedWinner(winner, WIN_NO_SYNC)) return;
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  const CUnivMap* runTrees = RunTrees(job.Peek());
  // The cast only serves the pointer type, as Entries does not change the map. A null map gives no
  // entries.
  for (const auto& [key, tree] : Entries(CSPtr(const_cast<CUnivMap*>(runTrees)))) {
    AddActionForSpecialStorageState(dynamic_cast<CSlnConcreteItem*>(tree.Get()),
                                    qv::SuperTreeOf(key));
    if (HasPendingError()) return;
  }
}

void CSlnItemActions::AddActionForTree(CSlnConcreteItem* copy, CSyncSuperTreeDoc* superTree) {
  qv::DecidedItem* owner = OwnerItem();
  if (!copy || !superTree || !owner || !owner->m_DaWinner.IsNotNull()) {
    QV_GENERAL_ERROR(kAddForTree);
    return;
  }
  const DaValue& winner = owner->m_DaWinner;
  // The winning folder already holds the wanted state, so at most its special storage state needs
  // an operation, and that only when the folder is among the job's run trees.
  if (qv::SuperTreeOf(winner) == superTree && !winner.IsKey()) {
    const CIPtr<qv::IItemJob> job = GetAssocSync();
    const CUnivMap* runTrees = RunTrees(job.Peek());
    if (runTrees && runTrees->Lookup(DaValue::Weak(superTree)) && HasSpecialStorageState(*copy))
      Create_SpecialStorageState(copy, superTree);
    return;
  }
  if (!copy->IsTreeDeviceReady()) return;
  // Must come before the winner's copy is looked up: a fixed winner has no folder, so the lookup
  // would give null and be reported as an error.
  if (qv::IsFixedWinner(winner, WIN_REMOVE_ALL)) {
    Create_DeleteAction(copy, superTree);
    return;
  }
  CSlnConcreteItem* winnerCopy = qv::ConcreteItemIn(*owner, qv::SuperTreeOf(winner));
  // Both copies need a compare ID by now; a copy that was never compared is an error, not a
  // difference.
  if (!winnerCopy || !winnerCopy->m_SyncItemCompareID.IsKey() ||
      !copy->m_SyncItemCompareID.IsKey()) {
    QV_GENERAL_ERROR(kAddForTree);
    return;
  }
  // Equal IDs mean equal states. If the winner has ID 1 and two other folders have 1 and 2, only
  // the last gets an operation.
  if (winnerCopy->m_SyncItemCompareID == copy->m_SyncItemCompareID) return;
  CSyncItemBaseCharacteristics* winnerState = winnerCopy->m_SyncItemCharacteristicsPtr.Peek();
  // The missing test has to be first, because the winner's state may be null. A missing winner
  // spreads as a deletion, a folder as a creation and a file as a copy.
  if (qv::IsMissingState(winnerState))
    Create_DeleteAction(copy, superTree);
  else if (winnerState->GetCanHaveChildrenState())
    Create_CreateAction(copy, winnerCopy, superTree);
  else
    Create_CopyAction(copy, winnerCopy, superTree);
}

// The run tree's own object is only tested for presence; the operation is made for the item's copy
// in that folder.
void CSlnItemActions::AddActionForSpecialStorageState(CSlnConcreteItem* tree,
                                                      CSyncSuperTreeDoc* superTree) {
  qv::DecidedItem* owner = OwnerItem();
  CSlnConcreteItem* copy = owner && superTree ? qv::ConcreteItemIn(*owner, superTree) : nullptr;
  if (!tree || !copy) {
    QV_GENERAL_ERROR(kAddSpecial);
    return;
  }
  if (copy->IsTreeDeviceReady() && HasSpecialStorageState(*copy))
    Create_SpecialStorageState(copy, superTree);
}

// Common end of the Create_ methods: `place` names the calling one in the error report, and
// `winnerCopy` is null for operations that need no source. Returns 1 once the operation is active,
// 0 on failure.
int CSlnItemActions::AddAction(const CID& classKey, const char* place, CSlnConcreteItem* copy,
                               CSlnConcreteItem* winnerCopy, CSyncSuperTreeDoc* superTree) {
  const CTTPtr<CSlnSystemOperation> action =
      copy ? qv::MakeAction(classKey, *copy, winnerCopy) : CTTPtr<CSlnSystemOperation>();
  if (!action.Peek() || action.Peek()->IsDestroyed()) {
    QV_GENERAL_ERROR(place);
    return 0;
  }
  return InitilalizeSolution(action.Peek(), superTree);
}

int CSlnItemActions::Create_CreateAction(CSlnConcreteItem* copy, CSlnConcreteItem* winnerCopy,
                                         CSyncSuperTreeDoc* superTree) {
  return AddAction(qv::kCreateFolderAction, "CSlnItemActions::Create_CreateAction", copy,
                   winnerCopy, superTree);
}

int CSlnItemActions::Create_DeleteAction(CSlnConcreteItem* copy, CSyncSuperTreeDoc* superTree) {
  return AddAction(qv::kDeleteAction, "CSlnItemActions::Create_DeleteAction", copy, nullptr,
                   superTree);
}

int CSlnItemActions::Create_CopyAction(CSlnConcreteItem* copy, CSlnConcreteItem* winnerCopy,
                                       CSyncSuperTreeDoc* superTree) {
  return AddAction(qv::kCopyAction, "CSlnItemActions::Create_CopyAction", copy, winnerCopy,
                   superTree);
}

int CSlnItemActions::Create_SpecialStorageState(CSlnConcreteItem* copy,
                                                CSyncSuperTreeDoc* superTree) {
  return AddAction(qv::kSpecialStateAction, "CSlnItemActions::Create_SpecialStorageState", copy,
                   nullptr, superTree);
}

int CSlnItemActions::InitilalizeSolution(CSlnSystemOperation* operation,
                                         CSyncSuperTreeDoc* superTree) {
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (!operation || !job.Peek()) {
    QV_GENERAL_ERROR(kInitialize);
    return 0;
  }
  job.Peek()->Progress().total += operation->GetProgressSize();
  operation->m_wpThreadContext.Assign(job.Peek()->ThreadCriterion());
  if (!superTree) {
    QV_GENERAL_ERROR(kInitialize);
    return 0;
  }
  int32_t kind = 0;
  const int64_t size = StatisticsOf(*operation, kind);
  if (kind != kNoDataSize) job.Peek()->AddTreeActionStatistics(superTree->m_cidTreeID, kind, size);
  operation->m_bLogActionDone = 1;
  // ActionFor looks up this same weak key, and RunNextAction turns it back into the folder, so its
  // form must not change on one side only.
  ActivateChildSolution(DaValue::Weak(superTree), CSPtr(operation));
  // An error raised during activation turns the result into 0.
  return HasPendingError() ? 0 : 1;
}

void CSlnItemActions::RemoveChildSolution(const DaValue& key) {
  CSyncSuperTreeDoc* superTree = qv::SuperTreeOf(key);
  if (!key.IsNotNull()) {
    QV_GENERAL_ERROR(kRemove);
    return;
  }
  const CSPtr child = GetChildSolution(key);
  if (auto* action = dynamic_cast<CSlnSystemOperation*>(child.Get())) {
    const CIPtr<qv::IItemJob> job = GetAssocSync();
    if (!job.Peek()) {
      QV_GENERAL_ERROR(kRemove);
      return;
    }
    // A stopping job keeps its figures as they are; the child itself is still removed below.
    if (!job.Peek()->IsStopping()) {
      if (!superTree) {
        QV_GENERAL_ERROR(kRemove);
        return;
      }
      int32_t kind = 0;
      // Kind and size are asked of the operation again, not remembered, so they must match what
      // was added for the figures to cancel out.
      const int64_t size = StatisticsOf(*action, kind);
      if (kind != kNoDataSize)
        job.Peek()->RemoveTreeActionStatistics(superTree->m_cidTreeID, kind, size);
      if (job.Peek()->TargetForItems() <= qv::IItemJob::kSynchronise) {
        const uint64_t work = action->GetProgressSize();
        uint64_t& total = job.Peek()->Progress().total;
        // The total is unsigned, so it is held at zero: 100 less 30 gives 70, but 20 less 30 gives
        // 0 where a plain subtraction would wrap to a huge number.
        total = total > work ? total - work : 0;
      }
    }
  }
  // While the count is above zero, OnChildPostStateChange ignores state changes, so a removal
  // cannot start the next operation halfway through. A count, unlike a flag, also holds for nested
  // removals.
  ++m_nRemoving;
  CSlnWChildMap::RemoveChildSolution(key);
  --m_nRemoving;
}

void CSlnItemActions::SetTargetState(int32_t state) {
  if (state != m_TargetState) {
    const int32_t previous = m_TargetState;
    m_TargetState = state;
    OnTargetStateChange(previous);
  }
  // Nothing to start when the state is already reached, when the target is idle or lower, or when
  // an odd current state lies just one below the target and so counts as under way.
  if (m_CurrentState == state || state <= kIdle ||
      ((m_CurrentState & 1) != 0 && m_CurrentState == state - 1))
    return;
  QV_CHECK(state == kOperationDone);
  // Set before the walk, because RunNextAction may go straight to kOperationDone when the plan is
  // empty.
  SetCurrentState(kOperationRunning);
  RunNextAction();
}

void CSlnItemActions::OnChildPostStateChange(const CSPtr&, int32_t) {
  if (m_nRemoving == 0) RunNextAction();
}

void CSlnItemActions::RunNextAction() {
  // A lowered target takes effect here, between operations: no further one is started.
  if (m_TargetState < kOperationDone) {
    SetCurrentState(kIdle);
    return;
  }
  // A state change that arrives after the end must not start the walk again.
  if (m_CurrentState == kOperationDone) return;
  const CSPtr self(this);
  // The walk starts from the beginning each time and finds its place by the states. With A done
  // and B and C idle, it skips A, starts B and returns; B's end brings it back to start C.
  for (const auto& [key, child] : Entries(m_ChildrenMapPtr)) {
    auto* action = dynamic_cast<CSlnSystemOperation*>(child.Get());
    if (!action) continue;
    if (action->CurrentState() == kOperationRunning) return;
    if (action->CurrentState() > kIdle) continue;
    CSyncSuperTreeDoc* superTree = qv::SuperTreeOf(key);
    // A file can take a folder's place only once the folder's children are gone, so this is
    // checked right before the start and not when the plan is made.
    if (ReplacesAFolder(*action, superTree) && !WasFolderEmptied(superTree)) {
      RefuseAction(key, kFolderNotEmptied);
      if (HasPendingError()) return;
      continue;
    }
    if (IsParentAFileIn(*action, superTree)) {
      RefuseAction(key, kParentIsAFile);
      if (HasPendingError()) return;
      continue;
    }
    action->SetTargetState(kOperationDone);
    // Leaves the walk even if the operation has already ended, as its state change has then called
    // this method again and the copied entries may be out of date.
    return;
  }
  SetCurrentState(kOperationDone);
}

bool CSlnItemActions::ReplacesAFolder(CSlnSystemOperation& action, CSyncSuperTreeDoc* superTree) {
  qv::DecidedItem* owner = OwnerItem();
  CSlnConcreteItem* copy = owner && superTree ? qv::ConcreteItemIn(*owner, superTree) : nullptr;
  // Copy operations are planned for winning files, so a folder state here means that a file is to
  // replace a folder.
  return action.GetClassKey() == qv::kCopyAction && copy &&
         qv::IsFolderState(copy->m_SyncItemCharacteristicsPtr.Peek());
}

// Depends on the children's plans having run first: a deletion still idle or running counts as not
// emptied. A folder without children passes.
bool CSlnItemActions::WasFolderEmptied(CSyncSuperTreeDoc* superTree) {
  qv::DecidedItem* owner = OwnerItem();
  if (!owner) return false;
  for (const CIPtr<qv::DecidedItem>& child : qv::ChildItems(*owner)) {
    if (!child.Peek()) return false;
    CSlnConcreteItem* childCopy = qv::ConcreteItemIn(*child.Peek(), superTree);
    // A child that is not in this folder cannot keep it from being empty.
    if (!childCopy || qv::IsMissingState(childCopy->m_SyncItemCharacteristicsPtr.Peek())) continue;
    CSlnItemActions* plan = child.Peek()->m_spSlnItemActions.Peek();
    CSlnSystemOperation* deletion = plan ? plan->ActionFor(superTree) : nullptr;
    // Being done is not enough: the deletion must also have ended without an error and be marked
    // as succeeded.
    if (!deletion || deletion->GetClassKey() != qv::kDeleteAction ||
        deletion->CurrentState() != kOperationDone || deletion->m_StdErrorPtr ||
        !deletion->m_bSucceeded)
      return false;
  }
  return true;
}

bool CSlnItemActions::IsParentAFileIn(CSlnSystemOperation& action, CSyncSuperTreeDoc* superTree) {
  const CID kind = action.GetClassKey();
  qv::DecidedItem* owner = OwnerItem();
  if ((kind != qv::kCopyAction && kind != qv::kCreateFolderAction) || !owner || !superTree)
    return false;
  // The parent's own actions ran first: a folder it was to become is one now.
  const CIPtr<qv::DecidedItem> parent = owner->ParentItem();
  // The root item is the job's folder itself, so there is no parent to check.
  if (!parent.Peek() || parent.Peek()->IsRootItem()) return false;
  CSlnConcreteItem* parentCopy = qv::ConcreteItemIn(*parent.Peek(), superTree);
  CSyncItemBaseCharacteristics* state =
      parentCopy ? parentCopy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  // Only a parent whose state shows a file stops the operation; one with no state or a missing one
  // lets it go ahead.
  return state && !qv::IsMissingState(state) && !qv::IsFolderState(state);
}

void CSlnItemActions::RefuseAction(const DaValue& key, const CID& reasonKey) {
  // Removing the operation also takes its share off the job's figures, so the job does not wait
  // for work that will not be done.
  RemoveChildSolution(key);
  qv::DecidedItem* owner = OwnerItem();
  if (!owner) return;
  // The item is marked as failed as well, since the plan alone would no longer show that an
  // operation was left out.
  owner->MarkItemMessageError();
  qv::AddItemErrorMessage(*owner, reasonKey);
}
