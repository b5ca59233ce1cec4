// The item controller's life through a run: analysis, the two
// synchronisation passes and finalisation, each step reached by a target the
// job hands down and continued by the state changes of the item's folder,
// children, copies and planned actions. Every step first checks the state it
// expects, so a late or repeated notice does nothing.
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/ConditionCounters.h"
#include "engine/controller/ControllerJob.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/ContentDigests.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/ItemCopies.h"
#include "engine/decisions/SlnItemActions.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/solution/ChildEntries.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"

namespace {

using qv::solution::EntriesOf;

// Drives one item through rising numeric states, from analysis (767, 768, 1024) through the two
// synchronisation passes (1279, 1535, 1536) to finalisation (1791, 1792). A target arrives through
// SetTargetStateForItem, and ContinueToTargetState picks the stage to resume. A stage that needs
// its copies or planned actions sets their target and returns, and OnChildPostStateChange later
// calls the next stage. The passes also wait on other items: a folder counts its children down in
// the first, and a child waits for its folder in the second. Because any state change can lead
// straight into a later stage, methods hold a reference to themselves and read m_CurrentState
// again.
constexpr CID kKeyChildrenSync("m_SlnDoChildrenSyncPtr");
constexpr CID kKeyConcreteItems("m_SlnConcreteItemsPtr");
// The plan reports its end by leaving 4095, so this value is compared with the previous state,
// while 4096 is the target that makes it run.
constexpr int32_t kActionsRunning = 4095;
constexpr int32_t kActionsDone = 4096;
constexpr int32_t kInformationSeverity = 3000;

enum class ActionState { Init, InProgress, Done };

// Only 1535 counts as in progress. The first pass at 1279 still maps to Init, and 1536 and above,
// finalisation included, map to Done.
ActionState ActionStateOf(int32_t state) {
  if (state >= CSlnDoItemSync::kSynchronised) return ActionState::Done;
  return state == CSlnDoItemSync::kSecondPass ? ActionState::InProgress : ActionState::Init;
}

}  // namespace

void CSlnDoItemSync::InitMembers() {
  CSlnBase::InitMembers();
  m_bCounted = false;
  m_nConditionMask = 0;
}

// The job is reached through the parent children node. If the parent is no such node or has no
// job, an error is raised and the item stays idle without a job link.
void CSlnDoItemSync::ActivateSolution() {
  QV_CHECK(m_ParentSolutionPtr);
  SetCurrentState(kIdle);
  auto* parent = CachedCast<CSlnDoChildrenSync>(Parent());
  const CIPtr<qv::IControllerJob> job =
      parent ? parent->ControllerJob() : CIPtr<qv::IControllerJob>();
  if (!job.Peek()) {
    QV_GENERAL_ERROR("CSlnDoItemSync::ActivateSolution");
    return;
  }
  m_SlnDoAssocSyncWPtr.Assign(job.Get());
}

void CSlnDoItemSync::DeactivateSolution() {
  const CSPtr self(this);
  qv::ClearImportantMessage(*this);
  ResetSolutionState();
  qv::SetProperWinner(*this, DaValue(), 0);
  ResetSolutionState();
  RemoveAllChildSolutions();
  SetCurrentState(kInactive);
}

// The children node gets the target before the item does, because the item's own SetTargetState
// may carry it into a stage that starts its children. Once the job's finalising counter is
// nonzero, new targets are ignored.
void CSlnDoItemSync::SetTargetStateForItem(int32_t target) {
  const CIPtr<qv::IControllerJob> job = ControllerJob();
  if (job.Peek() && job.Peek()->ItemConditionCounters()[qv::job::kFinalising] != 0) return;
  const CSPtr self(this);
  // Only a positive target creates the node, so a target of 0 never builds one just to shut it
  // down.
  if (!m_SlnDoChildrenSyncPtr.Peek() && target > 0) {
    AddChildrenSync();
    if (HasPendingError()) return;
  }
  if (CSlnDoChildrenSync* children = m_SlnDoChildrenSyncPtr.Peek()) {
    children->SetChildrenTargetState(target);
    if (HasPendingError()) return;
  }
  SetTargetState(target);
}

