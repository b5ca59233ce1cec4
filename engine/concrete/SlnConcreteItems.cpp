#include "engine/concrete/SlnConcreteItems.h"

#include <vector>

#include "engine/concrete/CopiedItem.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/solution/ChildEntries.h"
#include "framework/containers/UnivMap.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CSlnConcreteItems)
QV_REGISTER_MEMBER(CSlnConcreteItems, m_nDisableChildPostStateChangeNotify, CInt32Member, 0)

namespace {

using qv::solution::EntriesOf;

constexpr const char* kSetTargets = "CSlnConcreteItems::SetTargetStateForAllItemsImpl";
constexpr int32_t kNoneSettled = 0x1F00;

CID ConcreteTreeKey() { return CID("C_CSlnConcreteTree"); }

bool IsRead(int32_t state) { return state == 768 || state == 1792; }

}  // namespace

CSlnConcreteItem* CSlnConcreteItems::GetConcreteItem(CSyncSuperTreeDoc* folder) {
  return AsConcreteItem(DaValue(GetChildSolution(DaValue::Weak(folder))));
}

CSPtr CSlnConcreteItems::TreeOfParentCopy(CSyncSuperTreeDoc* folder) {
  auto* item = dynamic_cast<qv::ICopiedItem*>(Parent());
  const CIPtr<qv::ICopiedItem> parentItem = item ? item->CopiedParent() : CIPtr<qv::ICopiedItem>();
  CSlnConcreteItems* parentCopies = parentItem.Peek() ? parentItem.Peek()->Copies() : nullptr;
  CSlnConcreteItem* parentCopy = parentCopies ? parentCopies->GetConcreteItem(folder) : nullptr;
  return parentCopy ? CSPtr(parentCopy->GetConcreteTree()) : CSPtr();
}

CTTPtr<CSlnConcreteItem> CSlnConcreteItems::GetOrCreateConcreteItem(CSyncSuperTreeDoc* folder) {
  if (CSlnConcreteItem* existing = GetConcreteItem(folder)) return existing;
  auto* item = dynamic_cast<qv::ICopiedItem*>(Parent());
  if (!item || !folder) {
    QV_GENERAL_ERROR(kSetTargets);
    return CTTPtr<CSlnConcreteItem>();
  }
  const bool isRoot = !item->CopiedParent().Peek();
  const CSPtr tree = isRoot ? CSPtr() : TreeOfParentCopy(folder);
  if (!isRoot && !tree) {
    QV_GENERAL_ERROR(kSetTargets);
    return CTTPtr<CSlnConcreteItem>();
  }
  const CSPtr made =
      CreateObjectByClassKey(isRoot ? ConcreteTreeKey() : CSlnConcreteItem::ClassKey());
  CTTPtr<CSlnConcreteItem> copy(dynamic_cast<CSlnConcreteItem*>(made.Get()));
  if (!copy.Peek()) {
    QV_GENERAL_ERROR(kSetTargets);
    return copy;
  }
  if (isRoot) {
    copy.Peek()->m_ThisSlnConcreteTreeWPtr.Assign(copy.Peek());
    copy.Peek()->LSet(DaValue(kKeyThisSuperTreeDoc), DaValue::Weak(folder));
  } else {
    copy.Peek()->m_ThisSlnConcreteTreeWPtr.Assign(tree.Get());
  }
  ActivateChildSolution(DaValue::Weak(folder), made);
  if (HasPendingError()) return CTTPtr<CSlnConcreteItem>();
  return copy;
}

void CSlnConcreteItems::SetTargetState(int32_t state) {
  if (state != m_TargetState) {
    const int32_t previous = m_TargetState;
    m_TargetState = state;
    OnTargetStateChange(previous);
  }
  const bool underWay = (m_CurrentState & 1) != 0 && m_CurrentState + 1 == state;
  if (state == m_CurrentState || state <= kIdle || underWay) return;
  QV_CHECK(IsRead(state));
  SetCurrentState(state - 1);
  SetTargetStateForAllItems(state);
}

void CSlnConcreteItems::SetTargetStateForAllItems(int32_t state) {
  const CSPtr self(this);
  ++m_nDisableChildPostStateChangeNotify;
  SetTargetStateForAllItemsImpl(state);
  --m_nDisableChildPostStateChangeNotify;
  CheckAndUpdateState();
}

