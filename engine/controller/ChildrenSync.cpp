// The children node: passing the run's target to the item controllers of a
// folder's children, waking those that wait for their folder, and reporting
// how they move on to the folder and to the job.
#include "engine/controller/ControllerJob.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/solution/ChildEntries.h"
#include "framework/core/CachedCast.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

namespace {

using qv::solution::EntriesOf;

CSlnDoItemSync* AsItem(const DaValue& value) {
  return CachedCast<CSlnDoItemSync>(AsSolution(value));
}

}  // namespace

CTTPtr<CSlnDoItemSync> CSlnDoChildrenSync::GetOwnerItem() {
  return CTTPtr<CSlnDoItemSync>(CachedCast<CSlnDoItemSync>(Parent()));
}

CIPtr<qv::IControllerJob> CSlnDoChildrenSync::ControllerJob() {
  const CTTPtr<CSlnDoItemSync> owner = GetOwnerItem();
  return owner.Peek() ? owner.Peek()->ControllerJob() : CIPtr<qv::IControllerJob>();
}

void CSlnDoChildrenSync::ActivateSolution() {
  QV_CHECK(m_ParentSolutionPtr);
  SetCurrentState(kIdle);
  if (!Parent()) {
    QV_GENERAL_ERROR("CSlnDoChildrenSync::ActivateSolution");
    return;
  }
  const CTTPtr<CSlnDoItemSync> owner = GetOwnerItem();
  // A target may have been given before activation, and the owner's replaces it only when higher.
  // The node then fills itself if the children are to get at least as far as the winner decision.
  if (owner.Peek() && m_TargetStateForChildren < owner.Peek()->TargetState())
    SetChildrenTargetState(owner.Peek()->TargetState());
  if (m_TargetStateForChildren >= CSlnDoItemSync::kWinnerDecided) SetTargetState(kPopulated);
}

void CSlnDoChildrenSync::DeactivateSolution() {
  if (!Parent()) {
    QV_GENERAL_ERROR("CSlnDoChildrenSync::DeactivateSolution");
    return;
  }
  // The children get the inactive target while the map still lists them; only afterwards are they
  // removed and the map released.
  SetChildrenTargetState(kInactive);
  ResetSolutionState();
  RemoveAllChildSolutions();
  SetCurrentState(kInactive);
  m_ChildrenMapPtr.Release();
}

void CSlnDoChildrenSync::SetChildrenTargetState(int32_t target) {
  if (target == m_TargetStateForChildren) return;
  const CSPtr self(this);
  // Stored before the walk, so that a child made in the meantime gets the new target from
  // EnsureChildExistsIfNotExcluded, and a running PopulateChildren notices a target of 0 and
  // stops.
  m_TargetStateForChildren = target;
  const auto* children = CachedCast<const CUnivMap>(m_ChildrenMapPtr.Get());
  const auto entries = EntriesOf(children);
  for (const auto& [key, value] : entries) {
    CSlnDoItemSync* child = AsItem(value);
    if (!child) {
      QV_GENERAL_ERROR("CSlnDoChildrenSync::SetChildrenTargetState");
      return;
    }
    const CSPtr hold(child);
    child->SetTargetStateForItem(target);
    // The walk relies on an unchanged map: no child may come or go, and the map may not be
    // exchanged, while the targets go out.
    QV_CHECK(children == m_ChildrenMapPtr.Get() &&
             static_cast<size_t>(children->GetKeyCount()) == entries.size());
    BetweenPieces();
  }
  if (target > kIdle) SetTargetState(kPopulated);
}

// Children can be made only once the owner has its winner. Until then the node stays at
// kPopulating, raises the owner's target to kWinnerDecided if it is lower, and leaves the rest to
// OnOwnerItemStateChanged, which goes on when the owner leaves kAnalysing.
void CSlnDoChildrenSync::ContinueToTargetState() {
  SetCurrentState(kPopulating);
  auto* owner = CachedCast<CSlnDoItemSync>(Parent());
  if (!owner) return;
  const CSPtr hold(owner);
  if (owner->CurrentState() >= CSlnDoItemSync::kWinnerDecided) {
    if (m_TargetState < kPopulated) {
      SetTargetState(kIdle);
      return;
    }
    PopulateChildren();
    SetCurrentState(kPopulated);
  } else if (owner->TargetState() < CSlnDoItemSync::kWinnerDecided) {
    owner->SetTargetState(CSlnDoItemSync::kWinnerDecided);
  }
}

