/*
 * Decides for one item which folder wins or which fixed winner applies.
 * RecalculateProperWinnerAndUpdate tries its rules in a set order and ends at the first that fits;
 * the automatic rule runs through CalculateRecentModificationWinnerAndSetUSIS, and SetProperWinner
 * stores the outcome and passes it on to the final winners. Compare IDs must be assigned before
 * the automatic rule, which groups folders by them, and a parent must be decided before its
 * children, which may inherit its winner. Failures are left as a pending error, hence the
 * HasPendingError tests after calls.
 */
#include "engine/decisions/WinnerDecision.h"

#include <algorithm>
#include <string>

#include "engine/concrete/ItemFilterView.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/DecidedItem.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/FinalWinner.h"
#include "engine/decisions/ItemComparison.h"
#include "engine/decisions/ItemCopies.h"
#include "engine/decisions/Warnings.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/solution/ItemJob.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "messages/MessageKeys.h"
#include "settings/model/JobOptionTable.h"
#include "storage/local/FileSystemImpl.h"

namespace qv {
namespace {

constexpr const char* kRecalculate = "CSlnDoItemSync::RecalculateProperWinnerAndUpdate";
constexpr const char* kRecentWinner = "CSlnDoItemSync::CalculateRecentModificationWinner";
constexpr const char* kSetState = "CSlnDoItemSync::CalculateRecentModificationWinnerAndSetUSIS";
constexpr const char* kLoop = "CSlnDoItemSync::IsInfinityLoopExists";
constexpr const char* kLoopEquality = "CSlnDoItemSync::IsEqualCharacteristics_For_InfinityLoop";
// Longest repeating stretch looked for, in levels. The second repetition lies as far above the
// first, so the search can climb up to 40 levels.
constexpr int kLongestLoop = 20;

bool IsOneOf(const DaValue& winner, std::initializer_list<CID> keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const CID& key) { return IsFixedWinner(winner, key); });
}

SuperTreeList SuperTreesOf(const FolderCopies& copies) {
  SuperTreeList superTrees;
  for (const FolderCopy& entry : copies) superTrees.push_back(entry.superTree);
  return superTrees;
}

// Folds only the ASCII letters: names that differ in the case of other letters count as different.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool SameForLoop(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b) {
  if (!a || !b) {
    QV_GENERAL_ERROR(kLoopEquality);
    return false;
  }
  return a->GetFiletimeLastWrite() == b->GetFiletimeLastWrite() &&
         a->GetFileAttributesWin32() == b->GetFileAttributesWin32();
}

CSyncItemBaseCharacteristics* StateIn(DecidedItem& item, CSyncSuperTreeDoc& superTree) {
  CSlnConcreteItem* copy = ConcreteItemIn(item, &superTree);
  return copy ? copy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
}

bool MatchesForLoop(CSyncSuperTreeDoc& superTree, CSyncItemBaseCharacteristics* state,
                    const std::string& name, DecidedItem* ancestor) {
  if (!ancestor) return false;
  CSyncItemBaseCharacteristics* own = StateIn(*ancestor, superTree);
  if (!own) {
    QV_GENERAL_ERROR(kLoopEquality);
    return false;
  }
  std::string ownName;
  return SameForLoop(state, own) && ancestor->GetHumanRedableItemName(ownName) &&
         EqualIgnoringCase(ownName, name);
}

bool SameLevelForLoop(CSyncSuperTreeDoc& superTree, DecidedItem* x, DecidedItem* y) {
  if (!x || !y) {
    if (y) QV_GENERAL_ERROR(kLoopEquality);
    return false;
  }
  std::string xName, yName;
  return SameForLoop(StateIn(*x, superTree), StateIn(*y, superTree)) &&
         x->GetHumanRedableItemName(xName) && y->GetHumanRedableItemName(yName) &&
         EqualIgnoringCase(xName, yName);
}

CIPtr<DecidedItem> Up(const CIPtr<DecidedItem>& item) {
  return item.Peek() ? item.Peek()->ParentItem() : CIPtr<DecidedItem>();
}

