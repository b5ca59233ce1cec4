/*
 * Builds the objects of a run in memory, so that tests can place items on a session graph without
 * real storage. The constructor sets up the folders first, then the root item, then the trees,
 * since each tree refers to its folder and hangs below the root. Items and their copies are added
 * later on demand, and placing a copy also enters its state into the stored tree of its folder.
 * Folders, documents and trees lie in parallel vectors, so one folder number selects the matching
 * entry in each. The graph helpers stand apart: one builds a stored graph from named edges, the
 * other reads a node's edges back.
 */
#include "tests/engine/run/RunTestSupport.h"

#include <gtest/gtest.h>

#include "engine/metadata/FileSystemCharacteristics.h"
#include "messages/UserMessages.h"
#include "settings/model/AssociationSettings.h"
#include "storage/locations/LegIdentity.h"
#include "storage/locations/LegKinds.h"

namespace qv::test {

namespace {

// The keys are the names of the members they fill: a child activated under such a key is
// afterwards read through the member of that name.
constexpr CID kChildrenKey("m_SlnDoChildrenSyncPtr");
constexpr CID kCopiesKey("m_SlnConcreteItemsPtr");

CSlnConcreteItems* CopiesOf(CSlnDoItemSync* item) {
  if (!item->m_SlnConcreteItemsPtr.Peek())
    item->ActivateChildSolution(DaValue(kCopiesKey), CSPtr(MakeNewObject<CSlnConcreteItems>()));
  return item->m_SlnConcreteItemsPtr.Peek();
}

}  // namespace

// The location master is made and installed in the initialiser list, so it is in place before the
// body creates the job and its items.
RunJob::RunJob(int folderCount, bool withTrees, const CID& itemClassKey)
    : itemClass(itemClassKey),
      locations(MakeNewObject<CLocationSyncGraphMaster>()),
      locationMaster(CLocationSyncGraphMaster::ClassKey(), locations.Peek()) {
  job = MakeNewObject<CSlnDoAssocSync>();
  if (!job->m_UserMessagesPtr.Peek()) job->m_UserMessagesPtr = MakeNewObject<CUserMessages>();
  CTTPtr<CUnivOrderedMap> list = MakeNewObject<CUnivOrderedMap>();
  for (int i = 0; i < folderCount; ++i) {
    CTTPtr<CSyncTreeDoc> document = MakeNewObject<CSyncTreeDoc>();
    document->SetDeviceState(CSyncTreeDoc::kDevicePresent);
    CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
    folder->AddTail(DaValue(document));
    list->AddTail(DaValue(folder));
    folders.push_back(folder);
    treeDocs.push_back(document);
  }
  job->m_SuperTreesPtr = list;
  // No notification program: the application's root is not here.
  job->m_Settings->Use_global_action->SetIntValue(0);
  root = CTTPtr<CSlnDoItemSync>(CreateObjectByClassKey(itemClass));
  root->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  root->m_bNoItemError = 1;
  // Under the job's own key for its root item, so a run takes this one.
  job->ActivateChildSolution(DaValue(qv::LegKindIdentity(qv::leg::kEmpty)), CSPtr(root));
  for (const auto& folder : folders) {
    // Without trees the vector stays empty. Item then makes no copies, and Copy and Place must not
    // be used for the root.
    if (!withTrees) break;
    CTTPtr<CSlnConcreteTree> tree = MakeNewObject<CSlnConcreteTree>();
    tree->m_ThisSlnConcreteTreeWPtr.Assign(tree.Peek());
    tree->m_ThisSuperTreeDocWPtr.Assign(folder.Peek());
    tree->m_MetadataPtr = MakeNewObject<CMetadata>();
    tree->m_SyncItemCharacteristicsPtr =
        CTTPtr<CSyncItemBaseCharacteristics>(MakeNewObject<CFileSystemSimilarCharacteristics>());
    // The tree itself serves as the root's copy for this folder, which is why Copy answers from
    // the trees vector for the root.
    CopiesOf(root.Peek())->ActivateChildSolution(DaValue::Weak(folder.Peek()), CSPtr(tree));
    trees.push_back(tree);
  }
}

// Members are destroyed only after this body, so the job's children are detached while the
// folders, trees and location master still exist.
RunJob::~RunJob() { job->RemoveAllChildSolutions(); }

// Asking twice for a name under the same parent gives the same item, so tests can call this again
// instead of keeping the pointer.
CSlnDoItemSync* RunJob::Item(const std::string& name, CSlnDoItemSync* parent) {
  if (!parent) parent = root.Peek();
  if (!parent->m_SlnDoChildrenSyncPtr.Peek())
    parent->ActivateChildSolution(DaValue(kChildrenKey),
                                  CSPtr(MakeNewObject<CSlnDoChildrenSync>()));
  CSlnDoChildrenSync* children = parent->m_SlnDoChildrenSyncPtr.Peek();
  const CID key(name);
  if (auto* existing =
          dynamic_cast<CSlnDoItemSync*>(children->GetChildSolution(DaValue(key)).Get()))
    return existing;
  CTTPtr<CSlnDoItemSync> item(CreateObjectByClassKey(itemClass));
  item->m_ItemKey = key;
  item->m_SlnDoAssocSyncWPtr.Assign(job.Peek());
  item->m_bNoItemError = 1;
  children->ActivateChildSolution(DaValue(key), CSPtr(item));
  // Counted by trees and not by folders, so that a job made without trees gives its items no
  // copies.
  for (int folder = 0; folder < static_cast<int>(trees.size()); ++folder) Copy(item.Peek(), folder);
  return item.Peek();
}

CSlnConcreteItem* RunJob::Copy(CSlnDoItemSync* item, int folder) {
  if (item == root.Peek()) return trees[folder].Peek();
  return CopiesOf(item)->GetOrCreateConcreteItem(folders[folder].Peek()).Peek();
}

// The assertions leave only this function, not the calling test. Placing a copy again keeps its
// characteristics object and sets the three sessions anew.
void RunJob::Place(CSlnDoItemSync* item, int folder, const CID& before, const CID& after,
                   const CID& lastCheck) {
  CSlnConcreteItem* copy = Copy(item, folder);
  ASSERT_NE(copy, nullptr);
  if (!copy->m_SyncItemCharacteristicsPtr.Peek())
    copy->m_SyncItemCharacteristicsPtr =
        CTTPtr<CSyncItemBaseCharacteristics>(MakeNewObject<CFileSystemSimilarCharacteristics>());
  ASSERT_TRUE(
      copy->m_SyncItemCharacteristicsPtr->InitializeSyncGraphLocation(before, after, lastCheck));
  // The stored tree below the root holds the item's state too.
  if (item != root.Peek())
    trees[folder]->m_SyncItemCharacteristicsPtr->SetChild(
        item->m_ItemKey, copy->m_SyncItemCharacteristicsPtr.Peek());
}

// The list must not be empty, as its first entry names the head. The head is entered in the node
// map by hand before the edges are added. The name "base" stands for the base session only on the
// earlier side of a pair.
CTTPtr<CSyncGraph> StoredGraph(const std::vector<std::pair<std::string, std::string>>& edges) {
  CTTPtr<CSyncGraph> graph = MakeNewObject<CSyncGraph>();
  const CTTPtr<CGraphNode> head = NewGraphNode(Session(edges.front().first));
  graph->SetHead(head.Peek());
  graph->AddNodeToAllGraphNodesMap(head.Peek());
  for (const auto& [later, earlier] : edges)
    graph->AddGraphEdge(Session(later), earlier == "base" ? BaseSessionID : Session(earlier));
  return graph;
}

// A session without a node and a node without edges both give an empty list, so a test that must
// tell them apart has to call FindNode.
std::vector<CID> EdgesOf(CSyncGraph& graph, const CID& session) {
  std::vector<CID> earlier;
  const CGraphNode* node = graph.FindNode(session);
  const CGraphEdges* edges = node ? node->Edges() : nullptr;
  DaValue key, value;
  for (Position at = edges ? edges->GetStartPosition() : nullptr; at;) {
    edges->GetNextAssoc(at, key, value);
    earlier.push_back(key.GetKey());
  }
  return earlier;
}

}  // namespace qv::test
