// What the include and exclude filters read of one item: its copies in the
// job's folder trees, the names along its path from the job's root and its
// state of change. The item controller answers it for a real job; anything
// else that holds such an item (a table in a test) may answer it as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/CID.h"

// One existing copy of the item: its characteristics are set and do not say
// missing.
struct SyncFilterCopy {
  bool folder = false;      // the characteristics' folder flag is set
  uint32_t attributes = 0;  // the Win32 attribute word
  uint64_t lastWrite = 0;   // file time
  uint64_t size = 0;        // the size as the characteristics hold it, taken unsigned
};

class ISyncFilterItem {
 public:
  virtual ~ISyncFilterItem() = default;

  // Whether the item has a map of copies at all; without one the filters
  // report an internal failure.
  virtual bool HasCopyMap() const = 0;
  // Whether the map holds any entry, existing or missing.
  virtual bool HasAnyCopy() const = 0;
  // The existing copies, in the map's order.
  virtual void GetExistingCopies(std::vector<SyncFilterCopy>& copies) const = 0;
  // Whether some copy exists, and whether some existing copy is a folder
  // (or a file): a name mask asks no more, and the item may answer without
  // listing every copy.
  virtual bool HasExistingCopy() const = 0;
  virtual bool HasExistingCopyOfKind(bool folder) const = 0;
  // The names of the items from the one directly below the job's root down to
  // the item itself (empty for the job's root item). An entry whose item is
  // gone, or whose name cannot be had, is empty-optional: it matches no mask.
  virtual void GetChainNames(std::vector<std::optional<std::string>>& names) const = 0;
  // The last entry of that chain alone, for the masks that read only the
  // item's own name; false for the job's root item (an empty chain).
  virtual bool GetOwnName(std::optional<std::string>& name) const = 0;
  // The item's recent-modification state key ("USIS_SyncItemNew", ...); the
  // null key when it has none.
  virtual CID GetRecentModificationState() const = 0;
};
