// The folders of a job as its run sees them: the participating ones, whose
// trees are all ready, and the lookups of the profile runner and the options.
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/run/ItemWalks.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/errors/GeneralError.h"

namespace {

// Whether the run found no root folder in the folder's tree. Such a tree is
// no empty one: taken for empty, its items would read as deleted and the
// run would delete them in the other folders.
bool RootNotFound(CSlnDoAssocSync& job, const CSyncSuperTreeDoc& folder) {
  bool missing = false;
  constexpr const char* kPlace = "CSlnDoAssocSync::GetReadySuperTreeCount";
  qv::run::ForEachChildItem(job, kPlace, [&](CSlnDoItemSync& root) {
    CSlnConcreteItems* copies = root.m_SlnConcreteItemsPtr.Peek();
    if (!copies) return false;
    qv::run::ForEachChild<CSlnConcreteTree>(*copies, kPlace, [&](CSlnConcreteTree& tree) {
      missing = tree.GetSuperTree().Peek() == &folder &&
                tree.CurrentState() == CSlnConcreteTree::kUnusable;
      return !missing;
    });
    return false;
  });
  return missing;
}

}  // namespace

int64_t CSlnDoAssocSync::GetReadySuperTreeCount() {
  int64_t ready = 0;
  ForEachParticipatingSuperTree(*this, [&](CSyncSuperTreeDoc& folder) {
    if (!RootNotFound(*this, folder)) ++ready;
    return true;
  });
  return ready;
}

CSyncTreeDoc* CSlnDoAssocSync::GetFirstTreeWithoutPath() {
  CSyncTreeDoc* found = nullptr;
  ForEachTree(*this, [&](CSyncTreeDoc& tree) {
    if (!tree.HasCompleteStorePath()) found = &tree;
    return !found;
  });
  return found;
}

CSyncSuperTreeDoc* CSlnDoAssocSync::GetSuperTreeByID(const CID& treeID) {
  CSyncSuperTreeDoc* found = nullptr;
  ForEachSuperTree(*this, [&](CSyncSuperTreeDoc& folder) {
    if (folder.m_cidTreeID == treeID) found = &folder;
    return !found;
  });
  return found;
}

void CSlnDoAssocSync::InitializeVersioningPolicy(int32_t which) {
  constexpr const char* kPlace = "CSlnDoAssocSync::InitializeVersioningPolicy";
  const CAssociationSettings* settings = m_Settings.Peek();
  const auto change = static_cast<int32_t>(
      settings && settings->ChangePolicy.Peek() ? settings->ChangePolicy.Peek()->IntValue() : 0);
  const auto deletion = static_cast<int32_t>(
      settings && settings->DeletePolicy.Peek() ? settings->DeletePolicy.Peek()->IntValue() : 0);
  qv::run::ForEachChildItem(*this, kPlace, [&](CSlnDoItemSync& item) {
    CSlnConcreteItems* copies = item.m_SlnConcreteItemsPtr.Peek();
    if (!copies) return true;
    return qv::run::ForEachChild<CSlnConcreteTree>(*copies, kPlace, [&](CSlnConcreteTree& tree) {
      if (!tree.IsTreeDeviceReady()) return true;
      if (which & 1) tree.CreateChangePolicy(change);
      if (which & 2) tree.CreateDeletePolicy(deletion);
      return true;
    });
  });
}

void CSlnDoAssocSync::OnSyncItemSettingsChanged() {
  qv::run::ForEachChildItem(*this, "CSlnDoAssocSync::OnSyncItemSettingsChanged",
                            [](CSlnDoItemSync& item) {
                              qv::RecalculateWinnerOfItemAndChildren(item);
                              return true;
                            });
}