void CSlnConcreteItems::SetTargetStateForAllItemsImpl(int32_t state) {
  auto* item = dynamic_cast<qv::ICopiedItem*>(Parent());
  if (!item) {
    QV_GENERAL_ERROR(kSetTargets);
    return;
  }
  QV_CHECK(IsRead(state));
  const CIPtr<qv::IItemJob> job = item->GetAssocSync();
  auto* folders = job.Peek() ? dynamic_cast<CUnivOrderedMap*>(job.Peek()->SuperTrees()) : nullptr;
  if (!folders) {
    QV_GENERAL_ERROR(kSetTargets);
    return;
  }
  if (!m_ChildrenMapPtr) m_ChildrenMapPtr = CreateObjectByClassKey(CUnivMap::ClassKey());
  // Folders that left the job since the copies were made take their copies along.
  for (const auto& [key, copy] : EntriesOf(dynamic_cast<const CUnivMap*>(m_ChildrenMapPtr.Get()))) {
    if (!key.IsObject()) {
      QV_GENERAL_ERROR(kSetTargets);
      return;
    }
    if (folders->Contains(key)) continue;
    RemoveChildSolution(key);
    if (HasPendingError()) return;
  }
  std::vector<CTTPtr<CSlnConcreteItem>> copies;
  for (Position at = folders->GetFirstPosition(); at;) {
    const DaValue& entry = folders->GetNextValue(at);
    auto* folder = entry.IsObject() ? dynamic_cast<CSyncSuperTreeDoc*>(entry.GetPtr()) : nullptr;
    if (!folder) {
      QV_GENERAL_ERROR(kSetTargets);
      return;
    }
    copies.push_back(GetOrCreateConcreteItem(folder));
    if (!copies.back().Peek() || HasPendingError()) return;
  }
  // The targets go out after the walk: a copy that settles at once must not
  // see the folders' map under a walk.
  for (const CTTPtr<CSlnConcreteItem>& copy : copies) {
    copy.Peek()->SetTargetState(state);
    if (HasPendingError()) return;
  }
}

void CSlnConcreteItems::CheckAndUpdateState() {
  const auto* children = dynamic_cast<const CUnivMap*>(m_ChildrenMapPtr.Get());
  if (!children || children->GetKeyCount() == 0) {
    SetCurrentState(kIdle);
    return;
  }
  int32_t state = kNoneSettled;
  for (const auto& [key, value] : EntriesOf(children)) {
    const CSlnBase* copy = AsSolution(value);
    if (!copy) {
      QV_GENERAL_ERROR("CSlnConcreteItems::CheckAndUpdateState");
      return;
    }
    const int32_t s = copy->CurrentState();
    if ((s & 1) != 0)
      state = s;
    else if ((state == kNoneSettled || (state & 1) == 0) && s < state)
      state = s;
  }
  SetCurrentState(state);
}

void CSlnConcreteItems::OnChildPostStateChange(const CSPtr&, int32_t) {
  if (m_nDisableChildPostStateChangeNotify == 0) CheckAndUpdateState();
}

int CSlnConcreteItems::GetAvailableConcreteItems(CTTPtr<CUnivMap>& available) {
  CTTPtr<CUnivMap> children(dynamic_cast<CUnivMap*>(m_ChildrenMapPtr.Get()));
  available = children;
  const auto entries = EntriesOf(children.Peek());
  bool all = true;
  for (const auto& [key, value] : entries) {
    CSlnConcreteItem* copy = AsConcreteItem(value);
    if (!copy || !copy->m_SyncItemCharacteristicsPtr.Peek() || !copy->IsTreeReady()) all = false;
    if (HasPendingError()) return 1;
  }
  if (all) return 1;
  available = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  if (!available.Peek()) return 1;
  for (const auto& [key, value] : entries)
    if (CSlnConcreteItem* copy = AsConcreteItem(value); copy && copy->IsTreeDeviceReady())
      available.Peek()->LSet(key, value);
  return 1;
}

CSlnConcreteItem* CSlnConcreteItems::GetFirstAvailableItem() {
  for (const auto& [key, value] : EntriesOf(dynamic_cast<const CUnivMap*>(m_ChildrenMapPtr.Get())))
    if (CSlnConcreteItem* copy = AsConcreteItem(value); copy && copy->IsExistingAndTreeReady())
      return copy;
  return nullptr;
}
