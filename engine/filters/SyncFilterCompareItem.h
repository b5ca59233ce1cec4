// CSyncFilterCompareItem: whether an item takes part in a job, by the job's
// include list ("PermitionFilter") and exclude list ("ExclusionFilter"). An
// item takes part when some include definition matches it (or the include
// list is empty) and no exclude definition does. A light object, made on the
// stack for one question; it reads the settings and the item and changes
// neither. User-interface thread only.
#pragma once

#include <cstdint>

#include "engine/filters/SyncFilterItem.h"
#include "platform/FileTime.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/OptionNode.h"

namespace qv {
struct FilterDefinitionPlan;
}  // namespace qv

class CSyncFilterCompareItem {
 public:
  // The current time as a UTC file time; the modification-time criterion
  // measures "within the last N units" from it.
  using FileTimeClock = uint64_t (*)();

  explicit CSyncFilterCompareItem(CAssociationSettings* settings,
                                  FileTimeClock clock = qv::CurrentFileTime);

  bool isItemPermission(const ISyncFilterItem* item) const;
  // One definition, tested as an include definition (the find window's test).
  bool isItemMatchedByOneFilterDefinition(const ISyncFilterItem* item,
                                          COptionNode* definition) const;
  // The same through the definition's plan, read once for many items.
  bool isItemMatchedByPlan(const ISyncFilterItem* item,
                           const qv::FilterDefinitionPlan& plan) const;
  // Whether some definition of the list matches; false for an item without
  // any copy.
  bool IsItemMatchedByFilterList(COptionNode* list, const ISyncFilterItem* item,
                                 bool include) const;

 private:
  // Reports an item without a map of copies.
  static bool CanTestOneDefinition(const ISyncFilterItem* item);

  COptionNodePtr m_PermitionFilter;
  COptionNodePtr m_ExclusionFilter;
  FileTimeClock m_Clock;
};
