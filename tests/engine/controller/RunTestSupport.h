// A job over real local folders, one super tree each, whose trees open their
// sessions, load and write their metadata on the worker pool. Its stage
// logic is the least a run needs: once every item is analysed, the items of
// a synchronising run start their first pass. Every state change of an item
// controller is recorded in order.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/controller/ItemDecisions.h"
#include "engine/metadata/SyncGraph.h"
#include "engine/tree/ConcreteTree.h"
#include "engine/tree/TreeJob.h"
#include "framework/core/ClassRegistry.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {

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

class CTestRunJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CTestRunJob, CSlnDoAssocSync)
 public:
  void CloseSessionForTreeCharacteristic(CSlnConcreteTree& tree) override {
    CSlnDoAssocSync::CloseSessionForTreeCharacteristic(&tree);
  }
  void MergeSingleGraph(CSyncGraph&) override {}
  CSyncGraph* GetJoinedGraph() override { return m_JoinedGraph.Peek(); }
  uint64_t& EstimatedItemCount() override { return m_nExpectedItemCount; }
  TreeJobProgress& Progress() override { return m_TreesProgress; }
  void OnProgressStateChanged() override {}
  bool OnConditionCounterChanged(int index, uint64_t previous, uint64_t current) override;
  // Records the item's step before the job counts it.
  void OnItemStateChanged(CSlnDoItemSync& item) override;

  CTTPtr<CSyncGraph> m_JoinedGraph;
  TreeJobProgress m_TreesProgress;
  qv::test::ItemSteps m_Steps;
};

namespace qv::test {

class FolderRun {
 public:
  // Folders named by `names`, each a super tree of the job in this order.
  explicit FolderRun(const std::vector<std::string>& names = {"left", "right"});
  ~FolderRun();

  std::string Folder(size_t index) const { return m_Folders.at(index); }
  void MakeFolder(const std::string& relative) const;
  void MakeFile(const std::string& relative, const std::string& content = "x") const;
  CID KeyOf(const std::string& name) const;

  // Starts the command and serves the loop until every item has settled at
  // the target (the root item at least); false when it has not in time.
  bool Run(const CID& command);
  // The items go to their final state and the trees write their metadata.
  bool Finalise();
  // The job leaves the run as a stop leaves it.
  void CleanUp();

  CSlnDoItemSync* RootItem() const;
  // The item controller of a name below a folder item (the root when null).
  CSlnDoItemSync* Item(const std::string& name, CSlnDoItemSync* folder = nullptr) const;

  CTTPtr<CTestRunJob> job;
  std::vector<CTTPtr<CSyncSuperTreeDoc>> superTrees;

 private:
  bool WaitForRoot(int32_t state);

  // The controller is tested on its own: every item keeps what it read.
  class ScopedFixedDecisions {
   public:
    ScopedFixedDecisions()
        : m_Saved(controller::InstallItemDecisions(controller::UndecidedItemDecisions())) {}
    ~ScopedFixedDecisions() { controller::InstallItemDecisions(m_Saved); }

   private:
    controller::ItemDecisions m_Saved;
  };

  ScopedFixedDecisions m_Decisions;
  ScratchHome m_Home;
  ScratchFolder m_Scratch;
  std::vector<std::string> m_Folders;
};

}  // namespace qv::test
