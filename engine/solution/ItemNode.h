// The item a solution node works for, as the nodes below it see it: the
// questions and lines of its operations are tied to it, a failure is marked
// on it, and it knows its job. The item controller implements it.
#pragma once

#include "engine/solution/ItemJob.h"
#include "framework/core/CachedCast.h"
#include "framework/core/FuncPtr.h"

class CSlnBase;

namespace qv {

class IItemNode {
 public:
  // The item controller as a node of the solution tree.
  virtual CSlnBase& Node() = 0;
  // Its parent is the job itself.
  virtual bool IsRootItem() const = 0;
  // The job, while it lives.
  virtual CIPtr<IItemJob> GetAssocSync() const = 0;
  // The message learns the item, the item's state and whether the item's
  // own message is marked failed, and tells its observers.
  virtual void LinkMessageToItem(CFunc* message) = 0;
  // An operation on the item failed: the item is not synchronised in this
  // run, and its own message shows it failed.
  virtual void MarkItemMessageError() = 0;

 protected:
  ~IItemNode() = default;
};

// The item node an object is, while it lives; null for anything else.
inline IItemNode* LiveItemNode(CFunc* object) { return LiveCast<IItemNode>(object); }

}  // namespace qv
