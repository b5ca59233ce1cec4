/*
 * Keeps a registry of initialisers by class key and makes an operation in two steps, creating the
 * object and then initialising it, with MakeAction going through a replaceable function pointer.
 */
#include "engine/decisions/ActionFactory.h"

#include <map>

#include "engine/solution/SlnOperations.h"

namespace qv {
namespace {

// A function-local static exists from its first use, so globals in other files can register during
// static initialisation in whatever order they run.
std::map<CID, ActionInitializer, CIDByteOrder>& Initializers() {
  static std::map<CID, ActionInitializer, CIDByteOrder> initializers;
  return initializers;
}

CTTPtr<CSlnSystemOperation> MakeRegisteredAction(const CID& classKey, CSlnConcreteItem& item,
                                                 CSlnConcreteItem* winnerItem) {
  CTTPtr<CSlnSystemOperation> operation(
      dynamic_cast<CSlnSystemOperation*>(CreateObjectByClassKey(classKey).Get()));
  const auto found = Initializers().find(classKey);
  // An object of another type, a key without an initialiser and a refusal all end in the same null
  // answer.
  if (!operation.Peek() || found == Initializers().end() ||
      !found->second(*operation.Peek(), item, winnerItem))
    return CTTPtr<CSlnSystemOperation>();
  return operation;
}

ActionFactory g_factory = MakeRegisteredAction;

}  // namespace

void RegisterActionInitializer(const CID& classKey, ActionInitializer initialize) {
  Initializers()[classKey] = initialize;
}

CTTPtr<CSlnSystemOperation> MakeAction(const CID& classKey, CSlnConcreteItem& item,
                                       CSlnConcreteItem* winnerItem) {
  return g_factory(classKey, item, winnerItem);
}

ActionFactory SetActionFactory(ActionFactory factory) {
  const ActionFactory previous = g_factory;
  g_factory = factory ? factory : MakeRegisteredAction;
  return previous;
}

}  // namespace qv
