/*
 * Keeps the per-folder copies of one item in a list sorted by folder key and drives them to a
 * common target. SetTargetState takes the odd working state below the target, then one pass drops
 * copies of folders the job no longer has, makes the lacking ones and hands out the target. A
 * counter silences the copies' notifications during the pass, and CheckAndUpdateState afterwards
 * derives the common state from theirs. Below the root item a copy takes its tree from the parent
 * item's copy in the same folder, so the parent's copies must exist first.
 */
#include "engine/concrete/SlnConcreteItems.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/concrete/CopiedItem.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/documents/TreeDocuments.h"
#include "framework/containers/UnivMap.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/containers/ValueOrder.h"
#include "framework/core/CachedCast.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CSlnConcreteItems)
QV_REGISTER_MEMBER(CSlnConcreteItems, m_nDisableChildPostStateChangeNotify, CInt32Member, 0)

namespace {

constexpr const char* kSetTargets = "CSlnConcreteItems::SetTargetStateForAllItemsImpl";
// Even, and above both 768 and 1792, so the first copy in either state replaces it.
constexpr int32_t kNoneSettled = 0x1F00;

CID ConcreteTreeKey() { return CID("C_CSlnConcreteTree"); }

bool IsRead(int32_t state) { return state == 768 || state == 1792; }

}  // namespace

CSlnConcreteItem* CopyOf(const CSlnConcreteItems::FolderCopy& entry) {
  return LiveCast<CSlnConcreteItem>(entry.copy.Get());
}

// Compares order keys, so a lookup agrees with the order SetChildSolution sorts by. The iterator
// holds only until the list next changes.
std::vector<CSlnConcreteItems::FolderCopy>::iterator CSlnConcreteItems::Find(const DaValue& key) {
  const ValueOrderKey order = OrderKeyOf(key);
  return std::find_if(m_Copies.begin(), m_Copies.end(),
                      [&](const FolderCopy& entry) { return OrderKeyOf(entry.folder) == order; });
}

CSPtr CSlnConcreteItems::GetChildSolution(const DaValue& key) {
  const auto found = Find(key);
  return found == m_Copies.end() ? CSPtr() : CSPtr(LiveCast<CFunc>(found->copy.Get()));
}

// A null child removes the entry, a child under a known key replaces the old one, and a new key
// goes in before the first greater one, so keys stay unique and sorted. Even a removal that finds
// nothing marks the list as made.
void CSlnConcreteItems::SetChildSolution(const DaValue& key, const CSPtr& child) {
  if (!key.IsNotNull()) {
    QV_GENERAL_ERROR("CSlnConcreteItems::SetChildSolution");
    return;
  }
  m_bListed = true;
  const auto found = Find(key);
  if (!child) {
    // Taken out of the list before it goes: its release may run code that reads the list.
    if (found == m_Copies.end()) return;
    const FolderCopy leaving = std::move(*found);
    m_Copies.erase(found);
    return;
  }
  if (found != m_Copies.end()) {
    // The entry holds the new child before the old one is released at the end of the block, so
    // code run by that release finds a valid list.
    const CSPtr replaced = std::exchange(found->copy, child);
    return;
  }
  const ValueOrderKey order = OrderKeyOf(key);
  const auto at = std::find_if(m_Copies.begin(), m_Copies.end(), [&](const FolderCopy& entry) {
    return order < OrderKeyOf(entry.folder);
  });
  m_Copies.insert(at, FolderCopy{key, child});
}

std::vector<DaValue> CSlnConcreteItems::GetChildSolutionKeys() {
  std::vector<DaValue> keys;
  keys.reserve(m_Copies.size());
  for (const FolderCopy& entry : m_Copies) keys.push_back(entry.folder);
  return keys;
}

CSPtr CSlnConcreteItems::GetChildSolutionsMap() {
  if (!m_bListed) return CSPtr();
  CTTPtr<CUnivMap> map(CreateObjectByClassKey(CUnivMap::ClassKey()));
  if (!map.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteItems::GetChildSolutionsMap");
    return CSPtr();
  }
  for (const FolderCopy& entry : m_Copies) map.Peek()->LSet(entry.folder, DaValue(entry.copy));
  return map;
}

void CSlnConcreteItems::DeactivateSolution() {
  CSlnBase::DeactivateSolution();
  // Moved to a local that dies at the end of the method, so these copies are released when the
  // member list is already empty and unmarked.
  std::vector<FolderCopy> leaving = std::move(m_Copies);
  m_Copies.clear();
  m_bListed = false;
}