// Also true for an item without copies, because all_of holds for an empty list.
bool AllCopiesAbsent(DecidedItem& item) {
  const FolderCopies copies = ConcreteItemsInJobOrder(item);
  return std::all_of(copies.begin(), copies.end(), [](const FolderCopy& entry) {
    return IsMissingState(entry.copy.Peek()->m_SyncItemCharacteristicsPtr.Peek());
  });
}

}  // namespace

bool IsFixedWinner(const DaValue& winner, const CID& key) {
  return winner.IsKey() && winner.GetKey() == key;
}

void RecalculateProperWinnerAndUpdate(DecidedItem& item) {
  if (!QV_CHECK(item.Copies())) return;
  const FolderCopies available = AvailableConcreteItems(item);
  if (available.empty()) {
    SetProperWinner(item, DaValue(WIN_HIDE), authority::kForced);
    return;
  }
  // The automatic rule below matches copies by m_SyncItemCompareID, so the IDs are renewed first;
  // without them the call ends and no winner is stored.
  if (!AssignCompareIDs(item)) return;

  const CIPtr<DecidedItem> parent = item.ParentItem();
  // The root has no parent to inherit from. Its kRootItem authority also keeps its WIN_NO_SYNC
  // from spreading to the children, see the parent test below.
  if (!parent.Peek()) {
    item.m_DaRecentModificationUSIS = DaValue(USIS_SyncItemUnchanged);
    SetProperWinner(item, DaValue(WIN_NO_SYNC), authority::kRootItem);
    return;
  }
  if (std::string name; item.GetHumanRedableItemName(name) && item.IsAlwaysExcludedItem(name)) {
    item.m_DaRecentModificationUSIS = DaValue(USIS_SyncItemUnchanged);
    SetProperWinner(
        item, DaValue(WIN_HIDE),
        parent.Peek()->ParentItem().Peek() ? authority::kHiddenDeep : authority::kHiddenBelowRoot);
    return;
  }

  bool firstPresent = true;
  for (const FolderCopy& entry : available) {
    CSyncItemBaseCharacteristics* state = entry.copy.Peek()->m_SyncItemCharacteristicsPtr.Peek();
    if (IsMissingState(state)) continue;
    // Loops are only looked for under folders.
    if (firstPresent && !state->GetCanHaveChildrenState()) break;
    firstPresent = false;
    // A local drive lists a link as a link and never enters it: a folder
    // there that repeats the ones above it is real, and is kept.
    qv::ComPtr<qv::ISyncPhysicalSystem> storage;
    const bool listsLinksAsLinks =
        entry.copy.Peek()->GetPhysicalSystem(storage) && qv::IsLocalDrive(storage.Get());
    if (!listsLinksAsLinks &&
        IsInfinityLoopExists(item, *entry.superTree.Peek(), *entry.copy.Peek())) {
      item.m_DaRecentModificationUSIS = DaValue(USIS_SyncItemUnchanged);
      SetProperWinner(item, DaValue(WIN_HIDE), authority::kEndlessLoop);
      return;
    }
    if (HasPendingError()) return;
  }

  if (!item.m_DaUserSelectWinningAction.IsNotNull() ||
      (item.m_DaUserSelectWinningAction.IsKey() &&
       item.m_DaUserSelectWinningAction.GetKey().IsNull())) {
    DaValue winner;
    int32_t authority = 0;
    // Runs even when the parent's winner is taken over below, because it also sets the item state.
    CalculateRecentModificationWinnerAndSetUSIS(item, winner, authority);
    if (HasPendingError()) return;
    const DaValue& parentWinner = parent.Peek()->m_DaProperWinner;
    const int32_t parentAuthority = parent.Peek()->m_ProperWinnerAuthority;
    // A parent that is not synced, hidden or removed everywhere takes its children with it,
    // authority included: WIN_NO_SYNC with kExcluded on a folder is copied to a child and from
    // there further down. A winning folder is not inherited, as the child may differ in another
    // direction.
    if (parentAuthority >= authority::kExcluded && parentAuthority != authority::kRootItem &&
        IsOneOf(parentWinner, {WIN_NO_SYNC, WIN_HIDE, WIN_REMOVE_ALL})) {
      SetProperWinner(item, parentWinner, parentAuthority);
      return;
    }
    const CIPtr<IItemJob> job = item.GetAssocSync();
    if (!job.Peek()) {
      QV_GENERAL_ERROR(kRecalculate);
      return;
    }
    const bool permitted = IsPermittedByJobFilters(*job.Peek(), item);
    if (HasPendingError()) return;
    // Counted only after inheritance and job filters, so an item that stays out of the run does
    // not add a conflict.
    if (permitted && authority == authority::kConflict) qv::run::CountConflict(item);
    if (permitted)
      SetProperWinner(item, winner, authority);
    else
      SetProperWinner(item, DaValue(WIN_NO_SYNC), authority::kExcluded);
    return;
  }
  // The user's choice skips inheritance and the job filters, but not the rules above: an excluded
  // name or an endless loop still hides the item.
  QV_CHECK(item.m_UserSelectAuthority >= authority::kLowestUserChoice);
  SetProperWinner(item, item.m_DaUserSelectWinningAction, item.m_UserSelectAuthority);
}

