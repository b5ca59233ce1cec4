#include "engine/concrete/ItemFilterView.h"

#include <algorithm>
#include <utility>

#include "engine/concrete/CopiedItem.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/filters/SyncFilterCompareItem.h"
#include "framework/containers/UnivMap.h"

namespace qv {
namespace {

const CUnivMap* CopyMapOf(const ICopiedItem& item) {
  const CSlnConcreteItems* copies = item.Copies();
  return copies ? dynamic_cast<const CUnivMap*>(copies->m_ChildrenMapPtr.Get()) : nullptr;
}

}  // namespace

bool ItemFilterView::HasCopyMap() const { return CopyMapOf(m_Item) != nullptr; }

bool ItemFilterView::HasAnyCopy() const {
  const CUnivMap* map = CopyMapOf(m_Item);
  return map && map->GetKeyCount() > 0;
}

void ItemFilterView::GetExistingCopies(std::vector<SyncFilterCopy>& copies) const {
  copies.clear();
  const CUnivMap* map = CopyMapOf(m_Item);
  if (!map) return;
  for (Position at = map->GetStartPosition(); at;) {
    DaValue key, value;
    map->GetNextAssoc(at, key, value);
    const CSlnConcreteItem* copy = AsConcreteItem(value);
    CSyncItemBaseCharacteristics* state =
        copy ? copy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
    if (!state || state->IsMissing()) continue;
    copies.push_back({state->GetCanHaveChildrenState() != 0, state->GetFileAttributesWin32(),
                      state->GetFiletimeLastWrite(), static_cast<uint64_t>(state->GetFileSize())});
  }
}

void ItemFilterView::GetChainNames(std::vector<std::optional<std::string>>& names) const {
  names.clear();
  for (CIPtr<ICopiedItem> item(&m_Item.Node()); item.Peek() && !item.Peek()->IsRootItem();
       item = item.Peek()->CopiedParent()) {
    std::string name;
    names.push_back(item.Peek()->GetHumanRedableItemName(name) ? std::optional(name)
                                                               : std::nullopt);
  }
  std::reverse(names.begin(), names.end());
}

bool ItemFilterView::GetOwnName(std::optional<std::string>& name) const {
  const CIPtr<ICopiedItem> item(&m_Item.Node());
  if (!item.Peek() || item.Peek()->IsRootItem()) return false;
  std::string own;
  name = item.Peek()->GetHumanRedableItemName(own) ? std::optional(std::move(own)) : std::nullopt;
  return true;
}

CID ItemFilterView::GetRecentModificationState() const { return m_Item.RecentModificationState(); }

bool IsPermittedByJobFilters(IItemJob& job, ICopiedItem& item) {
  const ItemFilterView view(item);
  return CSyncFilterCompareItem(job.Settings()).isItemPermission(&view);
}

}  // namespace qv
