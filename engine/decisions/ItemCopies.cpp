#include "engine/decisions/ItemCopies.h"

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobTrees.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/run/ItemWalks.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "settings/model/JobOptionTable.h"

namespace qv {

CSyncSuperTreeDoc* SuperTreeOf(const DaValue& value) {
  CFunc* object = value.GetPtr();
  return LiveCast<CSyncSuperTreeDoc>(object);
}

std::vector<CTTPtr<CSyncSuperTreeDoc>> JobSuperTrees(const CSlnDoAssocSync& job) {
  std::vector<CTTPtr<CSyncSuperTreeDoc>> superTrees;
  ForEachSuperTree(job, [&](CSyncSuperTreeDoc& superTree) {
    if (!superTree.IsDestroyed()) superTrees.emplace_back(&superTree);
    return true;
  });
  return superTrees;
}

std::vector<CTTPtr<CSyncSuperTreeDoc>> ParticipatingSuperTrees(const CSlnDoAssocSync& job) {
  std::vector<CTTPtr<CSyncSuperTreeDoc>> ready;
  run::ForEachParticipatingSuperTree(const_cast<CSlnDoAssocSync&>(job),
                                     [&](CSyncSuperTreeDoc& superTree) {
                                       ready.emplace_back(&superTree);
                                       return true;
                                     });
  return ready;
}

CSlnConcreteItem* ConcreteItemIn(CSlnDoItemSync& item, CSyncSuperTreeDoc* superTree) {
  CSlnConcreteItems* copies = item.m_SlnConcreteItemsPtr.Peek();
  return copies && superTree ? copies->GetConcreteItem(superTree) : nullptr;
}

FolderCopies ConcreteItemsInJobOrder(CSlnDoItemSync& item) {
  FolderCopies copies;
  const CTTPtr<CSlnDoAssocSync> job = item.GetAssocSync();
  if (!job.Peek()) return copies;
  for (const CTTPtr<CSyncSuperTreeDoc>& superTree : JobSuperTrees(*job.Peek()))
    if (CSlnConcreteItem* copy = ConcreteItemIn(item, superTree.Peek()))
      copies.push_back({superTree, CTTPtr<CSlnConcreteItem>(copy)});
  return copies;
}

FolderCopies AvailableConcreteItems(CSlnDoItemSync& item) {
  FolderCopies available = ConcreteItemsInJobOrder(item);
  std::erase_if(available,
                [](const FolderCopy& entry) { return !entry.copy.Peek()->IsTreeDeviceReady(); });
  return available;
}

std::vector<CTTPtr<CSyncSuperTreeDoc>> CreateSuperTreeMap(CSlnDoItemSync& item) {
  std::vector<CTTPtr<CSyncSuperTreeDoc>> ready;
  for (FolderCopy& entry : ConcreteItemsInJobOrder(item))
    if (entry.superTree.Peek()->IsTreeReady()) ready.push_back(std::move(entry.superTree));
  return ready;
}

bool IsMissingState(CSyncItemBaseCharacteristics* state) { return !state || state->IsMissing(); }

bool IsFolderState(CSyncItemBaseCharacteristics* state) {
  return !IsMissingState(state) && state->GetCanHaveChildrenState() != 0;
}

bool IsConcreteItemFolder(CSlnDoItemSync& item, CSyncSuperTreeDoc* superTree) {
  const CSlnConcreteItem* copy = ConcreteItemIn(item, superTree);
  return copy && IsFolderState(copy->m_SyncItemCharacteristicsPtr.Peek());
}

bool IsConcreteItemMissing(CSlnDoItemSync& item, CSyncSuperTreeDoc* superTree) {
  CSlnConcreteItem* copy = ConcreteItemIn(item, superTree);
  if (!copy) {
    QV_GENERAL_ERROR("CSlnDoItemSync::IsConcreteItemMissing");
    return false;
  }
  return IsMissingState(copy->m_SyncItemCharacteristicsPtr.Peek());
}

bool IsItemMissingOnAllSuperTrees(CSlnDoItemSync& item) {
  const CTTPtr<CSlnDoAssocSync> job = item.GetAssocSync();
  if (!job.Peek()) return true;
  for (const CTTPtr<CSyncSuperTreeDoc>& superTree : ParticipatingSuperTrees(*job.Peek())) {
    CSlnConcreteItem* copy = ConcreteItemIn(item, superTree.Peek());
    if (copy && !IsMissingState(copy->m_SyncItemCharacteristicsPtr.Peek())) return false;
    if (HasPendingError()) return true;
  }
  return true;
}

CSlnConcreteItem* GetConcreteItemByPhysicalSystem(CSlnDoItemSync& item,
                                                  ISyncPhysicalSystem* storage) {
  if (!item.m_SlnConcreteItemsPtr.Peek()) {
    QV_GENERAL_ERROR("CSlnDoItemSync::GetConcreteItemByPhysicalSystem");
    return nullptr;
  }
  for (const FolderCopy& entry : ConcreteItemsInJobOrder(item)) {
    ComPtr<ISyncPhysicalSystem> own;
    if (entry.copy.Peek()->GetPhysicalSystem(own) && own.Get() == storage) return entry.copy.Peek();
  }
  return nullptr;
}

bool HasDifferentStates(CSlnDoItemSync& item) {
  DaValue reference;
  for (const FolderCopy& entry : ConcreteItemsInJobOrder(item)) {
    CSlnConcreteItem* copy = entry.copy.Peek();
    if (!copy->IsTreeDeviceReady()) continue;
    if (!reference.IsNotNull() || reference.GetKey().IsNull()) {
      reference = copy->m_SyncItemCompareID;
      continue;
    }
    if (!(copy->m_SyncItemCompareID == reference)) return true;
  }
  return false;
}

std::vector<CTTPtr<CSlnDoItemSync>> ChildItems(CSlnDoItemSync& item) {
  std::vector<CTTPtr<CSlnDoItemSync>> children;
  CSlnDoChildrenSync* node = item.m_SlnDoChildrenSyncPtr.Peek();
  const CSPtr map = node ? node->GetChildSolutionsMap() : CSPtr();
  const auto* entries = dynamic_cast<const CUnivMap*>(map.Get());
  for (Position at = entries ? entries->GetStartPosition() : nullptr; at;) {
    DaValue key, value;
    entries->GetNextAssoc(at, key, value);
    CFunc* child = value.GetPtr();
    children.emplace_back(LiveCast<CSlnDoItemSync>(child));
  }
  return children;
}

void ContinueAfterAnalysis(CSlnDoItemSync& item) {
  if (item.CurrentState() < 768) item.SetCurrentState(768);
  if (item.TargetState() >= 1024) item.ContinueToTargetState();
}

DaValue GetSyncDirection(CSlnDoAssocSync& job) {
  const DaValue direction = InvokeGet(&job, M_GetSyncDirection);
  return direction.IsNotNull() ? direction : DaValue(DIRECTION_OMBRIX);
}

std::string ItemFullPath(CSlnDoItemSync& item) {
  std::string path;
  for (CTTPtr<CSlnDoItemSync> at(&item); at.Peek() && !at.Peek()->IsRootItem();
       at = at.Peek()->GetParentItem()) {
    std::string name;
    at.Peek()->GetHumanRedableItemName(name);
    path.insert(0, "/" + name);
  }
  return path.empty() ? "/" : path;
}

}  // namespace qv

void CSlnDoAssocSync::MGetSyncDirection(DaValueList&, DaValueList& out) {
  CAssociationSettings* settings = m_Settings.Peek();
  const CID wanted = settings && settings->winner_tree_id.Peek()
                         ? settings->winner_tree_id.Peek()->IDValue()
                         : DIRECTION_OMBRIX;
  // An ID that names no folder of the job counts as both ways.
  CSyncSuperTreeDoc* leader = wanted == DIRECTION_OMBRIX ? nullptr : GetSuperTreeByID(wanted);
  out.SetDef(leader ? DaValue(CSPtr(leader)) : DaValue(DIRECTION_OMBRIX));
}