void CSlnDoChildrenSync::OnOwnerItemStateChanged(int32_t previous, int32_t current) {
  if (previous == current) return;
  const CSPtr self(this);
  // Takes up what ContinueToTargetState left waiting. If the node's own target has dropped to
  // kPopulating or lower since, it goes back to idle instead of making children.
  if (m_CurrentState == kPopulating && previous == CSlnDoItemSync::kAnalysing) {
    if (m_TargetState > kPopulating) {
      PopulateChildren();
      SetCurrentState(kPopulated);
    } else {
      SetTargetState(kIdle);
    }
  }
  // Only the end of a working state of the owner wakes children.
  if ((previous & 1) == 0) return;
  const CTTPtr<CSlnDoItemSync> owner = GetOwnerItem();
  for (const auto& [key, value] :
       EntriesOf(CachedCast<const CUnivMap>(m_ChildrenMapPtr.Get()))) {
    CSlnDoItemSync* child = AsItem(value);
    if (!QV_CHECK(child)) continue;
    const CSPtr hold(child);
    // A child that stands at kAnalysing itself has been waiting for its folder. If the folder left
    // its analysis without a winner, the child becomes inactive; otherwise it starts its own
    // analysis, provided its target lies further on. The end of the owner's second pass, in
    // contrast, goes to each child whatever its state.
    if (previous == CSlnDoItemSync::kAnalysing && child->CurrentState() == previous) {
      if (owner.Peek() && owner.Peek()->CurrentState() < CSlnDoItemSync::kWinnerDecided)
        child->SetCurrentState(kInactive);
      else if (child->TargetState() > CSlnDoItemSync::kAnalysing)
        child->BeginAnalysis();
    } else if (previous == CSlnDoItemSync::kSecondPass) {
      child->OnParentSynchronized();
    }
    BetweenPieces();
  }
}

// Goes depth first: a child is made ready before the children below it, and its whole subtree
// before the next sibling. An error pending after a child's own step ends the walk at this level.
void CSlnDoChildrenSync::NotifyEverybodyReadyToSynchronize() {
  const CSPtr self(this);
  const auto* children = CachedCast<const CUnivMap>(m_ChildrenMapPtr.Get());
  const auto entries = EntriesOf(children);
  for (const auto& [key, value] : entries) {
    CSlnDoItemSync* child = AsItem(value);
    if (!child) {
      QV_GENERAL_ERROR("CSlnDoChildrenSync::NotifyEverybodyReadyToSynchronize");
      return;
    }
    const CSPtr hold(child);
    child->ReadyToSynchronize();
    if (HasPendingError()) return;
    if (CSlnDoChildrenSync* below = child->m_SlnDoChildrenSyncPtr.Peek())
      below->NotifyEverybodyReadyToSynchronize();
    QV_CHECK(children == m_ChildrenMapPtr.Get() &&
             static_cast<size_t>(children->GetKeyCount()) == entries.size());
    BetweenPieces();
  }
}

void CSlnDoChildrenSync::OnChildPostStateChange(const CSPtr& child, int32_t previousState) {
  auto* item = CachedCast<CSlnDoItemSync>(child.Get());
  if (!item) return;
  // A target change reports the current state as the old one: only a child
  // that really left its first pass is passed up, and never the root item.
  if (previousState == CSlnDoItemSync::kFirstPass && item->CurrentState() != previousState &&
      item->m_WinnerAuthority != qv::authority::kRootItem) {
    if (const CTTPtr<CSlnDoItemSync> owner = GetOwnerItem(); owner.Peek())
      owner.Peek()->OnChildDoneChildrenItemSynchronizing_Stage0();
  }
  // Reached by every reported change of an item child, not just the end of a first pass. It comes
  // after the call to the owner, so the job hears of the change when the folder has already dealt
  // with it.
  if (const CIPtr<qv::IControllerJob> job = ControllerJob(); job.Peek())
    job.Peek()->OnItemStateChanged(*item);
}