// Resumes from the three resting states: 768 goes to OnAnalysisDone, 1024 to BeginSynchronization
// and 1536 to StartFinalization. Otherwise the item must be idle or lower to start analysis; a
// state in between, such as 1279, fails the check and starts nothing.
void CSlnDoItemSync::ContinueToTargetState() {
  const CSPtr self(this);
  switch (m_CurrentState) {
    case kSynchronised:
      StartFinalization();
      return;
    case kAnalysed:
      BeginSynchronization();
      return;
    case kWinnerDecided:
      OnAnalysisDone();
      return;
    default:
      break;
  }
  if (!QV_CHECK(m_CurrentState <= kIdle)) return;
  SetCurrentState(kAnalysing);
  m_SuperTreesChildrenWantToExistPtr.Release();
  m_SuperTreesChildrenWantToExistKeepersPtr.Release();
  // MarkItemMessageError sets this to 0, so a new analysis has to raise it again.
  m_bNoItemError = 1;
  TryBeginAnalysis();
}

// The message fires only when the step crosses between action states: 1279 to 1535 goes from Init
// to InProgress and fires, while 1024 to 1279 stays in Init and does not. A fall below 768 never
// fires, and a fall below 767 also drops the winner.
void CSlnDoItemSync::OnPostStateChange(int32_t previousState) {
  const CSPtr self(this);
  if (auto* message = dynamic_cast<CUserMessage*>(m_SyncItemMessagePtr.Get());
      message && !message->IsDestroyed() && previousState != m_CurrentState &&
      m_CurrentState >= kWinnerDecided &&
      ActionStateOf(previousState) != ActionStateOf(m_CurrentState)) {
    const CSPtr hold(message);
    // A warning or an error of the item is only information once its actions run.
    if (m_CurrentState >= kSecondPass && message->m_Severity >= CUserMessage::kSeverityWarning)
      message->m_Severity = kInformationSeverity;
    Invoke1(message, M_ForceFireEvent, PR_Method, M_OnChange);
  }
  CSlnBase::OnPostStateChange(previousState);
  if (m_CurrentState < kAnalysing) qv::SetProperWinner(*this, DaValue(), 0);
  // The current state is read again here, so if the base call has moved the item on, the children
  // node hears the newer state.
  if (CSlnDoChildrenSync* children = m_SlnDoChildrenSyncPtr.Peek())
    children->OnOwnerItemStateChanged(previousState, m_CurrentState);
}

// Passing the current state as the previous one skips the message, yet the base class and the
// children node still get to react to the new target.
void CSlnDoItemSync::OnTargetStateChange(int32_t) { OnPostStateChange(m_CurrentState); }

bool CSlnDoItemSync::IsConcreteItemsChild(const CSPtr& child) const {
  return child && child.Get() == m_SlnConcreteItemsPtr.Peek();
}

// Copies are judged by the state they left, not the one they reached; the stage called then checks
// whether they really arrived. Notices from the children node are accepted and ignored, since its
// children's progress comes through OnChildDoneChildrenItemSynchronizing_Stage0.
void CSlnDoItemSync::OnChildPostStateChange(const CSPtr& child, int32_t previousState) {
  const auto* node = CachedCast<const CSlnBase>(child.Get());
  if (!node || node->CurrentState() == previousState) return;
  const CSPtr self(this);
  if (IsConcreteItemsChild(child)) {
    if (previousState == CSlnConcreteItem::kPreparing)
      OnConcreteItemsPrepared();
    else if (previousState == CSlnConcreteItem::kFinalizing)
      OnFinalizationDone();
  } else if (child.Get() == m_SlnDoChildrenSyncPtr.Peek()) {
  } else if (CachedCast<const CSlnItemActions>(node)) {
    // A plan being made or replaced reports before it is the item's own.
    if (child.Get() != m_spSlnItemActions.Peek() || previousState != kActionsRunning) return;
    // The flag tells which pass the plan ran in: 1 means the second pass, which now ends, and any
    // other value means the first.
    if (m_bActionsAfterParent == 1)
      OnSynchronizeFinished();
    else
      OnChildrenStage0Done();
  } else {
    QV_GENERAL_ERROR("CSlnDoItemSync::OnChildPostStateChange");
  }
}

// Analysis.

