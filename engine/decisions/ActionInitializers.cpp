// The initialisers of the operations the planner books.
#include "engine/decisions/ActionFactory.h"
#include "engine/operations/ConversionOperation.h"
#include "engine/operations/CopyOperation.h"
#include "engine/operations/FolderOperations.h"

namespace {

// The registry passes only the base class, so the cast confirms that the object is the type
// registered under its key. A mismatch and a refused Initialize both give false, which
// MakeRegisteredAction turns into a null operation.
template <typename Operation>
bool InitializeWithWinner(CSlnSystemOperation& operation, CSlnConcreteItem& item,
                          CSlnConcreteItem* winnerItem) {
  auto* typed = dynamic_cast<Operation*>(&operation);
  return typed && typed->Initialize(&item, winnerItem);
}

// Deletion and conversion change the item's own copy and need no winner.
template <typename Operation>
bool InitializeAlone(CSlnSystemOperation& operation, CSlnConcreteItem& item, CSlnConcreteItem*) {
  auto* typed = dynamic_cast<Operation*>(&operation);
  return typed && typed->Initialize(&item);
}

// Initialising this constant runs the lambda, so the entries are made without a call from
// elsewhere. A planned operation needs its entry here: MakeRegisteredAction answers null for a key
// without one.
const bool g_initializers = [] {
  qv::RegisterActionInitializer(CSlnCreateCollection::ClassKey(),
                                InitializeWithWinner<CSlnCreateCollection>);
  qv::RegisterActionInitializer(CSlnCopyItem::ClassKey(), InitializeWithWinner<CSlnCopyItem>);
  qv::RegisterActionInitializer(CSlnDeleteItem::ClassKey(), InitializeAlone<CSlnDeleteItem>);
  qv::RegisterActionInitializer(CSlnResolveConflictItem::ClassKey(),
                                InitializeAlone<CSlnResolveConflictItem>);
  return true;
}();

}  // namespace