void CalculateRecentModificationWinner(DecidedItem& item, DaValue& winner, int32_t& authority) {
  winner = DaValue();
  authority = 0;
  const CIPtr<IItemJob> job = item.GetAssocSync();
  if (!job.Peek()) {
    QV_GENERAL_ERROR(kRecentWinner);
    return;
  }
  if (job.Peek()->SessionID().IsNull()) {
    winner = DaValue(WIN_NO_SYNC);
    authority = authority::kOneWay;
    return;
  }
  const FolderCopies available = AvailableConcreteItems(item);
  if (item.m_bNoItemError == 0 || available.empty()) {
    winner = DaValue(WIN_NO_SYNC);
    authority = authority::kForced;
    return;
  }
  const DaValue direction = job.Peek()->SyncDirection();
  if (HasPendingError()) return;
  // Any direction other than the DIRECTION_OMBRIX key has to name a leading folder. That folder
  // wins even over newer copies elsewhere, since the newest set is not built on this path.
  if (!IsFixedWinner(direction, DIRECTION_OMBRIX)) {
    CSyncSuperTreeDoc* leader = SuperTreeOf(direction);
    if (!leader) {
      QV_GENERAL_ERROR(kRecentWinner);
      return;
    }
    // A leading folder that cannot be read has no state to give: its
    // absence must never read as a deletion.
    const bool leaderAvailable =
        std::any_of(available.begin(), available.end(),
                    [&](const FolderCopy& entry) { return entry.superTree.Peek() == leader; });
    winner =
        leaderAvailable && HasDifferentStates(item) ? DaValue::Weak(leader) : DaValue(WIN_NO_SYNC);
    authority = authority::kOneWay;
    return;
  }

  for (const FolderCopy& entry : available) {
    AssignGraphEdgeToSyncItem(*job.Peek(), *entry.copy.Peek(), *entry.superTree.Peek());
    if (HasPendingError()) return;
  }
  SuperTreeList newest;
  for (const FolderCopy& entry : available) {
    OfferToNewestSet(*job.Peek(), item, entry.superTree.Peek(), newest);
    if (HasPendingError()) return;
  }
  if (newest.empty()) {
    QV_GENERAL_ERROR(kRecentWinner);
    return;
  }
  // Conflict is assumed until the compare IDs show otherwise. With IDs A, A, B in three folders
  // and only the first one newest, the newest IDs are just A, so the authority becomes kAgreed;
  // all IDs together are A and B, so a folder still has to win.
  authority = authority::kConflict;
  const SuperTreeList all = SuperTreesOf(available);
  const std::vector<CID> newestIDs = DistinctCompareIDs(item, newest, false);
  bool allEqual = false;
  if (newestIDs.size() == 1) {
    authority = authority::kAgreed;
    if (DistinctCompareIDs(item, all, false).size() == 1) {
      winner = DaValue(WIN_NO_SYNC);
      allEqual = true;
    }
  } else if (DistinctCompareIDs(item, newest, true).size() == 1) {
    // The only disagreement is with folders that never had the item.
    authority = authority::kAgreed;
  }
  if (HasPendingError()) return;
  // Widens the choice from the newest folders to all available ones with the same compare ID, as
  // an equal copy is as good a source. In the example above the first two folders are holders.
  SuperTreeList holders;
  for (const FolderCopy& entry : available)
    if (std::find(newestIDs.begin(), newestIDs.end(),
                  entry.copy.Peek()->m_SyncItemCompareID.GetKey()) != newestIDs.end())
      holders.push_back(entry.superTree);
  if (!allEqual) {
    CSyncSuperTreeDoc* best = CalculateDefaultWinningSuperTree(item, holders);
    if (!best) return;
    winner = DaValue::Weak(best);
  }
  if (authority == authority::kConflict && holders.size() == 1) QV_GENERAL_ERROR(kRecentWinner);
}

