// The job's include and exclude filters asked about an item controller: the
// item as the filters read it, from its copies in the job's trees and the
// names along its path.
#pragma once

#include "engine/filters/SyncFilterItem.h"

namespace qv {

class ICopiedItem;
class IItemJob;

class ItemFilterView final : public ISyncFilterItem {
 public:
  explicit ItemFilterView(ICopiedItem& item) : m_Item(item) {}

  bool HasCopyMap() const override;
  bool HasAnyCopy() const override;
  void GetExistingCopies(std::vector<SyncFilterCopy>& copies) const override;
  void GetChainNames(std::vector<std::optional<std::string>>& names) const override;
  bool GetOwnName(std::optional<std::string>& name) const override;
  CID GetRecentModificationState() const override;

 private:
  ICopiedItem& m_Item;
};

// Whether the job's filters let the item take part; an error may be left pending.
bool IsPermittedByJobFilters(IItemJob& job, ICopiedItem& item);

}  // namespace qv
