// The tree as the operations on its items see it: the versioning policies
// that keep what a change or a deletion replaces, and the metadata chunk that
// records each copied item. The concrete tree implements it; an operation
// reaches it through the tree of its item's copy.
#pragma once

#include <string>

#include "engine/chunks/IncrementalChunkHolder.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

class CSlnConcreteItem;

namespace qv {

class IOperationTree {
 public:
  // Null while the tree keeps no versions of that kind.
  virtual const ComPtr<ISyncVersionPolicy>& ChangeVersionPolicy() const = 0;
  virtual const ComPtr<ISyncVersionPolicy>& DeleteVersionPolicy() const = 0;
  // Null for a tree without incremental metadata chunks.
  virtual const ComPtr<CIncrementalChunkHolder>& IncrementalChunkHolder() const = 0;
  // A copy task into the tree reported that it uploaded the local chunk file
  // under `name`: the records it sent leave the local file.
  virtual void TakeUploadedChunk(const std::string& name) = 0;
  // Records a copied item of the tree in the local chunk file.
  virtual void AddCharacteristicsToCacheMetadataChunk(CSlnConcreteItem& item) = 0;

 protected:
  ~IOperationTree() = default;
};

}  // namespace qv
