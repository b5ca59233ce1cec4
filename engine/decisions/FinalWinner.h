// The final winner of an item: its own (proper) winner weighed against its
// parent's removal and its children's wish to exist. A folder deleted in one
// folder tree while a file in it changed in another is kept for the file; a
// parent removed by a stronger decision takes its contents with it.
#pragma once

#include <cstdint>

class CSyncSuperTreeDoc;

namespace qv {

class DecidedItem;

// With what authority the final (or proper) winner removes the item from the folder.
int32_t CalculateWantToRemoveSuperTreeAuthority(DecidedItem& item, CSyncSuperTreeDoc& superTree);
int32_t CalculateProperWantToRemoveSuperTreeAuthority(DecidedItem& item,
                                                      CSyncSuperTreeDoc& superTree);
// The strongest wish, the item's own or its children's, that it exist there.
int32_t GetAggregatedSuperTreesWantToExist(DecidedItem& item, CSyncSuperTreeDoc& superTree);

// On the parent: one child's proper winner changed.
void UpdateSuperTreesChildrenWantToExistPtr(DecidedItem& parent, DecidedItem* child);
void RecalculateSuperTreeChildrenWantToExist(DecidedItem& item, CSyncSuperTreeDoc& superTree);
// Decides the final winner; a change re-plans the item and walks its children
// but `except`.
void UpdateWinnerForThisItemAndChildrenAfterSuperTreesWantToExistChange(DecidedItem& item,
                                                                        DecidedItem* except);
// From the topmost item down to this one.
void UpdateWinnerAlongParentChain(DecidedItem& item, DecidedItem* childOnPath);
// The item's contents need no item controllers of their own.
bool HasDecisiveWinner(DecidedItem& item);

}  // namespace qv
