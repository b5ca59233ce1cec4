/*
 * Answers questions about one item across its job's folders, by walking the job's super trees and
 * looking each up among the item's copies. ConcreteItemIn is the shared lookup;
 * ConcreteItemsInJobOrder builds on it the list that the filters, the storage search and
 * HasDifferentStates go through. Lists are built afresh on each call, so they show the job as it
 * is at that moment. The last functions walk the item tree instead: down to the children, or up to
 * the root for the path.
 */
#include "engine/decisions/ItemCopies.h"

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/DecidedItem.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/solution/ItemJob.h"
#include "engine/solution/SlnBase.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

namespace qv {

CSyncSuperTreeDoc* SuperTreeOf(const DaValue& value) {
  CFunc* object = value.GetPtr();
  return LiveCast<CSyncSuperTreeDoc>(object);
}

std::vector<CTTPtr<CSyncSuperTreeDoc>> JobSuperTrees(const IJobDocument& job) {
  std::vector<CTTPtr<CSyncSuperTreeDoc>> superTrees;
  ForEachSuperTree(job, [&](CSyncSuperTreeDoc& superTree) {
    // Destroyed trees are dropped here, so the lists built on this one hold no copy for them.
    if (!superTree.IsDestroyed()) superTrees.emplace_back(&superTree);
    return true;
  });
  return superTrees;
}

std::vector<CTTPtr<CSyncSuperTreeDoc>> ParticipatingSuperTrees(const IJobDocument& job) {
  std::vector<CTTPtr<CSyncSuperTreeDoc>> ready;
  ForEachParticipatingSuperTree(job, [&](CSyncSuperTreeDoc& superTree) {
    ready.emplace_back(&superTree);
    return true;
  });
  return ready;
}

// Null does not tell whether the item has no copies, no folder was given or the lookup found
// nothing.
CSlnConcreteItem* ConcreteItemIn(DecidedItem& item, CSyncSuperTreeDoc* superTree) {
  CSlnConcreteItems* copies = item.Copies();
  return copies && superTree ? copies->GetConcreteItem(superTree) : nullptr;
}

FolderCopies ConcreteItemsInJobOrder(DecidedItem& item) {
  FolderCopies copies;
  const CIPtr<IItemJob> job = item.GetAssocSync();
  if (!job.Peek()) return copies;
  // Folders without a copy are skipped, so the list may be shorter than the job's, but its copies
  // are non-null and can be used untested.
  for (const CTTPtr<CSyncSuperTreeDoc>& superTree : JobSuperTrees(*job.Peek()))
    if (CSlnConcreteItem* copy = ConcreteItemIn(item, superTree.Peek()))
      copies.push_back({superTree, CTTPtr<CSlnConcreteItem>(copy)});
  return copies;
}

FolderCopies AvailableConcreteItems(DecidedItem& item) {
  FolderCopies available = ConcreteItemsInJobOrder(item);
  std::erase_if(available,
                [](const FolderCopy& entry) { return !entry.copy.Peek()->IsTreeDeviceReady(); });
  return available;
}

std::vector<CTTPtr<CSyncSuperTreeDoc>> CreateSuperTreeMap(DecidedItem& item) {
  std::vector<CTTPtr<CSyncSuperTreeDoc>> ready;
  // Asks the tree, where AvailableConcreteItems asks the copy, so the two lists can differ. The
  // list is a temporary that lives until the loop ends, so its pointers can be moved out.
  for (FolderCopy& entry : ConcreteItemsInJobOrder(item))
    if (entry.superTree.Peek()->IsTreeReady()) ready.push_back(std::move(entry.superTree));
  return ready;
}

bool IsMissingState(CSyncItemBaseCharacteristics* state) { return !state || state->IsMissing(); }

bool IsFolderState(CSyncItemBaseCharacteristics* state) {
  // The missing test comes first because it also covers a null state.
  return !IsMissingState(state) && state->GetCanHaveChildrenState() != 0;
}

bool IsConcreteItemFolder(DecidedItem& item, CSyncSuperTreeDoc* superTree) {
  const CSlnConcreteItem* copy = ConcreteItemIn(item, superTree);
  return copy && IsFolderState(copy->m_SyncItemCharacteristicsPtr.Peek());
}

bool IsConcreteItemMissing(DecidedItem& item, CSyncSuperTreeDoc* superTree) {
  CSlnConcreteItem* copy = ConcreteItemIn(item, superTree);
  if (!copy) {
    QV_GENERAL_ERROR("CSlnDoItemSync::IsConcreteItemMissing");
    // This false does not mean that the item exists there; the reported error tells the two apart.
    return false;
  }
  return IsMissingState(copy->m_SyncItemCharacteristicsPtr.Peek());
}

bool IsItemMissingOnAllSuperTrees(DecidedItem& item) {
  const CIPtr<IItemJob> job = item.GetAssocSync();
  if (!job.Peek()) return true;
  for (const CTTPtr<CSyncSuperTreeDoc>& superTree : ParticipatingSuperTrees(*job.Peek())) {
    CSlnConcreteItem* copy = ConcreteItemIn(item, superTree.Peek());
    if (copy && !IsMissingState(copy->m_SyncItemCharacteristicsPtr.Peek())) return false;
    // An error also ends in true, so callers must check for a pending error before they act on the
    // answer.
    if (HasPendingError()) return true;
  }
  return true;
}

CSlnConcreteItem* GetConcreteItemByPhysicalSystem(DecidedItem& item, ISyncPhysicalSystem* storage) {
  if (!item.Copies()) {
    QV_GENERAL_ERROR("CSlnDoItemSync::GetConcreteItemByPhysicalSystem");
    return nullptr;
  }
  for (const FolderCopy& entry : ConcreteItemsInJobOrder(item)) {
    ComPtr<ISyncPhysicalSystem> own;
    if (entry.copy.Peek()->GetPhysicalSystem(own) && own.Get() == storage) return entry.copy.Peek();
  }
  return nullptr;
}

bool HasDifferentStates(DecidedItem& item) {
  DaValue reference;
  for (const FolderCopy& entry : ConcreteItemsInJobOrder(item)) {
    CSlnConcreteItem* copy = entry.copy.Peek();
    if (!copy->IsTreeDeviceReady()) continue;
    // The first real ID becomes the reference; null ones before it are passed over. With null, A,
    // A, B the reference is A from the second copy on, and B makes the result true.
    if (!reference.IsNotNull() || reference.GetKey().IsNull()) {
      reference = copy->m_SyncItemCompareID;
      continue;
    }
    if (!(copy->m_SyncItemCompareID == reference)) return true;
  }
  return false;
}

std::vector<CIPtr<DecidedItem>> ChildItems(DecidedItem& item) {
  std::vector<CIPtr<DecidedItem>> children;
  CSlnBase* node = item.ChildrenNode();
  const CSPtr map = node ? node->GetChildSolutionsMap() : CSPtr();
  const auto* entries = dynamic_cast<const CUnivMap*>(map.Get());
  // Without a node or a map the position is null and the list stays empty. An entry can be null
  // where the child has no controller, so callers test each one.
  for (Position at = entries ? entries->GetStartPosition() : nullptr; at;) {
    DaValue key, value;
    entries->GetNextAssoc(at, key, value);
    children.emplace_back(value.GetPtr());
  }
  return children;
}

void ContinueAfterAnalysis(DecidedItem& item) {
  CSlnBase& node = item.Node();
  // The state is only ever raised: an item already past 768 keeps its state.
  if (node.CurrentState() < 768) node.SetCurrentState(768);
  if (node.TargetState() >= 1024) node.ContinueToTargetState();
}

std::string ItemFullPath(DecidedItem& item) {
  std::string path;
  for (CIPtr<DecidedItem> at(&item.Node()); at.Peek() && !at.Peek()->IsRootItem();
       at = at.Peek()->ParentItem()) {
    std::string name;
    at.Peek()->GetHumanRedableItemName(name);
    // Names go in at the front while the loop climbs: for c in b in a the path grows from /c to
    // /b/c to /a/b/c. The root ends the loop and adds no name.
    path.insert(0, "/" + name);
  }
  return path.empty() ? "/" : path;
}

}  // namespace qv
