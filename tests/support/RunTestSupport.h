// Jobs in a run, for the tests of the run and of its item controllers.
//  - RunJob: a job in the middle of a run without storages: its folders with
//    present devices, the root item controller and one concrete tree per
//    folder with a metadata set, and item controllers below the root with
//    their copies. The test moves the items itself.
//  - CStepRecordingJob: the program's job recording every state change of
//    its item controllers in order (FolderRun's job).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/Metadata.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/core/ClassRegistry.h"
#include "messages/UserMessage.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ScopedBackgroundOperation.h"
#include "tests/support/ScopedGlobalObject.h"

namespace qv::test {

// A session ID named by its text.
inline CID Session(const std::string& name) { return CID("S:" + name); }

// A line of a job's messages.
struct Line {
  std::string text;
  int32_t severity;
};
std::vector<CUserMessage*> MessagesOf(const CSlnDoAssocSync& job);
std::vector<Line> LinesOf(CSlnDoAssocSync& job);
std::vector<std::string> TextsOf(CSlnDoAssocSync& job);
// The job's last message now (none when it has none), and the texts added
// after it: every text when it has gone, a new run having taken the
// messages of the run before away.
CSPtr LastMessageOf(const CSlnDoAssocSync& job);
std::vector<std::string> TextsSince(CSlnDoAssocSync& job, const CSPtr& last);

// Messages are kept and no notification program runs: the application's
// root is not here.
void PrepareJob(CSlnDoAssocSync& job);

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

inline constexpr CID kRootItem("test:root item");

// One state change of an item controller.
struct ItemStep {
  CID item;  // the item's key; kRootItem for the root item
  int32_t previous;
  int32_t current;
};

// The steps of a run's item controllers, in the order they were made.
class ItemSteps {
 public:
  void Add(CSlnDoItemSync& item);
  // The index of the item's first step into `state`; -1 when it never got there.
  int IndexOf(const CID& item, int32_t state) const;
  // The current states the item went through, in order.
  std::vector<int32_t> StatesOf(const CID& item) const;
  // The items that made a step, each once.
  std::vector<CID> Items() const;
  void Clear() { m_Steps.clear(); }

 private:
  std::vector<ItemStep> m_Steps;
  std::map<CID, int32_t, CIDByteOrder> m_LastStates;
};

}  // namespace qv::test

// The program's job; it only records its items' steps and its last session.
class CStepRecordingJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CStepRecordingJob, CSlnDoAssocSync)
 public:
  // Records the item's step before the job counts it.
  void OnItemStateChanged(CSlnDoItemSync& item) override;

  qv::test::ItemSteps m_Steps;
  CID m_LastSessionID = NullCID;  // the session of the latest run, kept after it ended
  // Told of every step once it is recorded; it must not change the run.
  std::function<void(CSlnDoItemSync&)> m_OnStep;
};