void CalculateRecentModificationWinnerAndSetUSIS(DecidedItem& item, DaValue& winner,
                                                 int32_t& authority) {
  // Cleared first so that the check at the end can tell whether a branch has set a state.
  item.m_DaRecentModificationUSIS = DaValue();
  CalculateRecentModificationWinner(item, winner, authority);
  if (HasPendingError()) return;
  if (IsOneOf(winner, {WIN_NO_SYNC, WIN_REMOVE_ALL})) {
    item.m_DaRecentModificationUSIS = DaValue(USIS_SyncItemUnchanged);
  } else if (!winner.IsKey()) {
    CSyncSuperTreeDoc* superTree = SuperTreeOf(winner);
    if (!superTree) {
      QV_GENERAL_ERROR(kSetState);
      return;
    }
    CID state = USIS_SyncItemChanged;
    // The order matters: if the winning folder lacks the item, it is the deletion that gets
    // copied. Otherwise one ready folder without the item is enough for New: present in the winner
    // and a second folder but missing in a third gives USIS_SyncItemNew, not Changed.
    if (IsConcreteItemMissing(item, superTree)) {
      state = USIS_SyncItemDeleted;
    } else if (item.m_bNoItemError == 0) {
      state = USIS_SyncItemUnchanged;
    } else {
      for (const FolderCopy& entry : ConcreteItemsInJobOrder(item))
        if (entry.copy.Peek()->IsTreeDeviceReady() &&
            entry.copy.Peek()->m_SyncItemCharacteristicsPtr.Peek()->IsMissing())
          state = USIS_SyncItemNew;
    }
    item.m_DaRecentModificationUSIS = DaValue(state);
  }
  if (!HasPendingError() && !item.m_DaRecentModificationUSIS.IsKey()) QV_GENERAL_ERROR(kSetState);
}

// An item absent from all folders has nothing to leave alone or to remove, so these two winners
// become WIN_HIDE. The swap comes before the comparison with the stored winner, so a repeated call
// with WIN_NO_SYNC finds the stored WIN_HIDE and ends early.
void SetProperWinner(DecidedItem& item, DaValue winner, int32_t authority) {
  if (IsOneOf(winner, {WIN_NO_SYNC, WIN_REMOVE_ALL}) && item.m_bNoItemError == 1 &&
      AllCopiesAbsent(item))
    winner = DaValue(WIN_HIDE);
  if (winner == item.m_DaProperWinner && authority == item.m_ProperWinnerAuthority) return;
  item.m_DaProperWinner = winner;
  item.m_ProperWinnerAuthority = authority;
  const CIPtr<DecidedItem> parent = item.ParentItem();
  if (parent.Peek() && parent.Peek()->Node().CurrentState() >= 767) {
    UpdateSuperTreesChildrenWantToExistPtr(*parent.Peek(), &item);
    if (HasPendingError()) return;
  }
  // A null winner leaves nothing to pass along the chain, so the final winner is cleared here with
  // the same authority and the item's message is refreshed directly.
  if (!item.m_DaProperWinner.IsNotNull()) {
    item.m_DaWinner = DaValue();
    item.m_WinnerAuthority = authority;
    CheckAndUpdateSyncItemMessage(item);
    return;
  }
  UpdateWinnerAlongParentChain(item, nullptr);
}

