// What follows an item's final winner: its entry in the job's messages, its
// planned actions, the warnings the job's rules stop, ask, ignore or exclude,
// and after execution the winner's place on the sync graph in the trees that
// took its state.
#pragma once

#include <cstdint>

#include "engine/operations/WarningKinds.h"
#include "framework/core/CID.h"
#include "messages/MessageKeys.h"

class CSlnConcreteItem;
class CSlnDoItemSync;
class CSyncSuperTreeDoc;

inline constexpr CID COMMAND_SHOW_ITEM("COMMAND_SHOW_ITEM");
inline constexpr CID COMMAND_MESSAGES_INFO("COMMAND_MESSAGES_INFO");

namespace qv {

// Warning modes.
enum WarningMode : int32_t {
  kWarningStop = 0,
  kWarningAsk = 1,
  kWarningIgnore = 2,
  kWarningExclude = 3
};

inline constexpr int32_t kItemEntrySeverity = 3000;
inline constexpr int32_t kQuestionSeverity = 6000;

void CheckAndUpdateSyncItemMessage(CSlnDoItemSync& item);
// Plans the actions for the final winner and notes whether the first is a deletion.
void RecalculateItemActions(CSlnDoItemSync& item);
void ExcludeItemFromSync(CSlnDoItemSync& item);
// True when a warning holds the item: the job stops or a question waits.
bool CheckUpWarnings(CSlnDoItemSync& item);
// The mode applied.
int32_t HandleWarning(CSlnDoItemSync& item, int32_t kind, const CID& warningKey);
// 1 when the question was added.
int32_t CreateImportantMessage(CSlnDoItemSync& item, int32_t kind, const CID& warningKey);
void ClearImportantMessage(CSlnDoItemSync& item);
// After execution: the tree's record takes the winner's place on the graph.
void CopyWinningSyncItemCharacteristics(CSlnDoItemSync& item, CSlnConcreteItem* copy,
                                        CSyncSuperTreeDoc* superTree);
// An error of the item, its full path the text's parameter, linked to it.
void AddItemErrorMessage(CSlnDoItemSync& item, const CID& textKey);

}  // namespace qv
