#include "engine/concrete/SlnConcreteItems.h"

#include <algorithm>

#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CSlnConcreteItems)

namespace {

constexpr const char* kMakeCopy = "Logic:CSlnConcreteItems::GetOrCreateConcreteItem";

CID ConcreteTreeKey() { return CID("C_CSlnConcreteTree"); }

}  // namespace

CSlnConcreteItem* CSlnConcreteItems::GetConcreteItem(CSyncSuperTreeDoc* folder) {
  return AsConcreteItem(DaValue(GetChildSolution(DaValue::Weak(folder))));
}

CSPtr CSlnConcreteItems::TreeOfParentCopy(CSyncSuperTreeDoc* folder) {
  auto* item = dynamic_cast<CSlnDoItemSync*>(Parent());
  const CTTPtr<CSlnDoItemSync> parentItem = item ? item->GetParentItem() : CTTPtr<CSlnDoItemSync>();
  CSlnConcreteItems* parentCopies =
      parentItem.Peek() ? parentItem.Peek()->m_SlnConcreteItemsPtr.Peek() : nullptr;
  CSlnConcreteItem* parentCopy = parentCopies ? parentCopies->GetConcreteItem(folder) : nullptr;
  return parentCopy ? CSPtr(parentCopy->GetConcreteTree()) : CSPtr();
}

CTTPtr<CSlnConcreteItem> CSlnConcreteItems::GetOrCreateConcreteItem(CSyncSuperTreeDoc* folder) {
  if (CSlnConcreteItem* existing = GetConcreteItem(folder)) return existing;
  auto* item = dynamic_cast<CSlnDoItemSync*>(Parent());
  if (!item || !folder) {
    QV_GENERAL_ERROR(kMakeCopy);
    return CTTPtr<CSlnConcreteItem>();
  }
  const bool isRoot = !item->GetParentItem().Peek();
  const CSPtr made =
      CreateObjectByClassKey(isRoot ? ConcreteTreeKey() : CSlnConcreteItem::ClassKey());
  CTTPtr<CSlnConcreteItem> copy(dynamic_cast<CSlnConcreteItem*>(made.Get()));
  if (!copy.Peek()) {
    QV_GENERAL_ERROR(kMakeCopy);
    return copy;
  }
  if (isRoot) {
    copy.Peek()->m_ThisSlnConcreteTreeWPtr.Assign(copy.Peek());
    copy.Peek()->LSet(DaValue(kKeyThisSuperTreeDoc), DaValue::Weak(folder));
  } else {
    copy.Peek()->m_ThisSlnConcreteTreeWPtr.Assign(TreeOfParentCopy(folder).Get());
  }
  ActivateChildSolution(DaValue::Weak(folder), made);
  if (HasPendingError()) return CTTPtr<CSlnConcreteItem>();
  return copy;
}

void CSlnConcreteItems::SetTargetState(int32_t state) {
  if (!QV_CHECK(state == CSlnConcreteItem::kPrepared || state == CSlnConcreteItem::kFinalized))
    return;
  auto* item = dynamic_cast<CSlnDoItemSync*>(Parent());
  const CTTPtr<CSlnDoAssocSync> job = item ? item->GetAssocSync() : CTTPtr<CSlnDoAssocSync>();
  const auto* folders =
      job.Peek() ? dynamic_cast<CCollectionObject*>(job.Peek()->m_SuperTreesPtr.Get()) : nullptr;
  if (!folders) {
    QV_GENERAL_ERROR("Logic:CSlnConcreteItems::SetTargetState");
    return;
  }
  const CSPtr self(this);
  m_TargetState = state;
  SetCurrentState(state - 1);
  std::vector<CTTPtr<CSlnConcreteItem>> copies;
  for (Position at = folders->GetFirstPosition(); at;) {
    auto* folder = dynamic_cast<CSyncSuperTreeDoc*>(folders->GetNextValue(at).GetPtr());
    CTTPtr<CSlnConcreteItem> copy = GetOrCreateConcreteItem(folder);
    if (HasPendingError()) return;
    copies.push_back(copy);
  }
  for (const CTTPtr<CSlnConcreteItem>& copy : copies) {
    if (copy.Peek()) copy.Peek()->SetTargetState(state);
    if (HasPendingError()) return;
  }
  FollowItemStates();
}

void CSlnConcreteItems::OnChildPostStateChange(const CSPtr&, int32_t) {
  if ((m_CurrentState & 1) != 0) FollowItemStates();
}

// A copy whose read failed and was skipped (4096) is as far as it gets.
void CSlnConcreteItems::FollowItemStates() {
  const auto* children = dynamic_cast<const CUnivMap*>(m_ChildrenMapPtr.Get());
  if (!children) return;
  int32_t lowest = m_TargetState;
  for (Position at = children->GetStartPosition(); at;) {
    DaValue key, value;
    children->GetNextAssoc(at, key, value);
    if (const CSlnConcreteItem* copy = AsConcreteItem(value))
      lowest = std::min(lowest, copy->CurrentState());
  }
  if (lowest >= m_TargetState) SetCurrentState(m_TargetState);
}

template <typename Test>
CSlnConcreteItem* CSlnConcreteItems::FindFirst(Test&& test) {
  const auto* children = dynamic_cast<const CUnivMap*>(m_ChildrenMapPtr.Get());
  if (!children) return nullptr;
  for (Position at = children->GetStartPosition(); at;) {
    DaValue key, value;
    children->GetNextAssoc(at, key, value);
    if (CSlnConcreteItem* copy = AsConcreteItem(value); copy && test(*copy)) return copy;
  }
  return nullptr;
}

CSlnConcreteItem* CSlnConcreteItems::GetFirstAvailableItem() {
  return FindFirst([](CSlnConcreteItem& copy) { return copy.IsExistingAndTreeReady(); });
}

CSlnConcreteItem* CSlnConcreteItems::GetFirstItemWithCharacteristics() {
  return FindFirst(
      [](CSlnConcreteItem& copy) { return copy.m_SyncItemCharacteristicsPtr.Peek() != nullptr; });
}
