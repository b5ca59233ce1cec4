/*
 * Settles an item's final winner by weighing authorities: that of its proper winner, that of the
 * removal its parent's final winner asks for, and that of its children's wish to exist in a folder
 * tree. Wishes travel up: a changed child updates its parent's maps, and the climb goes on while a
 * value changes. Decisions travel down: an item reads its parent's final winner, so the parent has
 * to be decided first. Winners and maps are kept on the items themselves, and 0 stands for no wish
 * or no removal.
 */
#include "engine/decisions/FinalWinner.h"

#include <algorithm>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/DecidedItem.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/ItemCopies.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/solution/ItemJob.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

namespace qv {
namespace {

// Places reported with QV_GENERAL_ERROR. Their text differs from the function names here, so trace
// a reported place through the constant that holds it.
constexpr const char* kUpdateWinner =
    "CSlnDoItemSync::UpdateWinnerForThisItemAndChildrenAfterSuperTreesWantToExistChange";
constexpr const char* kUpdateWishes = "CSlnDoItemSync::UpdateSuperTreesChildrenWantToExistPtr";
constexpr const char* kAggregated = "CSlnDoItemSync::GetAggregatedSuperTreesWantToExist";

// Answers the authority when the winner leaves the item absent from this folder, otherwise 0.
// WIN_NO_SYNC and WIN_HIDE change nothing, so they count as a removal only where the item is
// missing already. A leading super tree removes the item when its own copy is missing. A winner
// that fits no case reports an error under the caller's place.
int32_t WantToRemove(DecidedItem& item, CSyncSuperTreeDoc& superTree, const DaValue& winner,
                     int32_t authority, const char* place) {
  if (IsFixedWinner(winner, WIN_REMOVE_ALL)) return authority;
  if (IsFixedWinner(winner, WIN_NO_SYNC) || IsFixedWinner(winner, WIN_HIDE))
    return IsConcreteItemMissing(item, &superTree) ? authority : 0;
  // A file that wins removes the folder of its name as a deletion would: the
  // folder's children weigh their wish to exist against it.
  if (CSyncSuperTreeDoc* leader = SuperTreeOf(winner); leader && !winner.IsKey())
    return IsConcreteItemMissing(item, leader) ||
                   (IsConcreteItemFolder(item, &superTree) && !IsConcreteItemFolder(item, leader))
               ? authority
               : 0;
  QV_GENERAL_ERROR(place);
  return 0;
}

CUnivMap* EnsureMap(CTTPtr<CUnivMap>& map) {
  if (!map.Peek()) map = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  return map.Peek();
}

// A missing map, a missing entry and a value that is no integer all read as 0, so this may be
// asked before the maps exist.
int32_t ChildrenWish(const DecidedItem& item, CSyncSuperTreeDoc& superTree) {
  const CUnivMap* wishes = item.m_SuperTreesChildrenWantToExistPtr.Peek();
  const DaValue* wish = wishes ? wishes->Lookup(DaValue::Weak(&superTree)) : nullptr;
  return wish && wish->IsInteger() ? static_cast<int32_t>(wish->GetInt()) : 0;
}

CFunc* Keeper(const DecidedItem& item, CSyncSuperTreeDoc& superTree) {
  const CUnivMap* keepers = item.m_SuperTreesChildrenWantToExistKeepersPtr.Peek();
  const DaValue* keeper = keepers ? keepers->Lookup(DaValue::Weak(&superTree)) : nullptr;
  return keeper ? keeper->GetPtr() : nullptr;
}

// Both maps must exist, so EnsureWishMaps comes first. Wish and keeper are written together
// because a later drop of the wish is resolved by asking which child holds it.
void SetWish(DecidedItem& item, CSyncSuperTreeDoc& superTree, int32_t wish, DecidedItem* keeper) {
  const DaValue key = DaValue::Weak(&superTree);
  item.m_SuperTreesChildrenWantToExistPtr.Peek()->LSet(key, DaValue(wish));
  item.m_SuperTreesChildrenWantToExistKeepersPtr.Peek()->LSet(
      key, keeper ? DaValue::Weak(&keeper->Node()) : DaValue());
}

bool EnsureWishMaps(DecidedItem& item) {
  return EnsureMap(item.m_SuperTreesChildrenWantToExistPtr) &&
         EnsureMap(item.m_SuperTreesChildrenWantToExistKeepersPtr);
}

}  // namespace

int32_t CalculateWantToRemoveSuperTreeAuthority(DecidedItem& item, CSyncSuperTreeDoc& superTree) {
  return WantToRemove(item, superTree, item.m_DaWinner, item.m_WinnerAuthority,
                      "CSlnDoItemSync::CalculateWantToRemoveSuperTreeAuthority");
}

int32_t CalculateProperWantToRemoveSuperTreeAuthority(DecidedItem& item,
                                                      CSyncSuperTreeDoc& superTree) {
  return WantToRemove(item, superTree, item.m_DaProperWinner, item.m_ProperWinnerAuthority,
                      "CSlnDoItemSync::CalculateProperWantToRemoveSuperTreeAuthority");
}

// The item's own wish is its proper authority where its winner would have it exist: in the folders
// that hold it now for WIN_NO_SYNC and WIN_HIDE, in every folder when the leading tree has a copy,
// nowhere for WIN_REMOVE_ALL. The children's wish can only raise the result: an item excluded at
// 0x600 with a child's wish of 0x100 answers 0x100, not 0x600.
int32_t GetAggregatedSuperTreesWantToExist(DecidedItem& item, CSyncSuperTreeDoc& superTree) {
  if (!item.GetAssocSync().Peek() || !item.m_DaProperWinner.IsNotNull()) {
    QV_GENERAL_ERROR(kAggregated);
    return 0;
  }
  int32_t own = 0;
  const DaValue& winner = item.m_DaProperWinner;
  // An item excluded by the filters or the user only stays for its children.
  if (item.m_ProperWinnerAuthority != authority::kExcluded) {
    if (IsFixedWinner(winner, WIN_NO_SYNC) || IsFixedWinner(winner, WIN_HIDE)) {
      if (!IsConcreteItemMissing(item, &superTree)) own = item.m_ProperWinnerAuthority;
    } else if (!winner.IsKey()) {
      CSyncSuperTreeDoc* leader = SuperTreeOf(winner);
      if (leader && !IsConcreteItemMissing(item, leader)) own = item.m_ProperWinnerAuthority;
    } else if (!IsFixedWinner(winner, WIN_REMOVE_ALL)) {
      own = item.m_ProperWinnerAuthority;
    }
  }
  if (HasPendingError()) return 0;
  return std::max(own, ChildrenWish(item, superTree));
}

void RecalculateSuperTreeChildrenWantToExist(DecidedItem& item, CSyncSuperTreeDoc& superTree) {
  if (!EnsureWishMaps(item)) return;
  int32_t strongest = 0;
  DecidedItem* keeper = nullptr;
  for (const CIPtr<DecidedItem>& child : ChildItems(item)) {
    if (!child.Peek() || !child.Peek()->m_DaProperWinner.IsNotNull()) continue;
    const int32_t wish = GetAggregatedSuperTreesWantToExist(*child.Peek(), superTree);
    if (HasPendingError()) break;
    // The strict comparison skips wishes of 0 and lets the first of equally strong children stay
    // keeper.
    if (wish > strongest) {
      strongest = wish;
      keeper = child.Peek();
    }
  }
  SetWish(item, superTree, strongest, keeper);
}

// Merges one child's wish into the parent's entry for each participating folder. A stronger wish
// replaces the entry at once, while an equal one changes nothing. The parent's own aggregated wish
// includes its children's, so a change has to be passed on to the grandparent; the climb ends at
// the first level where nothing changed or at the root.
void UpdateSuperTreesChildrenWantToExistPtr(DecidedItem& parent, DecidedItem* child) {
  const CIPtr<IItemJob> job = parent.GetAssocSync();
  if (!EnsureWishMaps(parent) || !job.Peek()) {
    QV_GENERAL_ERROR(kUpdateWishes);
    return;
  }
  QV_CHECK(parent.m_DaProperWinner.IsNotNull());
  bool changed = false;
  for (const CTTPtr<CSyncSuperTreeDoc>& superTree : ParticipatingSuperTrees(*job.Peek())) {
    int32_t wish = 0;
    // A child below state 767 or without a proper winner counts as wishing nothing.
    if (child && child->Node().CurrentState() >= 767 && child->m_DaProperWinner.IsNotNull())
      wish = GetAggregatedSuperTreesWantToExist(*child, *superTree.Peek());
    if (HasPendingError()) return;
    const int32_t current = ChildrenWish(parent, *superTree.Peek());
    if (wish < current) {
      CFunc* keeper = Keeper(parent, *superTree.Peek());
      if (!keeper) {
        QV_GENERAL_ERROR(kUpdateWishes);
        return;
      }
      // A weaker wish matters only when it comes from the keeper. With 0x400 held by A, a drop of
      // B to 0 leaves the entry alone, but a drop of A to 0x100 means the other children must be
      // searched for the new strongest.
      if (child && keeper == &child->Node()) {
        RecalculateSuperTreeChildrenWantToExist(parent, *superTree.Peek());
        changed = changed || ChildrenWish(parent, *superTree.Peek()) != current;
      }
    } else if (wish > current) {
      SetWish(parent, *superTree.Peek(), wish, child);
      changed = true;
    }
  }
  if (!changed) return;
  if (const CIPtr<DecidedItem> grandparent = parent.ParentItem(); grandparent.Peek())
    UpdateSuperTreesChildrenWantToExistPtr(*grandparent.Peek(), &parent);
}

void UpdateWinnerForThisItemAndChildrenAfterSuperTreesWantToExistChange(DecidedItem& item,
                                                                        DecidedItem* except) {
  const CIPtr<IItemJob> job = item.GetAssocSync();
  if (!item.m_DaProperWinner.IsNotNull() || !job.Peek()) {
    QV_GENERAL_ERROR(kUpdateWinner);
    return;
  }
  // Starts from the proper winner, not the previous final one, so that an earlier influence of
  // parent or children does not linger once it is gone.
  DaValue winner = item.m_DaProperWinner;
  int32_t strength = item.m_ProperWinnerAuthority;
  const CIPtr<DecidedItem> parent = item.ParentItem();
  const auto superTrees = ParticipatingSuperTrees(*job.Peek());

  // A stronger removal by the parent takes the item with it.
  if (parent.Peek())
    for (const CTTPtr<CSyncSuperTreeDoc>& superTree : superTrees) {
      const int32_t exist = GetAggregatedSuperTreesWantToExist(item, *superTree.Peek());
      const int32_t remove =
          CalculateWantToRemoveSuperTreeAuthority(*parent.Peek(), *superTree.Peek());
      if (HasPendingError()) return;
      // The parent must be strictly stronger. A parent agreed at 0x200 overrides an item at 0x100,
      // but the result is stored as a conflict at 0x100, since it goes against the item's own
      // wish.
      if (exist > 0 && remove > 0 && parent.Peek()->m_WinnerAuthority > strength) {
        winner = parent.Peek()->m_DaWinner;
        strength = authority::AgreedAsConflict(parent.Peek()->m_WinnerAuthority);
      }
    }

  // The children's wish to exist against the removal, the item's or the parent's.
  DaValue removalWinner = winner;
  int32_t removal = 0, childWish = 0;
  bool presentWhereWanted = true;
  CSyncSuperTreeDoc* keeperTree = nullptr;
  for (const CTTPtr<CSyncSuperTreeDoc>& superTree : superTrees) {
    CSyncSuperTreeDoc& here = *superTree.Peek();
    const int32_t wish = ChildrenWish(item, here);
    const int32_t parentRemoval =
        parent.Peek() ? CalculateWantToRemoveSuperTreeAuthority(*parent.Peek(), here) : 0;
    const int32_t ownRemoval = CalculateProperWantToRemoveSuperTreeAuthority(item, here);
    if (HasPendingError()) return;
    const int32_t strongerRemoval = std::max(parentRemoval, ownRemoval);
    bool raisedWish = false;
    // Only folders where a wish meets a removal are weighed; a wish that nobody opposes leaves the
    // winner as it is.
    if (wish > 0 && strongerRemoval > 0) {
      if (strongerRemoval > removal) {
        removal = strongerRemoval;
        removalWinner = parentRemoval > ownRemoval ? parent.Peek()->m_DaWinner : winner;
      }
      if (wish > childWish) {
        childWish = wish;
        raisedWish = true;
      }
    }
    // Children need a folder: a file of its name is no place for them.
    const bool folder = IsConcreteItemFolder(item, &here);
    if (HasPendingError()) return;
    // One folder tree that wants the item but has no folder for it is enough to require creating
    // it.
    if (!folder && wish > 0) presentWhereWanted = false;
    // Prefers the folder with the strongest contested wish and otherwise falls back on the first
    // tree that has the folder, so there is a source to create it from.
    if ((raisedWish || !keeperTree) && folder) keeperTree = &here;
  }
  if (childWish > 0) {
    const int32_t removalCounted = authority::AgreedAsConflict(removal);
    const int32_t wishCounted = authority::AgreedAsConflict(childWish);
    // Agreed authorities are lowered to conflicts on both sides first, and a tie keeps the
    // children. A removal at 0x200 against a wish at 0x100 becomes 0x100 against 0x100, so the
    // folder stays; a removal at 0x400 wins.
    if (removalCounted > wishCounted) {
      winner = removalWinner;
      strength = removalCounted;
    } else if (QV_CHECK(keeperTree)) {
      strength = wishCounted;
      // Where each wanted folder is already present nothing needs doing; otherwise the keeper tree
      // leads and its folder is copied to the others.
      winner = presentWhereWanted ? DaValue(WIN_NO_SYNC) : DaValue::Weak(keeperTree);
    }
  }

  // The children see this item only through its final winner and authority, so an unchanged pair
  // ends the walk here. Both are stored before the children are visited, because they read them.
  if (winner == item.m_DaWinner && strength == item.m_WinnerAuthority) return;
  item.m_DaWinner = winner;
  item.m_WinnerAuthority = strength;
  QV_CHECK(item.Node().CurrentState() >= 767);
  RecalculateItemActions(item);
  CheckAndUpdateSyncItemMessage(item);
  for (const CIPtr<DecidedItem>& child : ChildItems(item)) {
    if (!child.Peek() || child.Peek() == except || child.Peek()->Node().CurrentState() <= 767)
      continue;
    UpdateWinnerForThisItemAndChildrenAfterSuperTreesWantToExistChange(*child.Peek(), nullptr);
    if (HasPendingError()) return;
  }
}

// Climbs first and decides on the way back, so each item finds its parent's final winner settled.
// Passing the item as the exception keeps the parent's walk from deciding it just before its own
// turn here.
void UpdateWinnerAlongParentChain(DecidedItem& item, DecidedItem* childOnPath) {
  if (const CIPtr<DecidedItem> parent = item.ParentItem(); parent.Peek())
    UpdateWinnerAlongParentChain(*parent.Peek(), &item);
  if (HasPendingError()) return;
  UpdateWinnerForThisItemAndChildrenAfterSuperTreesWantToExistChange(item, childOnPath);
}

// A fixed key settles the contents only from 0x600 on. WIN_NO_SYNC at 0x100, as a child's wish can
// produce it, still leaves the children to be decided one by one; at 0x800 it covers them all. A
// winner leading to a live super tree never does.
bool HasDecisiveWinner(DecidedItem& item) {
  const DaValue& winner = item.m_DaWinner;
  if (item.m_WinnerAuthority == authority::kRootItem) return false;
  if (!winner.IsKey()) return !SuperTreeOf(winner);
  const CID key = winner.GetKey();
  if (key == WIN_NO_SYNC || key == WIN_HIDE || key == WIN_REMOVE_ALL)
    return item.m_WinnerAuthority >= authority::kExcluded;
  return true;
}

}  // namespace qv
