/*
 * Answers the questions of the job's filters about one item from two sources: the characteristics
 * of its copies, and the names found by climbing from the item to the root. The copy list is
 * looked up once in the constructor, and the questions about existing copies share one walk over
 * it. IsPermittedByJobFilters builds such a view for a single check.
 */
#include "engine/concrete/ItemFilterView.h"

#include <algorithm>
#include <utility>

#include "engine/concrete/CopiedItem.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/filters/SyncFilterCompareItem.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/CachedCast.h"

namespace qv {
namespace {

const std::vector<CSlnConcreteItems::FolderCopy>* CopyListOf(const ICopiedItem& item) {
  const CSlnConcreteItems* copies = item.Copies();
  return copies && copies->HasCopyList() ? &copies->Copies() : nullptr;
}

}  // namespace

ItemFilterView::ItemFilterView(ICopiedItem& item) : m_Item(item), m_pCopies(CopyListOf(item)) {}

// An item with an empty list has a copy map but no copy; one without a list has neither.
bool ItemFilterView::HasCopyMap() const { return m_pCopies != nullptr; }

bool ItemFilterView::HasAnyCopy() const { return m_pCopies && !m_pCopies->empty(); }

template <typename Visit>
void ItemFilterView::ForEachExistingCopy(Visit&& visit) const {
  if (!m_pCopies) return;
  for (const CSlnConcreteItems::FolderCopy& entry : *m_pCopies) {
    const CSlnConcreteItem* copy = CopyOf(entry);
    CSyncItemBaseCharacteristics* state =
        copy ? copy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
    if (state && !state->IsMissing() && !visit(*state)) return;
  }
}

void ItemFilterView::GetExistingCopies(std::vector<SyncFilterCopy>& copies) const {
  copies.clear();
  ForEachExistingCopy([&](CSyncItemBaseCharacteristics& state) {
    copies.push_back({state.GetCanHaveChildrenState() != 0, state.GetFileAttributesWin32(),
                      state.GetFiletimeLastWrite(), static_cast<uint64_t>(state.GetFileSize())});
    return true;
  });
}

bool ItemFilterView::HasExistingCopy() const {
  bool found = false;
  // The assignment yields true and is negated, which ends the walk at the first existing copy.
  ForEachExistingCopy([&](CSyncItemBaseCharacteristics&) { return !(found = true); });
  return found;
}

bool ItemFilterView::HasExistingCopyOfKind(bool folder) const {
  bool found = false;
  ForEachExistingCopy([&](CSyncItemBaseCharacteristics& state) {
    // Where one copy is a file and another a folder, the question gets a yes for either kind.
    found = (state.GetCanHaveChildrenState() != 0) == folder;
    return !found;
  });
  return found;
}

void ItemFilterView::GetChainNames(std::vector<std::optional<std::string>>& names) const {
  names.clear();
  // Climbs from the item and stops below the root: for a/b/c it gathers c, b, a and then reverses
  // them. A name that cannot be had keeps its place as an empty optional.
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
  // An unknown name still answers true; false means that there is no item below the root to name.
  name = item.Peek()->GetHumanRedableItemName(own) ? std::optional(std::move(own)) : std::nullopt;
  return true;
}

CID ItemFilterView::GetRecentModificationState() const { return m_Item.RecentModificationState(); }

bool IsPermittedByJobFilters(IItemJob& job, ICopiedItem& item) {
  const ItemFilterView view(item);
  return CSyncFilterCompareItem(job.Settings()).isItemPermission(&view);
}

}  // namespace qv