void CSlnDoItemSync::TryBeginAnalysis() {
  // An item waits at 767 until its folder has reached 768. The folder's target is raised to 768
  // only when it is lower, since setting it outright could pull back a folder bound for 1536.
  if (m_CurrentState >= kWinnerDecided) return;
  const CTTPtr<CSlnDoItemSync> parent = GetParentItem();
  if (parent.Peek() && parent.Peek()->CurrentState() < kWinnerDecided) {
    // The folder's children node starts the item once the folder is read;
    // a folder that is on its way further keeps its target.
    if (parent.Peek()->TargetState() < kWinnerDecided)
      parent.Peek()->SetTargetState(kWinnerDecided);
    return;
  }
  if (m_CurrentState == kAnalysing && m_TargetState >= kWinnerDecided) BeginAnalysis();
}

// The key is the name of the registered member, and success is read back from that member rather
// than from the activation call.
bool CSlnDoItemSync::AddConcreteItems() {
  ActivateChildSolution(DaValue(kKeyConcreteItems),
                        CreateObjectByClassKey(CSlnConcreteItems::ClassKey()));
  return !HasPendingError() && m_SlnConcreteItemsPtr.Peek();
}

void CSlnDoItemSync::AddChildrenSync() {
  ActivateChildSolution(DaValue(kKeyChildrenSync),
                        CreateObjectByClassKey(CSlnDoChildrenSync::ClassKey()));
}

// The children node is made before the copies are asked to prepare, so it exists by the time their
// notice moves the item on.
void CSlnDoItemSync::BeginAnalysis() {
  const CSPtr self(this);
  if (m_CurrentState >= kWinnerDecided) {
    OnConcreteItemsPrepared();
    return;
  }
  if (!m_SlnConcreteItemsPtr.Peek() && !AddConcreteItems()) return;
  if (!m_SlnDoChildrenSyncPtr.Peek()) {
    AddChildrenSync();
    if (HasPendingError()) return;
  }
  // Held: the copies may settle, and the item move on, before this returns.
  const CTTPtr<CSlnConcreteItems> copies = m_SlnConcreteItemsPtr;
  if (!copies.Peek()) return;
  if (copies.Peek()->CurrentState() < CSlnConcreteItem::kPrepared) {
    copies.Peek()->SetTargetState(CSlnConcreteItem::kPrepared);
    return;
  }
  // Copies that are already prepared send no notice, so the next step is called directly, unless a
  // message still holds the item.
  if (!m_ImportantMessagePtr) OnConcreteItemsPrepared();
}

// May run more than once for an item, for instance after content was read. The winner is worked
// out anew each time, but the state is only raised to 768, never lowered to it. While
// CheckUpWarnings returns true, the item stops here.
void CSlnDoItemSync::OnConcreteItemsPrepared() {
  const CSlnConcreteItems* copies = m_SlnConcreteItemsPtr.Peek();
  if (!copies || copies->CurrentState() < CSlnConcreteItem::kPrepared) {
    SetCurrentState(kInactive);
    return;
  }
  const CSPtr self(this);
  // Where times cannot tell, the copies read their content and come back prepared.
  if (qv::ReadContentWhereTimesCannotTell(*this) || HasPendingError()) return;
  qv::RecalculateProperWinnerAndUpdate(*this);
  if (qv::CheckUpWarnings(*this)) return;
  if (m_CurrentState < kWinnerDecided) SetCurrentState(kWinnerDecided);
  if (m_TargetState >= kAnalysed) OnAnalysisDone();
}

void CSlnDoItemSync::OnAnalysisDone() {
  const CSPtr self(this);
  if (m_CurrentState < kAnalysed) {
    // The folder sees both steps.
    SetCurrentState(kAnalysed - 1);
    // Checked again because the step to 1023 may already have led the item further.
    if (m_CurrentState < kAnalysed) SetCurrentState(kAnalysed);
  }
  if (m_TargetState >= kSynchronised) BeginSynchronization();
}

// Synchronisation: deletions from the leaves upward in the first pass,
// folder creations and copies from the root downward in the second.

void CSlnDoItemSync::BeginSynchronization() {
  if (m_CurrentState >= kSynchronised) {
    OnSynchronizeFinished();
    return;
  }
  const CSPtr self(this);
  // Marked as uncounted before the state change, because a child may report before
  // ReadyToSynchronize has counted.
  m_nChildrenNotReady = -1;
  SetCurrentState(kFirstPass);
  const CIPtr<qv::IControllerJob> job = ControllerJob();
  // While the job still has items to be analysed, this one rests at 1279 until ReadyToSynchronize
  // is called for it.
  if (job.Peek() && job.Peek()->ItemConditionCounters()[qv::job::kToBeAnalysed] == 0)
    ReadyToSynchronize();
}

