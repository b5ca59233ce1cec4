// The base of the operations on one item of one tree's storage: the item's
// path in that storage and the text that names it in messages.
#pragma once

#include <string>

#include "engine/solution/SlnOperations.h"
#include "storage/SyncPhysicalSystem.h"

class CSlnConcreteItem;

class CSlnUnarySyncItemOperation : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnUnarySyncItemOperation, CSlnPhysicalLevelOperation)
 public:
  // Then the path goes with the storage.
  void DeactivateSolution() override;
  // The storage's human-readable path of the item; empty, reported, when it
  // cannot be made.
  std::string GetSyncItemDefinition() override;

  qv::ComPtr<qv::ISyncPathAttribute> m_spPathAttribute;

 protected:
  // Takes the item's storage and path and whether its storage carries
  // changes out at once. False, reported under `place`, at the first step
  // that fails; the rest stays unset.
  bool TakeStorageOfItem(CSlnConcreteItem* item, const char* place);
  // The item text in a message of the key: the "mark" key on a storage that
  // only records changes.
  std::string ItemText(const CID& plain, const CID& mark);
};
