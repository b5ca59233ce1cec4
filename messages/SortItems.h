// Sort orders of the messages of a view: by the winner, the name, the
// modification time or the size of the item each message stands for, each
// ascending or descending. A sort object keeps its messages in a balanced
// tree by a key made once, when the message comes in (a message whose key
// equals others' goes before them), and finds any message through an index.
// Plain objects of the user-interface thread, owned by their view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/containers/CollectionObject.h"
#include "framework/containers/ValueOrder.h"
#include "framework/core/DaValue.h"

class CSortItem {
 public:
  virtual ~CSortItem() = default;
  // The name key of the class's name ("CAscendingSortItemByName").
  virtual CID GetCriterionID() const = 0;
  // The object ID of the super tree whose times and sizes count.
  virtual CID GetTreeID() const = 0;
  virtual bool InsertItem(const DaValue& message) = 0;
  // False when the message is not there.
  virtual bool RemoveItem(const DaValue& message) = 0;
  virtual void RemoveAll() = 0;
  virtual Position GetFirstPosition() const = 0;
  virtual Position GetLastPosition() const = 0;
  // The null value when empty.
  virtual DaValue GetFirstItem() const = 0;
  virtual DaValue GetLastItem() const = 0;
  // The null value at the end or for a message that is not there.
  virtual DaValue GetNextItem(const DaValue& message) const = 0;
  // The message at the position; the position moves on (to none past the end).
  virtual const DaValue& GetNext(Position& position) const = 0;
  virtual DaValue GetPrevItem(const DaValue& message) const = 0;
  virtual const DaValue& GetPrev(Position& position) const = 0;
  virtual const DaValue& GetAt(Position position) const = 0;
  // None for a message that is not there.
  virtual Position FindItem(const DaValue& message) const = 0;
  // The object ID of the n-th message from the first; the null key past the
  // end or for a message whose object is gone.
  virtual CID GetItemIDByIndex(int64_t index) const = 0;
  // The index of the message with that object ID, counting only messages
  // whose object lives; -1 when none has it.
  virtual int64_t GetItemIndexByID(const CID& id) const = 0;
  // -1, 0 or 1 as A comes before, beside or after B in this order.
  virtual int CompareItems(const DaValue& a, const DaValue& b) const = 0;
};

// The key makers of the four pairs of classes.
struct COrderedSyncItemByWinner {
  using Key = ValueOrderKey;
  static constexpr bool kStoredKeyCompares = false;
  // The item's winner value; the null value for a message without an item.
  static Key ToKey(const DaValue& message, CFunc* superTree);
};
struct COrderedSyncItemByName {
  using Key = std::u16string;
  static constexpr bool kStoredKeyCompares = true;
  // The item's name from the job's root; empty when there is none.
  static Key ToKey(const DaValue& message, CFunc* superTree);
};
struct COrderedSyncItemByModificationTime {
  using Key = uint64_t;
  static constexpr bool kStoredKeyCompares = false;
  // The last-write time in the super tree; 0 without characteristics there.
  static Key ToKey(const DaValue& message, CFunc* superTree);
};
struct COrderedSyncItemBySize {
  using Key = uint64_t;
  static constexpr bool kStoredKeyCompares = false;
  // 0 without an item and for a folder, 1 for an item missing from the super
  // tree, else the size plus 2.
  static Key ToKey(const DaValue& message, CFunc* superTree);
};

// The sort object of the criterion (the name key of one of the eight class
// names) over the super tree of that object ID; none for any other key.
std::unique_ptr<CSortItem> CreateSortItemByCriterion(const CID& criterion, const CID& treeId);
