// The creation of a folder item's children: one item controller for every
// name a copy of the folder lists now or listed at the last run, so that an
// item deleted since then is decided like the others.
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/controller/ControllerJob.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/FinalWinner.h"
#include "engine/solution/ChildEntries.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

namespace {

using qv::solution::EntriesOf;

}  // namespace

void CSlnDoChildrenSync::PopulateChildren() {
  const CTTPtr<CSlnDoItemSync> owner = GetOwnerItem();
  CSlnDoItemSync* item = owner.Peek();
  if (!item || item->CurrentState() <= CSlnDoItemSync::kAnalysing) return;
  QV_CHECK(item->m_DaWinner.IsNotNull());
  if (qv::HasDecisiveWinner(*item)) return;
  const std::vector<CSlnConcreteItems::FolderCopy>* copies = item->GetConcreteItemsList();
  if (!copies || HasPendingError()) return;
  const CSPtr self(this);
  // Walked as they are now: making children may change the item's copies.
  for (const CSlnConcreteItems::FolderCopy& entry :
       std::vector<CSlnConcreteItems::FolderCopy>(*copies)) {
    CSlnConcreteItem* copy = CopyOf(entry);
    AddChildrenOfCurrentState(copy);
    if (m_TargetStateForChildren == 0) return;
    AddChildrenOfLastState(copy);
  }
}

namespace {

// Calls `add` for the key of every child the state lists, while `goOn` holds.
template <typename GoOn, typename Add>
void ForEachListedChild(CSyncItemBaseCharacteristics* state, GoOn&& goOn, Add&& add) {
  const CUnivMap* children = state ? state->GetChildrenMap() : nullptr;
  for (const auto& [key, value] : EntriesOf(children)) {
    if (!goOn()) return;
    if (!QV_CHECK(key.IsKey())) continue;
    QV_CHECK(value.IsStrong());
    add(key.GetKey());
    if (HasPendingError()) return;
    BetweenPieces();
  }
}

}  // namespace

void CSlnDoChildrenSync::AddChildrenOfCurrentState(CSlnConcreteItem* copy) {
  if (!copy) return;
  ForEachListedChild(
      copy->m_SyncItemCharacteristicsPtr.Peek(), [this] { return m_TargetStateForChildren != 0; },
      [this](const CID& key) { EnsureChildExistsIfNotExcluded(key); });
}

void CSlnDoChildrenSync::AddChildrenOfLastState(CSlnConcreteItem* copy) {
  if (!copy) return;
  ForEachListedChild(
      copy->m_LastTimeItemCharacteristicsPtr.Peek(), [] { return true; },
      [this](const CID& key) { EnsureChildExistsIfNotExcluded(key); });
}

void CSlnDoChildrenSync::EnsureChildExistsIfNotExcluded(const CID& key) {
  if (GetChildSolution(DaValue(key))) return;
  CTTPtr<CSlnDoItemSync> child(CreateObjectByClassKey(CSlnDoItemSync::ClassKey()));
  if (!child.Peek()) {
    QV_GENERAL_ERROR("CSlnDoChildrenSync::EnsureChildExistsIfNotExcluded");
    return;
  }
  child.Peek()->m_ItemKey = key;
  const CIPtr<qv::IControllerJob> job = ControllerJob();
  qv::IControllerJob* run = job.Peek();
  if (!run) return;
  // The job's stage handling waits until the child has its target.
  run->HoldStageHandling();
  ActivateChildSolution(DaValue(key), CSPtr(child.Peek()));
  if (!HasPendingError() && m_TargetStateForChildren >= child.Peek()->TargetState())
    child.Peek()->SetTargetState(m_TargetStateForChildren);
  run->ReleaseStageHandling();
}
