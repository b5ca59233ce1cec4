// The item as its copies see it: the item controller above the copies of one
// item path in the job's folders, its key in its folder, its parent and the
// names its copies give it. The item controller implements it.
#pragma once

#include <string>

#include "engine/solution/ItemNode.h"
#include "framework/core/CID.h"

class CSlnConcreteItems;

namespace qv {

class ICopiedItem : public IItemNode {
 public:
  // The item's key in its folder; null for the job's root item.
  virtual const CID& ItemKey() const = 0;
  // Its copies, one per folder of the job; null before they are made.
  virtual CSlnConcreteItems* Copies() const = 0;
  // The item of the folder that holds it; none for the root item.
  virtual CIPtr<ICopiedItem> CopiedParent() const = 0;
  // The item's name as its first available copy knows it; the empty text for
  // the job's root item.
  virtual bool GetHumanRedableItemName(std::string& name) = 0;
  // Names that are never synchronised (the metadata folder, system folders,
  // recycle bins and trash folders), for this item in its parent folder.
  virtual bool IsAlwaysExcludedItem(const std::string& name) = 0;
  // The item's state key ("USIS_..."); null before its winner is decided.
  virtual CID RecentModificationState() const = 0;

 protected:
  ~ICopiedItem() = default;
};

}  // namespace qv