CSlnConcreteItem* CSlnConcreteItems::GetConcreteItem(CSyncSuperTreeDoc* folder) {
  const auto found = Find(DaValue::Weak(folder));
  return found == m_Copies.end() ? nullptr : CopyOf(*found);
}

// Climbs from this node's item to the parent item and takes the copy there in the same folder. A
// gap on the way yields null, which GetOrCreateConcreteItem reports for an item below the root.
CSPtr CSlnConcreteItems::TreeOfParentCopy(CSyncSuperTreeDoc* folder) {
  auto* item = CachedCast<qv::ICopiedItem>(Parent());
  const CIPtr<qv::ICopiedItem> parentItem = item ? item->CopiedParent() : CIPtr<qv::ICopiedItem>();
  CSlnConcreteItems* parentCopies = parentItem.Peek() ? parentItem.Peek()->Copies() : nullptr;
  CSlnConcreteItem* parentCopy = parentCopies ? parentCopies->GetConcreteItem(folder) : nullptr;
  return parentCopy ? CSPtr(parentCopy->GetConcreteTree()) : CSPtr();
}

CTTPtr<CSlnConcreteItem> CSlnConcreteItems::GetOrCreateConcreteItem(CSyncSuperTreeDoc* folder) {
  if (CSlnConcreteItem* existing = GetConcreteItem(folder)) return existing;
  auto* item = CachedCast<qv::ICopiedItem>(Parent());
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
  // The tree link is set before activation, because the copy reaches its storage through it. A
  // tree points to itself and also records its folder.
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
  // An odd state just below the target means that work is already running: at 767 a second request
  // for 768 starts nothing, while one for 1792 moves on to 1791.
  const bool underWay = (m_CurrentState & 1) != 0 && m_CurrentState + 1 == state;
  if (state == m_CurrentState || state <= kIdle || underWay) return;
  QV_CHECK(IsRead(state));
  SetCurrentState(state - 1);
  SetTargetStateForAllItems(state);
}

void CSlnConcreteItems::SetTargetStateForAllItems(int32_t state) {
  const CSPtr self(this);
  // A count rather than a flag, so that a pass nested in another does not end the outer one's
  // silence.
  ++m_nDisableChildPostStateChangeNotify;
  SetTargetStateForAllItemsImpl(state);
  --m_nDisableChildPostStateChangeNotify;
  CheckAndUpdateState();
}

void CSlnConcreteItems::SetTargetStateForAllItemsImpl(int32_t state) {
  auto* item = CachedCast<qv::ICopiedItem>(Parent());
  if (!item) {
    QV_GENERAL_ERROR(kSetTargets);
    return;
  }
  QV_CHECK(IsRead(state));
  const CIPtr<qv::IItemJob> job = item->GetAssocSync();
  auto* folders = job.Peek() ? CachedCast<CUnivOrderedMap>(job.Peek()->SuperTrees()) : nullptr;
  if (!folders) {
    QV_GENERAL_ERROR(kSetTargets);
    return;
  }
  m_bListed = true;
  // Folders that left the job since the copies were made take their copies along.
  for (const DaValue& key : GetChildSolutionKeys()) {
    if (!key.IsObject()) {
      QV_GENERAL_ERROR(kSetTargets);
      return;
    }
    if (folders->Contains(key)) continue;
    RemoveChildSolution(key);
    if (HasPendingError()) return;
  }
  // Strong references keep each copy alive until its turn, even if an earlier one's target change
  // takes it out of the list.
  std::vector<CTTPtr<CSlnConcreteItem>> copies;
  for (Position at = folders->GetFirstPosition(); at;) {
    const DaValue& entry = folders->GetNextValue(at);
    auto* folder = entry.IsObject() ? CachedCast<CSyncSuperTreeDoc>(entry.GetPtr()) : nullptr;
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

// A copy at work, in an odd state, outweighs the even ones, and the last odd state in the walk
// wins; among even states the lowest wins. Copies at 1792 and 768 give 768. Copies at 768, 767 and
// 1792 give 767, because an even state no longer replaces an odd one.
void CSlnConcreteItems::CheckAndUpdateState() {
  if (m_Copies.empty()) {
    SetCurrentState(kIdle);
    return;
  }
  int32_t state = kNoneSettled;
  for (const FolderCopy& entry : m_Copies) {
    const CSlnBase* copy = LiveCast<CSlnBase>(entry.copy.Get());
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

CSlnConcreteItem* CSlnConcreteItems::GetFirstAvailableItem() {
  for (const FolderCopy& entry : m_Copies)
    if (CSlnConcreteItem* copy = CopyOf(entry); copy && copy->IsExistingAndTreeReady())
      return copy;
  return nullptr;
}
