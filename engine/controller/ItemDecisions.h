// What the item controller asks of the sync decisions that a test may fix:
// an item's proper winner and its final winner, its warnings, and what is
// carried over to the other trees once its actions ran. In force are the
// decisions of engine/decisions/; a test of the controller alone installs
// fixed answers instead.
#pragma once

#include <cstdint>

#include "engine/decisions/DecisionKeys.h"
#include "framework/core/CID.h"
#include "framework/core/DaValue.h"

class CSlnConcreteItem;
class CSlnDoItemSync;

namespace qv::controller {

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
};

// The answers in force.
const ItemDecisions& Decisions();
// Installs other answers; the previous ones are returned.
ItemDecisions InstallItemDecisions(const ItemDecisions& decisions);
// Fixed answers: every item keeps what it read, its proper winner is "no
// sync" at 512, nothing waits for the user and nothing is carried over.
ItemDecisions UndecidedItemDecisions();

}  // namespace qv::controller
