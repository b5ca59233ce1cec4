// The item's proper winner: which folder's state is to be copied to the
// others, or one of the fixed winners, with the authority that ranks the
// decision, and the item state the user sees.
#pragma once

#include <cstdint>

#include "framework/core/DaValue.h"

class CSlnConcreteItem;
class CSyncItemBaseCharacteristics;
class CSyncSuperTreeDoc;

namespace qv {

class DecidedItem;

// Fresh compare IDs, then the proper winner from the rules in their order.
void RecalculateProperWinnerAndUpdate(DecidedItem& item);
// The automatic decision; also sets the item state.
void CalculateRecentModificationWinnerAndSetUSIS(DecidedItem& item, DaValue& winner,
                                                 int32_t& authority);
void CalculateRecentModificationWinner(DecidedItem& item, DaValue& winner, int32_t& authority);
// Stores the proper winner; the final winners along the item's chain follow.
void SetProperWinner(DecidedItem& item, DaValue winner, int32_t authority);
// A folder chain that repeats itself above the item, as a link to an
// ancestor makes.
bool IsInfinityLoopExists(DecidedItem& item, CSyncSuperTreeDoc& superTree, CSlnConcreteItem& copy);
// Counts the shown items below and at the item, and of them the changed ones.
void GetChangedItems(DecidedItem& item, int64_t& shown, int64_t& changed);
// The job's item settings changed: the winners are decided again.
void RecalculateWinnerOfItemAndChildren(DecidedItem& item);

bool IsFixedWinner(const DaValue& winner, const CID& key);

}  // namespace qv