// Asks for three matching folders at equal distances, with matching folders between them. In
// a/b/a/b/a/b the last b finds a match 2 levels up and another 4 levels up; then the a 1 level up
// is compared with the a 3 levels up. A single repeat, as in src/lib/src, is not enough.
bool IsInfinityLoopExists(DecidedItem& item, CSyncSuperTreeDoc& superTree, CSlnConcreteItem& copy) {
  if (item.IsRootItem()) return false;
  CSyncItemBaseCharacteristics* state = copy.m_SyncItemCharacteristicsPtr.Peek();
  if (!state) return false;
  std::string name;
  if (!item.GetHumanRedableItemName(name)) {
    QV_GENERAL_ERROR(kLoop);
    return false;
  }
  CIPtr<DecidedItem> nearest = item.ParentItem();
  int distance = 1;
  for (;; ++distance, nearest = Up(nearest)) {
    if (distance > kLongestLoop || !nearest.Peek()) return false;
    if (MatchesForLoop(superTree, state, name, nearest.Peek())) break;
    if (HasPendingError() || nearest.Peek()->IsRootItem()) return false;
  }
  CIPtr<DecidedItem> further = nearest;
  for (int step = 0; step < distance; ++step) {
    further = Up(further);
    if (!further.Peek() || further.Peek()->IsRootItem()) return false;
  }
  if (!MatchesForLoop(superTree, state, name, further.Peek())) return false;
  // x climbs the stretch between the item and nearest, y the one between nearest and further. At a
  // distance of 1 nothing lies between, and the walk is skipped.
  CIPtr<DecidedItem> x = item.ParentItem();
  CIPtr<DecidedItem> y = Up(nearest);
  for (int step = 1; step < distance; ++step, x = Up(x), y = Up(y))
    if (!SameLevelForLoop(superTree, x.Peek(), y.Peek())) return false;
  return !HasPendingError();
}

// Adds to both counters without resetting them, so the first caller has to start them at zero. A
// hidden item drops out with its whole subtree; an excluded item, or one whose m_bNoItemError is
// not 1, still counts as shown, but its children are not visited.
void GetChangedItems(DecidedItem& item, int64_t& shown, int64_t& changed) {
  if (IsFixedWinner(item.m_DaWinner, WIN_HIDE)) return;
  ++shown;
  if (item.m_bNoItemError != 1 || item.m_WinnerAuthority == authority::kExcluded) return;
  const CID state = item.m_DaRecentModificationUSIS.GetKey();
  if (state == USIS_SyncItemChanged || state == USIS_SyncItemNew || state == USIS_SyncItemDeleted)
    ++changed;
  for (const CIPtr<DecidedItem>& child : ChildItems(item)) {
    if (!child.Peek()) {
      QV_GENERAL_ERROR("CSlnDoItemSync::GetChangedItems");
      return;
    }
    GetChangedItems(*child.Peek(), shown, changed);
  }
}

// Works from the top down, because a child reads its parent's m_DaProperWinner. State 767 is
// handled only with an important message, states 768 to 1024 in any case; for other states the
// item and its subtree stay as they are.
void RecalculateWinnerOfItemAndChildren(DecidedItem& item) {
  const int32_t state = item.Node().CurrentState();
  if (state == 767 && item.m_ImportantMessagePtr) {
    RecalculateProperWinnerAndUpdate(item);
    if (!CheckUpWarnings(item)) {
      ClearImportantMessage(item);
      ContinueAfterAnalysis(item);
    }
    return;
  }
  if (state < 768 || state > 1024) return;
  RecalculateProperWinnerAndUpdate(item);
  ClearImportantMessage(item);
  if (!item.ChildrenNode()) {
    item.AddChildrenSync();
    if (HasPendingError()) return;
  }
  for (const CIPtr<DecidedItem>& child : ChildItems(item)) {
    if (child.Peek()) RecalculateWinnerOfItemAndChildren(*child.Peek());
    if (HasPendingError()) return;
  }
}

}  // namespace qv
