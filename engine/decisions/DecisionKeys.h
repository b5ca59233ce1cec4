// The words of an item's decision: its winner keys, the authorities that rank
// decisions against each other, the item states the user sees and the
// answers of comparing two folders' states, and the stages of a run or of an
// item's actions.
#pragma once

#include <cstdint>

#include "framework/core/CID.h"
#include "framework/core/Keys.h"

// The stages of a run or of an item's actions; a notification is for the
// first or the last, besides a message.
inline constexpr CID ACTION_STATE_INIT("ACTION_STATE_INIT");
inline constexpr CID ACTION_STATE_IN_PROGRESS("ACTION_STATE_IN_PROGRESS");
inline constexpr CID ACTION_STATE_DONE("ACTION_STATE_DONE");

// Fixed winners; any other winner is a weak reference to a super tree.
inline constexpr CID WIN_HIDE("WIN_HIDE");
inline constexpr CID WIN_NO_SYNC("WIN_NO_SYNC");
inline constexpr CID WIN_REMOVE_ALL("WIN_REMOVE_ALL");

inline constexpr CID USIS_SyncItemUnchanged("USIS_SyncItemUnchanged");
inline constexpr CID USIS_SyncItemChanged("USIS_SyncItemChanged");
inline constexpr CID USIS_SyncItemNew("USIS_SyncItemNew");
inline constexpr CID USIS_SyncItemDeleted("USIS_SyncItemDeleted");
inline constexpr CID USIS_SyncItemExcluded("USIS_SyncItemExcluded");

inline constexpr CID CMPRESULT_FirstNew("CMPRESULT_FirstNew");
inline constexpr CID CMPRESULT_LastNew("CMPRESULT_LastNew");
inline constexpr CID CMPRESULT_CannotCompare("CMPRESULT_CannotCompare");

inline constexpr CID M_CompareItemAndAssignSyncItemCompareID(
    "M_CompareItemAndAssignSyncItemCompareID");
inline constexpr CID M_CheckIfCurItemIsBetterDefaultWinningTreeID(
    "M_CheckIfCurItemIsBetterDefaultWinningTreeID");
inline constexpr CID M_AlternativeSelected("M_AlternativeSelected");
inline constexpr CID M_GetActionDoneUserStrBySuperTree("M_GetActionDoneUserStrBySuperTree");
inline constexpr CID M_GetItemCollection("M_GetItemCollection");
inline constexpr CID M_AddKeyToTreeAlternatives("M_AddKeyToTreeAlternatives");
inline constexpr CID M_GetAvailableItemForSynchronization("M_GetAvailableItemForSynchronization");
inline constexpr CID PR_SuperTreeToCompare("PR_SuperTreeToCompare");
inline constexpr CID PR_BestItemRef("PR_BestItemRef");

namespace qv::authority {

inline constexpr int32_t kNone = 0;
inline constexpr int32_t kHiddenDeep = 0x50;
inline constexpr int32_t kConflict = 0x100;
inline constexpr int32_t kAgreed = 0x200;
inline constexpr int32_t kOneWay = 0x400;
// Filters, exclusions and warning rules; from here on a parent's fixed
// winner is inherited by its contents.
inline constexpr int32_t kExcluded = 0x600;
inline constexpr int32_t kLowestUserChoice = 0x800;
inline constexpr int32_t kHighestUserChoice = 0x7FFFEFFF;
inline constexpr int32_t kEndlessLoop = 0x7FFFF700;
inline constexpr int32_t kHiddenBelowRoot = 0x7FFFF750;
inline constexpr int32_t kRootItem = 0x7FFFF751;
inline constexpr int32_t kForced = 0x7FFFF800;

// Taking over an agreed decision against the item's own wish is a conflict.
constexpr int32_t AgreedAsConflict(int32_t authority) {
  return authority == kAgreed ? kConflict : authority;
}

}  // namespace qv::authority
