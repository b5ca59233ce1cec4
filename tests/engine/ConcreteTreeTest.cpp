// A folder tree prepared and finished over a real folder through the
// fixed-drive backend, its operations run on the worker pool: the metadata
// file's packing form, the damaged, unreadable and missing metadata, the
// rejected locations, the forced close and the versioning policies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/SlnDoChildrenSync.h"
#include "engine/chunks/ChunkRecord.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/tree/ConcreteTree.h"
#include "engine/tree/TreeOperations.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "settings/documents/SettingsFormat.h"
#include "settings/model/AdminSettings.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/PathDefinitions.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TraceTestSupport.h"

namespace {

using namespace qv;
using namespace qv::test;

// The job as the tree sees it: it goes on with every tree at once.
class CTestTreeJob : public CSlnDoAssocSync, public ITreeCharacteristicsJob {
  QV_DECLARE_CLASS(CTestTreeJob, CSlnDoAssocSync)
 public:
  void ContinueTreeCharacteristicPrepare(CSlnConcreteTree& tree) override {
    ++continued;
    policiesMade =
        tree.CreateChangePolicy(static_cast<int32_t>(m_Settings->ChangePolicy->IntValue())) &&
        tree.CreateDeletePolicy(static_cast<int32_t>(m_Settings->DeletePolicy->IntValue()));
    if (tree.GetTreeDoc()->GetDeviceState() != CSyncTreeDoc::kDevicePresent)
      tree.FinishPreparing();
    else if (tree.TargetState() >= CSlnConcreteTree::kPrepared)
      tree.CheckAndStartPreparingMetadata();
    else
      tree.SetCurrentState(kIdle);
  }
  void CloseSessionForTreeCharacteristic(CSlnConcreteTree&) override { ++closedForStop; }
  void MergeSingleGraph(CSyncGraph&) override { ++graphsMerged; }
  CSyncGraph* GetJoinedGraph() override { return graph.Peek(); }
  uint64_t& EstimatedItemCount() override { return estimate; }
  TreeJobProgress& Progress() override { return progress; }
  void OnProgressStateChanged() override { ++progressEvents; }

