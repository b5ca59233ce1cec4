// How the planner gets its operations: made by class key and initialised
// with the item's copy in the tree to change and, for a folder creation or a
// copy, the winner's copy. Each operation class enters its initialiser here;
// tests put a factory of their own in place.
#pragma once

#include "framework/core/CID.h"
#include "framework/core/FuncPtr.h"

class CSlnConcreteItem;
class CSlnSystemOperation;

namespace qv {

// The class keys of the planned operations.
inline constexpr CID kCreateFolderAction("C_CSlnCreateCollection");
inline constexpr CID kDeleteAction("C_CSlnDeleteItem");
inline constexpr CID kCopyAction("C_CSlnCopyItem");
inline constexpr CID kSpecialStateAction("C_CSlnResolveConflictItem");

// False when the operation could not take the items.
using ActionInitializer = bool (*)(CSlnSystemOperation& operation, CSlnConcreteItem& item,
                                   CSlnConcreteItem* winnerItem);
void RegisterActionInitializer(const CID& classKey, ActionInitializer initialize);

// Null when the class is unknown or its initialiser refused.
using ActionFactory = CTTPtr<CSlnSystemOperation> (*)(const CID& classKey, CSlnConcreteItem& item,
                                                      CSlnConcreteItem* winnerItem);
CTTPtr<CSlnSystemOperation> MakeAction(const CID& classKey, CSlnConcreteItem& item,
                                       CSlnConcreteItem* winnerItem);
// Answers the factory it replaces; null restores the class factory's.
ActionFactory SetActionFactory(ActionFactory factory);

}  // namespace qv
