// Jobs in a run, for the tests of the run and of its item controllers.
//  - RunJob: a job in the middle of a run without storages: its folders with
//    present devices, the root item controller and one concrete tree per
//    folder with a metadata set, and item controllers below the root with
//    their copies. The test moves the items itself.
//  - FolderRun: a job over real local folders whose run is the program's
//    own, from the command to the last closed session; every state change of
//    an item controller is recorded in order.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/Metadata.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/core/ClassRegistry.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {

// A session ID named by its text.
inline CID Session(const std::string& name) { return CID("S:" + name); }

// The background operation of the thread, there while this lives.
class ScopedBackgroundOperation {
 public:
  ScopedBackgroundOperation();
  ~ScopedBackgroundOperation();
};

// A line of a job's messages.
struct Line {
  std::string text;
  int32_t severity;
};
std::vector<Line> LinesOf(CSlnDoAssocSync& job);
std::vector<std::string> TextsOf(CSlnDoAssocSync& job);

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

namespace qv::test {

class FolderRun {
 public:
  // Folders named by `names` below a scratch folder, each a super tree of
  // the job in this order.
  explicit FolderRun(const std::vector<std::string>& names = {"left", "right"});
  ~FolderRun();

  std::string Folder(size_t index) const { return m_Folders.at(index); }
  // The folder or file in every folder.
  void MakeFolder(const std::string& relative) const;
  void MakeFile(const std::string& relative, const std::string& content = "x") const;
  CID KeyOf(const std::string& name) const;

  // The command as the user gives it ("M_SetUserCommand").
  void Command(const CID& command);
  // Gives the command and serves the loop until every item has settled at
  // the command's target (the root item at least); false when not in time.
  bool Run(const CID& command);
  // Gives the command and serves the loop until the run ended: its last tree
  // closed its session. False when it has not in time.
  bool RunToEnd(const CID& command);
  // Serves the loop until the run of the last command ended; false when it
  // has not in time.
  bool WaitForEnd();
  // The items go to their final state, the trees write their metadata and
  // close their sessions.
  bool Finalise();
  // The job leaves the run as a stop leaves it.
  void CleanUp();

  CSlnDoItemSync* RootItem() const;
  // The item controller of a name below a folder item (the root when null).
  CSlnDoItemSync* Item(const std::string& name, CSlnDoItemSync* folder = nullptr) const;

  CTTPtr<CStepRecordingJob> job;
  std::vector<CTTPtr<CSyncSuperTreeDoc>> superTrees;

 private:
  bool WaitForRoot(int32_t state);

  ScratchHome m_Home;
  ScratchFolder m_Scratch;
  ScopedBackgroundOperation m_Background;
  std::vector<std::string> m_Folders;
  int64_t m_EndedRuns = 0;
};

}  // namespace qv::test