// Children still in analysis count as well: with children at 1024, 1279 and 1535 the result is 2.
// Without a children node it is 0.
int64_t CSlnDoItemSync::CountChildrenNotReady() const {
  const CSlnDoChildrenSync* children = m_SlnDoChildrenSyncPtr.Peek();
  int64_t count = 0;
  for (const auto& [key, value] : EntriesOf(
           children ? dynamic_cast<const CUnivMap*>(children->m_ChildrenMapPtr.Get()) : nullptr))
    if (const CSlnBase* child = AsSolution(value); child && child->CurrentState() <= kFirstPass)
      ++count;
  return count;
}

// A plan with the flag at 0 runs now, and its end comes back through OnChildPostStateChange.
// Without a plan, or with one meant for the second pass, the first pass ends at once.
void CSlnDoItemSync::RunFirstPassActionsOrGoOn() {
  if (m_CurrentState != kFirstPass) return;
  CSlnBase* actions = AsSolution(DaValue(m_spSlnItemActions));
  if (m_bActionsAfterParent == 0 && actions)
    actions->SetTargetState(kActionsDone);
  else
    OnChildrenStage0Done();
}

void CSlnDoItemSync::ReadyToSynchronize() {
  if (m_CurrentState != kFirstPass || m_TargetState < kFirstPass + 1) return;
  const CSPtr self(this);
  if (!m_SlnConcreteItemsPtr.Peek()) {
    OnChildrenStage0Done();
    return;
  }
  m_nChildrenNotReady = CountChildrenNotReady();
  // A folder with unfinished children leaves here; the last child's report starts its actions
  // instead.
  if (m_nChildrenNotReady != 0) return;
  RunFirstPassActionsOrGoOn();
}

