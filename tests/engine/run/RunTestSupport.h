// A job in the middle of a run without storages: its folders with present
// devices, the root item controller and one concrete tree per folder with
// a metadata set, and item controllers below the root with their copies.
#pragma once

#include <string>
#include <vector>

#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/Metadata.h"
#include "engine/tree/ConcreteTree.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ScopedGlobalObject.h"

namespace qv::test {

// A session ID named by its text.
inline CID Session(const std::string& name) { return CID("S:" + name); }

struct RunJob {
  // Item controllers are made by `itemClass`; without trees the root item
  // has no copies.
  explicit RunJob(int folderCount = 2, bool withTrees = true,
                  const CID& itemClass = CSlnDoItemSync::ClassKey());
  ~RunJob();

  // The item below the parent (the root item when none), made on first use
  // with a copy in every folder.
  CSlnDoItemSync* Item(const std::string& name, CSlnDoItemSync* parent = nullptr);
  CSlnConcreteItem* Copy(CSlnDoItemSync* item, int folder);
  // The copy's state (a folder), placed on the graph at the three sessions.
  void Place(CSlnDoItemSync* item, int folder, const CID& before, const CID& after,
             const CID& lastCheck = NullCID);

  CID itemClass;
  CTTPtr<CLocationSyncGraphMaster> locations;
  ScopedGlobalObject locationMaster;
  CTTPtr<CSlnDoAssocSync> job;
  std::vector<CTTPtr<CSyncSuperTreeDoc>> folders;
  std::vector<CTTPtr<CSyncTreeDoc>> treeDocs;
  CTTPtr<CSlnDoItemSync> root;
  std::vector<CTTPtr<CSlnConcreteTree>> trees;
};

// A stored graph whose head is the first later session; the edges go from
// later to earlier and are added in the order given.
CTTPtr<CSyncGraph> StoredGraph(const std::vector<std::pair<std::string, std::string>>& edges);
// The earlier sessions of the session's node, in their map's order; empty without node.
std::vector<CID> EdgesOf(CSyncGraph& graph, const CID& session);

}  // namespace qv::test
