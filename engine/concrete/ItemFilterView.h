// The job's include and exclude filters asked about an item controller: the
// item as the filters read it, from its copies in the job's trees and the
// names along its path.
#pragma once

#include <vector>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/filters/SyncFilterItem.h"

namespace qv {

class ICopiedItem;
class IItemJob;

class ItemFilterView final : public ISyncFilterItem {
 public:
  // The view lives for one question: the item's map of copies is found once.
  explicit ItemFilterView(ICopiedItem& item);

  bool HasCopyMap() const override;
  bool HasAnyCopy() const override;
  void GetExistingCopies(std::vector<SyncFilterCopy>& copies) const override;
  bool HasExistingCopy() const override;
  bool HasExistingCopyOfKind(bool folder) const override;
  void GetChainNames(std::vector<std::optional<std::string>>& names) const override;
  bool GetOwnName(std::optional<std::string>& name) const override;
  CID GetRecentModificationState() const override;

 private:
  // Hands the characteristics of each existing copy, in the map's order, to
  // `visit` until it answers false.
  template <typename Visit>
  void ForEachExistingCopy(Visit&& visit) const;

  ICopiedItem& m_Item;
  // The item's copies, found once; null before it has a list of them.
  const std::vector<CSlnConcreteItems::FolderCopy>* m_pCopies;
};

// Whether the job's filters let the item take part; an error may be left pending.
bool IsPermittedByJobFilters(IItemJob& job, ICopiedItem& item);

}  // namespace qv