// With a count of 2, the first report leaves 1 and returns, and the second leaves 0 and lets the
// folder act. That keeps deletions inside a folder ahead of the folder's own.
void CSlnDoItemSync::OnChildDoneChildrenItemSynchronizing_Stage0() {
  if (m_CurrentState != kFirstPass) return;
  constexpr const char* kPlace = "CSlnDoItemSync::OnChildDoneChildrenItemSynchronizing_Stage0";
  const CSPtr self(this);
  if (m_nChildrenNotReady == -1) {
    // Not counted yet: the reporting child is no longer among those counted.
    m_nChildrenNotReady = CountChildrenNotReady();
    if (m_nChildrenNotReady == 0) QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (m_nChildrenNotReady > 0) {
    if (--m_nChildrenNotReady != 0) return;
  } else {
    QV_GENERAL_ERROR(kPlace);
  }
  RunFirstPassActionsOrGoOn();
}

// Moving to 1535 is what lets the folder above count this item as done with the first pass.
void CSlnDoItemSync::OnChildrenStage0Done() {
  if (m_CurrentState != kFirstPass) return;
  const CSPtr self(this);
  SetCurrentState(kSecondPass);
  if (m_TargetState < kSynchronised) return;
  // Without a folder item above, or when the folder is done already (an item
  // that came late), nothing is left to wait for.
  const CTTPtr<CSlnDoItemSync> parent = GetParentItem();
  if (!parent.Peek() || parent.Peek()->CurrentState() >= kSynchronised) OnParentSynchronized();
}

// Called for an item whose folder is finished; if the folder turns out to be below 1536, the item
// becomes inactive. Actions already at 4096 would send no further notice, so the stage then ends
// directly.
void CSlnDoItemSync::OnParentSynchronized() {
  if (m_CurrentState != kSecondPass) return;
  const CSPtr self(this);
  const CTTPtr<CSlnDoItemSync> parent = GetParentItem();
  if (parent.Peek() && parent.Peek()->CurrentState() < kSynchronised) {
    SetCurrentState(kInactive);
    return;
  }
  if (m_TargetState <= kSecondPass) return;
  CSlnBase* actions = AsSolution(DaValue(m_spSlnItemActions));
  if (m_SlnConcreteItemsPtr.Peek() && m_bActionsAfterParent == 1 && actions &&
      actions->CurrentState() < kActionsDone)
    actions->SetTargetState(kActionsDone);
  else
    OnSynchronizeFinished();
}

void CSlnDoItemSync::OnSynchronizeFinished() {
  if (m_CurrentState != kSecondPass) return;
  constexpr const char* kPlace = "CSlnDoItemSync::OnSynchronizeFinished";
  const CSPtr self(this);
  QV_CHECK(m_SlnConcreteItemsPtr.Peek());
  const CIPtr<qv::IControllerJob> job = ControllerJob();
  const bool carryOver =
      !(m_spSlnItemActions.Peek() && m_spSlnItemActions.Peek()->FirstFailedAction()) &&
      job.Peek() && !job.Peek()->SessionID().IsNull();
  if (carryOver) {
    const std::vector<CSlnConcreteItems::FolderCopy>* copies = GetConcreteItemsList();
    if (!copies) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    // Loops over its own copy of the list, so a change to the item's list during the calls cannot
    // invalidate the iteration.
    const std::vector<CSlnConcreteItems::FolderCopy> entries = *copies;
    for (const auto& [superTree, copy] : entries)
      CountProcessedItems(superTree, AsConcreteItem(DaValue(copy)));
    if (!HasPendingError()) {
      // A key is a fixed decision with no winning tree, so there are no characteristics to hand
      // on. An object winner has its characteristics copied to the copy in each tree, until the
      // first error.
      if (m_DaWinner.IsKey()) {
        QV_CHECK(m_DaWinner == DaValue(WIN_NO_SYNC) || m_DaWinner == DaValue(WIN_HIDE) ||
                 m_DaWinner == DaValue(WIN_REMOVE_ALL));
      } else if (m_DaWinner.IsObject()) {
        for (const auto& [superTree, value] : entries) {
          if (CSlnConcreteItem* copy = AsConcreteItem(value))
            qv::CopyWinningSyncItemCharacteristics(
                *this, copy, dynamic_cast<CSyncSuperTreeDoc*>(superTree.GetPtr()));
          if (HasPendingError()) break;
        }
      }
    }
  }
  // A failed action still ends the item's synchronisation, so the run can end.
  if (m_CurrentState < kSynchronised) SetCurrentState(kSynchronised);
  if (m_TargetState > kFinalising) StartFinalization();
}

// Counts per copy, not per item: a file of 100 bytes on two ready devices adds 2 to the files and
// 200 to the bytes. The root item, excluded items and items missing from all trees add nothing.
void CSlnDoItemSync::CountProcessedItems(const DaValue& superTree, CSlnConcreteItem* copy) {
  if (!superTree.IsNotNull() || !copy) {
    QV_GENERAL_ERROR("CSlnDoItemSync::CountProcessedItems");
    return;
  }
  if (IsRootItem()) return;
  const CIPtr<qv::IControllerJob> job = ControllerJob();
  if (!job.Peek() || job.Peek()->SessionID().IsNull() || !copy->IsTreeDeviceReady() ||
      m_ProperWinnerAuthority >= qv::authority::kExcluded ||
      qv::IsItemMissingOnAllSuperTrees(*this))
    return;
  CSessionStatistics* statistics = job.Peek()->RunStatistics();
  if (!statistics) {
    QV_GENERAL_ERROR("CSlnDoItemSync::CountProcessedItems");
    return;
  }
  qv::run::Add(*statistics, qv::run::kFilesProcessed, 1);
  const int64_t size = copy->m_SyncItemCharacteristicsPtr.Peek()->GetFileSize();
  if (size > 0) qv::run::Add(*statistics, qv::run::kBytesProcessed, size);
}

// Finalisation.

void CSlnDoItemSync::StartFinalization() {
  if (m_CurrentState >= kFinalised) return;
  const CSPtr self(this);
  if (!m_SlnConcreteItemsPtr.Peek() && !AddConcreteItems()) return;
  const CTTPtr<CSlnConcreteItems> copies = m_SlnConcreteItemsPtr;
  if (copies.Peek()->CurrentState() < CSlnConcreteItem::kFinalized) {
    // Set before the copies get their target, because they may finish before that call returns;
    // setting 1791 afterwards would undo 1792.
    SetCurrentState(kFinalising);
    copies.Peek()->SetTargetState(CSlnConcreteItem::kFinalized);
  } else {
    OnFinalizationDone();
  }
}

void CSlnDoItemSync::OnFinalizationDone() {
  const CSlnConcreteItems* copies = m_SlnConcreteItemsPtr.Peek();
  if (copies && copies->CurrentState() >= CSlnConcreteItem::kFinalized) {
    if (m_CurrentState < kFinalised) SetCurrentState(kFinalised);
  } else {
    SetCurrentState(kInactive);
  }
}