  CTTPtr<CSyncGraph> graph;
  uint64_t estimate = kEstimateWhilePreparing;
  TreeJobProgress progress;
  int continued = 0, closedForStop = 0, graphsMerged = 0, progressEvents = 0;
  bool policiesMade = false;
};

// The job's root item, which holds the tree.
class CTestRootItem : public CSlnDoItemSync {
  QV_DECLARE_CLASS(CTestRootItem, CSlnDoItemSync)
 public:
  CSPtr m_spConcreteTree;
};

QV_REGISTER_CLASS(CTestTreeJob)
QV_REGISTER_CLASS(CTestRootItem)
QV_REGISTER_MEMBER(CTestRootItem, m_spConcreteTree, CStrongMember, MEMBER_CHILD_SOLUTION)

template <class T>
CTTPtr<T> Make() {
  return CTTPtr<T>(CreateObjectByClassKey(T::ClassKey()));
}

bool IsResting(int32_t state) { return (state & 1) == 0 && state != CSlnConcreteTree::kPreparing; }

class ConcreteTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    job = Make<CTestJobAlias>();
    job->graph = Make<CSyncGraph>();
    const CTTPtr<CGraphNode> head = NewGraphNode(CID("session-1"));
    job->graph->SetHead(head.Peek());
    job->graph->AddNodeToAllGraphNodesMap(head.Peek());
    root = Make<CTestRootItem>();
    root->m_SlnDoAssocSyncWPtr = CWPtr(job.Peek());
    job->ActivateChildSolution(DaValue(CID("root")), CSPtr(root.Peek()));
    superTree = Make<CSyncSuperTreeDoc>();
    treeDoc = Make<CSyncTreeDoc>();
    superTree->LSet(DaValue::Strong(treeDoc.Peek()), DaValue::Strong(treeDoc.Peek()));
    SetLocation(folder.Path());
  }
  void TearDown() override {
    if (tree.Peek()) root->RemoveChildSolution(DaValue(CID("m_spConcreteTree")));
    job->RemoveAllChildSolutions();
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }
  using CTestJobAlias = CTestTreeJob;

  void SetLocation(const std::string& path) {
    CPathBasePtr device, rest;
    ASSERT_TRUE(CFuncPathDefinitions::CreatePathFromString(path, device, rest)) << path;
    treeDoc->m_TreeStorePathPtr = device;
    treeDoc->m_PathFromTreeStorePtr = rest;
  }

  // A fresh tree of the super tree, as every run makes one.
  CSlnConcreteTree& NewTree() {
    if (tree.Peek()) root->RemoveChildSolution(DaValue(CID("m_spConcreteTree")));
    tree = Make<CSlnConcreteTree>();
    tree->m_ThisSuperTreeDocWPtr = CWPtr(superTree.Peek());
    root->ActivateChildSolution(DaValue(CID("m_spConcreteTree")), CSPtr(tree.Peek()));
    return *tree.Peek();
  }

  int32_t Drive(int32_t target) {
    tree->SetTargetState(target);
    EXPECT_TRUE(PumpUntil([&] {
      return IsResting(tree->CurrentState()) &&
             tree->CurrentState() != CSlnConcreteTree::kFinalizing;
    }));
    return tree->CurrentState();
  }
  // Prepares and finishes one run; the states reached.
  std::pair<int32_t, int32_t> Run() {
    NewTree();
    const int32_t prepared = Drive(CSlnConcreteTree::kPrepared);
    if (prepared != CSlnConcreteTree::kPrepared) return {prepared, 0};
    return {prepared, Drive(CSlnConcreteTree::kFinished)};
  }

  std::string MetadataFile() const { return folder / "_QUELVAR/metadata.xml"; }
  int PackingOfFile() const {
    const std::string bytes = ReadFile(MetadataFile());
    size_t offset = 0;
    return CXMLSerializerDefinition::ParsePackedHeader(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), offset);
  }

  ScratchHome home;
  ScratchFolder folder;
  ScopedTraceMessages trace;
  CTTPtr<CTestTreeJob> job;
  CTTPtr<CTestRootItem> root;
  CTTPtr<CSyncSuperTreeDoc> superTree;
  CTTPtr<CSyncTreeDoc> treeDoc;
  CTTPtr<CSlnConcreteTree> tree;
};

TEST_F(ConcreteTreeTest, AFolderIsPreparedAndFinishedAndItsMetadataWrittenInForm2) {
  WriteFile(folder / "user.txt", "mine");
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(treeDoc->GetDeviceState(), CSyncTreeDoc::kDevicePresent);
  EXPECT_EQ(job->continued, 1);
  EXPECT_EQ(job->closedForStop, 1) << "the job hears of every closed session";
  ASSERT_TRUE(std::filesystem::exists(MetadataFile()));
  EXPECT_EQ(PackingOfFile(), 2);
  EXPECT_FALSE(std::filesystem::exists(folder / "_QUELVAR/lock")) << "the session was closed";
  EXPECT_EQ(job->progress.done, 2048u);
  EXPECT_EQ(ReadFile(folder / "user.txt"), "mine");

  CTTPtr<CMetadata> written = LoadMetadataFile(MetadataFile());
  ASSERT_TRUE(written.Peek());
  const CID firstId = written->m_MetadataID;

  // The second run reads it and writes it back in the form it had.
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(PackingOfFile(), 2);
  CTTPtr<CMetadata> again = LoadMetadataFile(MetadataFile());
  ASSERT_TRUE(again.Peek());
  EXPECT_EQ(again->m_MetadataID, firstId);
  EXPECT_EQ(job->graphsMerged, 1) << "a new document has no graph; the stored one has";
}

}  // namespace
