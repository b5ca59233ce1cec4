// What the run asks of the item controllers, the decisions and the job's
// triggers. Until those land these are their least forms: the children are
// not told anything, the stored states stay as the trees read them, an
// item counts as changed by its state key, and the job's notification
// program and folder watching do nothing.
#pragma once

#include <cstdint>

#include "framework/core/DaValue.h"

class CSlnDoAssocSync;
class CSlnDoItemSync;
class CSyncSuperTreeDoc;

namespace qv::run {

// Every item controller below the job may go on to synchronise.
void NotifyEverybodyReadyToSynchronize(CSlnDoAssocSync& job);
// The stored states of the item and its children in the folder take the run's outcome.
void UpdateChildrenItemCharacteristicsForTree(CSlnDoItemSync& item, CSyncSuperTreeDoc& folder);
// Adds the item's shown items and those of them that are new, changed or deleted.
void CountChangedItems(CSlnDoItemSync& item, uint64_t& shown, uint64_t& changed);
// The winners of the item and its children, decided again.
void RecalculateWinnerOfItemAndChildren(CSlnDoItemSync& item);
// The job's notification program, for a run's start or end or a message.
void CreateExternalNotification(CSlnDoAssocSync& job, const DaValue& what);
// Watching the job's folders for changes: on with the option's value, off with 0.
void ScheduleFolderChangeNotification(CSlnDoAssocSync& job, int64_t value);

}  // namespace qv::run
