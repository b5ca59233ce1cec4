// What the item controller asks of the sync decisions: an item's proper
// winner and its final winner, its warnings, and what is carried over to the
// other trees once its actions ran. The decisions install their answers when
// the library loads; until they do, every item keeps what it read: its proper
// winner is "no sync" at 512, nothing waits for the user and nothing is
// carried over.
#pragma once

#include <cstdint>

#include "engine/decisions/DecisionKeys.h"
#include "framework/core/CID.h"
#include "framework/core/DaValue.h"

class CSlnConcreteItem;
class CSlnDoItemSync;

namespace qv::controller {

// The authority of the job's root item, whose winner is fixed.
inline constexpr int32_t kRootItemAuthority = 0x7FFFF751;
// From this authority on a fixed winner is the user's, the filters' or a forced one.
inline constexpr int32_t kFixedWinnerAuthority = 1536;
// The authority of the winner until the decisions decide.
inline constexpr int32_t kUndecidedAuthority = 512;

struct ItemDecisions {
  // Decides and stores the proper winner, its authority and the item state,
  // and plans the item's actions.
  void (*recalculateProperWinnerAndUpdate)(CSlnDoItemSync& item);
  // Stores the proper winner and brings the final winners up to date.
  void (*setProperWinner)(CSlnDoItemSync& item, const DaValue& winner, int32_t authority);
  // True when a warning question now waits for the user.
  bool (*checkUpWarnings)(CSlnDoItemSync& item);
  // The pending question goes and the item's message is unlinked from it.
  void (*clearImportantMessage)(CSlnDoItemSync& item);
  // The user's exclusion: "no sync" at 1536, actions and message rebuilt.
  void (*excludeItemFromSync)(CSlnDoItemSync& item);
  // The winner's state becomes the recorded state of the copy in `superTree`.
  void (*copyWinningSyncItemCharacteristics)(CSlnDoItemSync& item, const DaValue& superTree,
                                             CSlnConcreteItem& copy);
  // The final winner decides for the item's whole content: no children.
  bool (*hasDecisiveWinner)(CSlnDoItemSync& item);
  // The item is missing in every super tree.
  bool (*isItemMissingOnAllSuperTrees)(CSlnDoItemSync& item);
  // One of the item's planned actions ended with an error.
  bool (*hasFailedAction)(CSlnDoItemSync& item);
};

// The answers in force.
const ItemDecisions& Decisions();
// Installs other answers; the previous ones are returned.
ItemDecisions InstallItemDecisions(const ItemDecisions& decisions);
// The answers until the decisions are installed.
ItemDecisions UndecidedItemDecisions();

}  // namespace qv::controller
