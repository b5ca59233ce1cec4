// What an item state asks of the node that holds it in one tree: the tree's
// storage, the parent folder's node, the copies of the same item in the other
// trees of the job and how their trees reach their storages. The tree's items
// answer it; the states only borrow the pointers for the length of a call.
#pragma once

#include <string>

#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

class CSyncItemBaseCharacteristics;

class ITreeItem {
 public:
  // The item's current state in this tree; null when it has none.
  virtual CSyncItemBaseCharacteristics* GetCurrentCharacteristics() = 0;
  // The storage of the item's tree; null when the tree or its storage is absent.
  virtual qv::ComPtr<qv::ISyncPhysicalSystem> GetPhysicalSystem() = 0;
  // The node of the parent folder in the same tree; null for the tree's root.
  virtual ITreeItem* GetParentInTree() = 0;
  // The first copy of the item in a tree where it exists on a present device;
  // null when there is none, or when the item has no controller or no set of
  // copies to ask.
  virtual ITreeItem* GetFirstAvailableCopy() = 0;
  // The tree reads its storage through the per-item archive layer.
  virtual bool ReadsThroughItemArchive() = 0;
  // The name the user knows the item by; false when there is none.
  virtual bool GetHumanReadableName(std::string& name) = 0;

 protected:
  ~ITreeItem() = default;
};
