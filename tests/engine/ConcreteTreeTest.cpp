// A folder tree prepared and finished over a real folder through the
// fixed-drive backend, its operations run on the worker pool: the metadata
// file's packing form, the damaged, unreadable and missing metadata, the
// rejected locations, the forced close and the versioning policies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "engine/chunks/ChunkCache.h"
#include "engine/chunks/ChunkRecord.h"
#include "engine/chunks/ChunkTransfers.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/solution/SessionStatistics.h"
#include "engine/tree/ConcreteTree.h"
#include "engine/tree/VersioningPolicyOperation.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "settings/documents/SettingsFormat.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AdminSettings.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/PathDefinitions.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingStorage.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TraceTestSupport.h"

namespace {

using namespace qv;
using namespace qv::test;

// The job as the tree sees it: it goes on with every tree at once.
class CTestTreeJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CTestTreeJob, CSlnDoAssocSync)
 public:
  // Decides how a tree goes on between opening its session and reading its metadata. An absent
  // device ends the preparing, a target of kPrepared or beyond goes on to the metadata, and a
  // lower target sends the tree back to idle.
  void ContinueTreeCharacteristicPrepare(CSlnConcreteTree& tree) override {
    ++continued;
    {
      // A policy that cannot be made is the job's to report; its trees go on.
      ScopedErrorContext policies;
      // The && means that a refused change policy leaves the delete policy unmade as well.
      policiesMade =
          tree.CreateChangePolicy(static_cast<int32_t>(m_Settings->ChangePolicy->IntValue())) &&
          tree.CreateDeletePolicy(static_cast<int32_t>(m_Settings->DeletePolicy->IntValue()));
      // The texts are copied out before the scope closes, as the error context ends with it.
      policyErrors = policies.ErrorTexts();
    }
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
  // Returned by reference, as is the progress, so that the tree can update the job's own value.
  uint64_t& EstimatedItemCount() override { return estimate; }
  TreeJobProgress& Progress() override { return progress; }
  void OnProgressStateChanged() override { ++progressEvents; }

  CTTPtr<CSyncGraph> graph;
  uint64_t estimate = kEstimateWhilePreparing;
  TreeJobProgress progress;
  // The counters are not reset between runs of one test, so expected values are totals over the
  // runs so far.
  int continued = 0, closedForStop = 0, graphsMerged = 0, progressEvents = 0;
  bool policiesMade = false;
  std::vector<std::string> policyErrors;
};

QV_REGISTER_CLASS(CTestTreeJob)

// The fixed-drive backend seen as another kind of storage: its explicit type
// is the test's, and it takes incremental metadata.
class COtherKindStorage final
    : public CForwardingStorage<ComObject<ISyncPhysicalSystem, ISyncStoragePolicy>> {
 public:
  // Create receives nothing but the out pointer, so the creator to wrap and the type to report
  // reach it through these statics.
  static BackendCreator s_Inner;
  static int32_t s_ExplicitType;

  using CForwardingStorage::CForwardingStorage;

  // Opens the real backend through the saved creator and wraps it. Detach hands the wrapper's
  // reference to the caller, and *created is written only on success.
  static HRESULT Create(ISyncPhysicalSystem** created) {
    ComPtr<ISyncPhysicalSystem> inner;
    if (Failed(s_Inner(inner.Out()))) return E_FAIL;
    ComPtr<COtherKindStorage> made(NewComObject<COtherKindStorage>(std::move(inner)));
    if (!made) return E_FAIL;
    *created = static_cast<ISyncPhysicalSystem*>(made.Detach());
    return S_OK;
  }

  HRESULT GetExplicitType(int32_t* type) override {
    *type = s_ExplicitType;
    return S_OK;
  }
  int32_t AcceptanceChangesPolicy() override { return 1; }
  int32_t ExistenceCollectionPolicy() override { return 1; }
  int32_t MovementItemPolicy() override { return 1; }
};
BackendCreator COtherKindStorage::s_Inner = nullptr;
int32_t COtherKindStorage::s_ExplicitType = 1;

// Folders of the fixed drive open as the other kind while it lives.
class ScopedOtherKind {
 public:
  // The current creator is saved before it is replaced. Two of these must not overlap: the second
  // would save Create as the inner creator, and Create would then call itself without end.
  explicit ScopedOtherKind(int32_t type) : m_Saved(GetBackendCreator(1)) {
    COtherKindStorage::s_Inner = m_Saved;
    COtherKindStorage::s_ExplicitType = type;
    SetBackendCreator(1, &COtherKindStorage::Create);
  }
  // Later opens use the plain backend again; a test can therefore change the kind of storage
  // between two runs by ending the scope.
  ~ScopedOtherKind() { SetBackendCreator(1, m_Saved); }

 private:
  BackendCreator m_Saved;
};

// Collects texts of whatever severity by asking each message for its text. Entries that yield no
// string are skipped, so positions here need not match those in the job's list.
std::vector<std::string> MessageTexts(CSlnDoAssocSync& job) {
  std::vector<std::string> texts;
  CUserMessages* messages = job.m_UserMessagesPtr.Peek();
  for (Position at = messages ? messages->GetHeadPosition() : nullptr; at;) {
    const DaValue& value = messages->GetNextValue(at);
    std::string text;
    if (GetStringObjectText(InvokeGet(value.GetPtr(), M_GetMessageText), text))
      texts.push_back(text);
  }
  return texts;
}

// Without a language file a message shows its key's own text.
bool AnyStartsWith(const std::vector<std::string>& texts, const char* key) {
  // The search is pinned to index 0, so the key's text has to open the message; details that
  // follow it do not matter.
  const std::string start = GetLocText(CID(key));
  for (const std::string& text : texts)
    if (text.rfind(start, 0) == 0) return true;
  return false;
}

// Odd state numbers count as work under way, and kPreparing is ruled out by name besides. Drive
// also has to rule out kFinalizing, which this test does not name.
bool IsResting(int32_t state) { return (state & 1) == 0 && state != CSlnConcreteTree::kPreparing; }

class ConcreteTreeTest : public ::testing::Test {
 protected:
  // Builds the least a tree needs: a job with a graph, a root item holding an empty set of copies,
  // and a super tree with one tree document. The tree itself is left to NewTree, so that a test
  // can change settings or the location first.
  void SetUp() override {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    job = MakeNewObject<CTestJobAlias>();
    job->graph = MakeNewObject<CSyncGraph>();
    const CTTPtr<CGraphNode> head = NewGraphNode(CID("session-1"));
    // The head node is entered twice, as the graph's head and in its map of nodes, so that both
    // ways of finding it agree.
    job->graph->SetHead(head.Peek());
    job->graph->AddNodeToAllGraphNodesMap(head.Peek());
    root = MakeNewObject<CSlnDoItemSync>();
    // The job owns the root item through its child solutions, so the way back is weak and makes no
    // ownership cycle.
    root->m_SlnDoAssocSyncWPtr = CWPtr(job.Peek());
    job->ActivateChildSolution(DaValue(CID("root")), CSPtr(root.Peek()));
    // The key is the name of the member, and NewTree depends on that: it reads the new set through
    // root->m_SlnConcreteItemsPtr.
    root->ActivateChildSolution(DaValue(CID("m_SlnConcreteItemsPtr")),
                                CSPtr(MakeNewObject<CSlnConcreteItems>().Peek()));
    superTree = MakeNewObject<CSyncSuperTreeDoc>();
    treeDoc = MakeNewObject<CSyncTreeDoc>();
    // The tree document serves as its own key in the super tree.
    superTree->LSet(DaValue::Strong(treeDoc.Peek()), DaValue::Strong(treeDoc.Peek()));
    SetLocation(folder.Path());
  }
  // The tree goes first, then the job's children, and last the background operation, which is
  // replaced by an empty value so that the next SetUp creates its own.
  void TearDown() override {
    tree.Release();
    job->RemoveAllChildSolutions();
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }
  using CTestJobAlias = CTestTreeJob;

  // Splits a path into the device part and the rest below it. A failed ASSERT leaves just this
  // helper, so the test would go on with the location it had before.
  void SetLocation(const std::string& path) {
    CPathBasePtr device, rest;
    ASSERT_TRUE(CFuncPathDefinitions::CreatePathFromString(path, device, rest)) << path;
    treeDoc->m_TreeStorePathPtr = device;
    treeDoc->m_PathFromTreeStorePtr = rest;
  }

  // A fresh tree of the super tree, as every run makes one.
  CSlnConcreteTree& NewTree() {
    // The old tree has to leave the set first, or GetOrCreateConcreteItem would hand it back. The
    // super tree, its ID and the job stay, which is what lets a later run find the cache and files
    // of an earlier one.
    CSlnConcreteItems* copies = root->m_SlnConcreteItemsPtr.Peek();
    if (tree.Peek()) copies->RemoveChildSolution(DaValue::Weak(superTree.Peek()));
    tree = CTTPtr<CSlnConcreteTree>(
        dynamic_cast<CSlnConcreteTree*>(copies->GetOrCreateConcreteItem(superTree.Peek()).Peek()));
    EXPECT_TRUE(tree.Peek());
    return *tree.Peek();
  }

  // Sets a target and pumps the loop until the tree rests. It returns the state reached, which may
  // be another than the target, such as kUnusable, so callers compare it. A timeout is recorded as
  // a failure and the current state still returned.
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
    // When preparing ends elsewhere, finishing is not tried and the second value is 0: an unusable
    // device gives {kUnusable, 0}.
    NewTree();
    const int32_t prepared = Drive(CSlnConcreteTree::kPrepared);
    if (prepared != CSlnConcreteTree::kPrepared) return {prepared, 0};
    return {prepared, Drive(CSlnConcreteTree::kFinished)};
  }

  std::string MetadataFile() const { return folder / "_QUELVAR/metadata.xml"; }
  // Reads the form from the packed header alone; whether the document behind it can be read is
  // checked with LoadMetadataFile.
  int PackingOfFile() const {
    const std::string bytes = ReadFile(MetadataFile());
    size_t offset = 0;
    return CXMLSerializerDefinition::ParsePackedHeader(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), offset);
  }

  // Members are destroyed in reverse order, so the tree, documents and job are gone before the
  // scratch folder and home they work in.
  ScratchHome home;
  ScratchFolder folder;
  ScopedTraceMessages trace;
  CTTPtr<CTestTreeJob> job;
  CTTPtr<CSlnDoItemSync> root;
  CTTPtr<CSyncSuperTreeDoc> superTree;
  CTTPtr<CSyncTreeDoc> treeDoc;
  CTTPtr<CSlnConcreteTree> tree;
};

TEST_F(ConcreteTreeTest, AFolderIsPreparedAndFinishedAndItsMetadataWrittenInForm2) {
  WriteFile(folder / "user.txt", "mine");
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(treeDoc->GetDeviceState(), CSyncTreeDoc::kDevicePresent);
  // One run passes the job's decision point once and closes one session.
  EXPECT_EQ(job->continued, 1);
  EXPECT_EQ(job->closedForStop, 1) << "the job hears of every closed session";
  ASSERT_TRUE(std::filesystem::exists(MetadataFile()));
  EXPECT_EQ(PackingOfFile(), 2);
  EXPECT_FALSE(std::filesystem::exists(folder / "_QUELVAR/lock")) << "the session was closed";
  // A finished tree adds 2048 to the job's progress.
  EXPECT_EQ(job->progress.done, 2048u);
  EXPECT_EQ(ReadFile(folder / "user.txt"), "mine");

  CTTPtr<CMetadata> written = LoadMetadataFile(MetadataFile());
  ASSERT_TRUE(written.Peek());
  // The ID is kept to tell a document that was read back from a new one made in its place.
  const CID firstId = written->m_MetadataID;

  // The second run reads it and writes it back in the form it had.
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(PackingOfFile(), 2);
  CTTPtr<CMetadata> again = LoadMetadataFile(MetadataFile());
  ASSERT_TRUE(again.Peek());
  EXPECT_EQ(again->m_MetadataID, firstId);
  EXPECT_EQ(job->graphsMerged, 1) << "a new document has no graph; the stored one has";
}

// The first share of a job's analysis percentage comes from these counts.
TEST_F(ConcreteTreeTest, AnItemCountsItsTreesAndThoseWhoseMetadataIsPrepared) {
  // The 9s are marks that no right answer here contains, so the pairs below must have been written
  // by the call.
  uint32_t trees = 9, loaded = 9;
  EXPECT_FALSE(MakeNewObject<CSlnDoItemSync>()->GetConcreteTreeCounts(trees, loaded))
      << "an item without copies has no trees to count";
  // The tree counts as soon as it exists, giving 1 and 0; once its metadata is prepared the pair
  // becomes 1 and 1.
  NewTree();
  ASSERT_TRUE(root->GetConcreteTreeCounts(trees, loaded));
  EXPECT_EQ(std::make_pair(trees, loaded), std::make_pair(1u, 0u));
  ASSERT_EQ(Drive(CSlnConcreteTree::kPrepared), CSlnConcreteTree::kPrepared);
  ASSERT_TRUE(root->GetConcreteTreeCounts(trees, loaded));
  EXPECT_EQ(std::make_pair(trees, loaded), std::make_pair(1u, 1u));
  EXPECT_EQ(Drive(CSlnConcreteTree::kFinished), CSlnConcreteTree::kFinished);
}

TEST_F(ConcreteTreeTest, AnotherKindOfStorageWritesForm3AndKeepsIt) {
  // The scope covers both runs, so the form is chosen for a new file in the first and kept in the
  // second under the same kind of storage.
  ScopedOtherKind otherKind(5);
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(PackingOfFile(), 3);
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(PackingOfFile(), 3);
  EXPECT_TRUE(LoadMetadataFile(MetadataFile()).Peek());
}

TEST_F(ConcreteTreeTest, ALocalArchiveOrDriveKeepsTheFormTheFileHad) {
  // A file written in form 3 on a drive is written back in form 3.
  {
    // The block ends before the next run, which therefore opens the folder as a plain drive. A new
    // file there would get form 2, so the 3 found afterwards can come only from the file itself.
    ScopedOtherKind otherKind(5);
    Run();
  }
  ASSERT_EQ(PackingOfFile(), 3);
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(PackingOfFile(), 3);
}

// Follows change records through their whole life: gathered in a local file, uploaded as a named
// chunk, folded into the stored state by the next run, and deleted once that state has been
// written.
TEST_F(ConcreteTreeTest, ChunksAreUploadedFetchedFoldedInAndRemovedAfterTheWrite) {
  ScopedOtherKind otherKind(5);
  NewTree();
  ASSERT_EQ(Drive(CSlnConcreteTree::kPrepared), CSlnConcreteTree::kPrepared);
  ASSERT_TRUE(tree->m_spIncrementalChunkHolder);
  const std::string cache = tree->GetMetadataChunkCacheFolder();

  // The alternative time is set one higher than the write time, so a mix-up of the two would show
  // in the times compared later.
  auto state = [](int64_t size, int64_t time) {
    CTTPtr<CFileSystemSimilarCharacteristics> made =
        MakeNewObject<CFileSystemSimilarCharacteristics>();
    made->m_nFileSize = size;
    made->m_nFiletimeLastWrite = time;
    made->m_nAltFiletimeLastWrite = time + 1;
    return made;
  };
  // The first record brings the total to 1048576 bytes, which does not yet ask for an upload; the
  // single byte of b.txt takes it to 1048577, which does.
  tree->AddCharacteristicsToCacheMetadataChunk({CID("docs"), CID("a.txt")},
                                               state(1024 * 1024, 100).Peek());
  EXPECT_FALSE(tree->m_spIncrementalChunkHolder->IsUploadRequested()) << "exactly 1 MiB";
  tree->AddCharacteristicsToCacheMetadataChunk({CID("b.txt")}, state(1, 200).Peek());
  ASSERT_TRUE(tree->m_spIncrementalChunkHolder->IsUploadRequested());

  // A copy task uploads; a copy recorded meanwhile stays in the local file.
  ComPtr<ISyncPhysicalSystem> storage;
  // The upload works through the tree's own storage, so the chunk lands in the folder's _QUELVAR
  // directory, where another run can find it.
  ASSERT_TRUE(tree->GetPhysicalSystem(storage));
  const std::string name = UploadLocalChunk(storage.Get(), tree->m_spIncrementalChunkHolder.Get());
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(std::filesystem::exists(folder / ("_QUELVAR/" + name)));
  // Recorded after the upload but before TakeUploadedChunk. Taking the chunk must drop just the
  // uploaded records; clearing the whole local file would lose c.txt.
  tree->AddCharacteristicsToCacheMetadataChunk({CID("c.txt")}, state(1, 300).Peek());
  tree->TakeUploadedChunk(name);
  EXPECT_FALSE(tree->m_spIncrementalChunkHolder->IsUploadRequested());
  EXPECT_EQ(tree->m_lMetadataChunkNames, std::list<std::string>{name});
  // A record with a single key takes 40 bytes, so this size means one record.
  EXPECT_EQ(ReadFile(cache + kLocalChunkFileName).size(), 40u) << "only c.txt's record is left";

  // The run ends without finishing; the next one fetches and folds in both.
  tree->SetTargetState(CSlnBase::kIdle);
  NewTree();
  ASSERT_EQ(Drive(CSlnConcreteTree::kPrepared), CSlnConcreteTree::kPrepared);
  // This tree is new and was told nothing, so it has found the chunk's name in the storage.
  EXPECT_EQ(tree->m_lMetadataChunkNames, std::list<std::string>{name});
  CSyncItemBaseCharacteristics* stored = tree->m_MetadataPtr->m_SyncItemCharacteristicsPtr.Peek();
  ASSERT_TRUE(stored);
  // No record was made for "docs" itself. Folding in the path docs, a.txt has to create the
  // parent, and has to mark it as a directory.
  auto* docs = stored->GetChild(CID("docs"));
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->GetFileAttributesWin32(), kAttributeDirectory);
  // The two files come from different sources: b.txt from the uploaded chunk and c.txt from the
  // local file.
  for (const auto& [key, time] : {std::pair{"b.txt", 200}, {"c.txt", 300}}) {
    CSyncItemBaseCharacteristics* file = stored->GetChild(CID(key));
    ASSERT_TRUE(file) << key;
    EXPECT_EQ(file->GetFiletimeLastWrite(), static_cast<uint64_t>(time)) << key;
  }
  ASSERT_TRUE(docs->GetChild(CID("a.txt")));

  ASSERT_EQ(Drive(CSlnConcreteTree::kFinished), CSlnConcreteTree::kFinished);
  // Both sources may go only now, because until the state file is written they hold the sole
  // record of these changes.
  EXPECT_FALSE(std::filesystem::exists(folder / ("_QUELVAR/" + name)));
  EXPECT_FALSE(std::filesystem::exists(cache));
  CTTPtr<CMetadata> written = LoadMetadataFile(MetadataFile());
  ASSERT_TRUE(written.Peek() && written->m_SyncItemCharacteristicsPtr.Peek());
}

// The state file as a file: a write puts a new one in its place.
struct FileIdentity {
  // The inode shows a rewrite even when the new bytes equal the old ones, which comparing contents
  // would miss.
  ino_t inode = 0;
  std::string bytes;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path) {
  // A failed stat is recorded as a test failure and leaves the inode at 0.
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return {status.st_ino, ReadFile(path)};
}

// A run that finds the folder as the last run stored it, and changed
// nothing, leaves the state file as it is; a changed item, or a record a
// chunk folded into the stored state, has it written again.
TEST_F(ConcreteTreeTest, AFolderFoundAsStoredKeepsItsStateFileAndAChangeWritesIt) {
  job->m_SessionStatisticsPtr = CSPtr(MakeNewObject<CSessionStatistics>().Peek());
  WriteFile(folder / "user.txt", "mine");
  const auto finished = std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished);
  // The first run's state file changed the folder it lies in: the second
  // run records that.
  ASSERT_EQ(Run(), finished);
  ASSERT_EQ(Run(), finished);
  const FileIdentity written = IdentityOf(MetadataFile());
  // Progress adds up over the runs, so the check below compares with this value and not with a
  // fixed total.
  const uint64_t done = job->progress.done;
  // The third run is the first to find nothing new, so both inode and bytes have to stay.
  EXPECT_EQ(Run(), finished);
  EXPECT_EQ(IdentityOf(MetadataFile()), written);
  EXPECT_EQ(job->progress.done, done + 2048) << "the tree still counts as finished";
  EXPECT_FALSE(std::filesystem::exists(folder / "_QUELVAR/lock")) << "the session was closed";

  // The content grows from 4 to 16 bytes, so the change shows in the size even if the file's time
  // were too coarse to differ.
  WriteFile(folder / "user.txt", "mine, and longer");
  EXPECT_EQ(Run(), finished);
  const FileIdentity changed = IdentityOf(MetadataFile());
  EXPECT_NE(changed.inode, written.inode);
  // A run without a change settles the state again, so that the rewrite checked at the end can be
  // put down to the chunk record alone.
  EXPECT_EQ(Run(), finished);
  ASSERT_EQ(IdentityOf(MetadataFile()), changed);

  // A record of the file's own times, as an interrupted run leaves one.
  CTTPtr<CMetadata> stored = LoadMetadataFile(MetadataFile());
  ASSERT_TRUE(stored.Peek() && stored->m_SyncItemCharacteristicsPtr.Peek());
  CUnivMap* children = stored->m_SyncItemCharacteristicsPtr->GetChildrenMap();
  ASSERT_TRUE(children);
  ChunkRecord record;
  // Searches the top level of the stored state for user.txt, to take its key and time from there.
  // The assertion after the loop catches the case that it was not found.
  for (Position at = children->GetStartPosition(); at;) {
    DaValue key, value;
    children->GetNextAssoc(at, key, value);
    auto* file = dynamic_cast<CFileSystemSimilarCharacteristics*>(value.GetPtr());
    if (!file || file->GetName() != "user.txt") continue;
    record.keys = {key.GetKey()};
    record.lastWrite = file->GetFiletimeLastWrite();
  }
  ASSERT_EQ(record.keys.size(), 1u);
  // The cache folder follows from the super tree's ID, which NewTree keeps, so the next run looks
  // in this same place.
  const std::string cache = ChunkCacheFolder(superTree->m_cidTreeID);
  ASSERT_TRUE(AppendLocalChunkRecord(cache, EncodeChunkRecord(record)));
  EXPECT_EQ(Run(), finished);
  EXPECT_NE(IdentityOf(MetadataFile()).inode, changed.inode);
  EXPECT_FALSE(std::filesystem::exists(cache)) << "the folded records went with the write";
}

TEST_F(ConcreteTreeTest, AForbiddenKindAndAnIncorrectPathLeaveTheDeviceAbsent) {
  CTTPtr<CAdminSettings> admin = MakeNewObject<CAdminSettings>();
  // Clears bit 1 and leaves the other bits set, which forbids the kind of storage the scratch
  // folder opens as and no other.
  admin->m_nAllowedDeviceKinds = ~(int64_t{1} << 1);
  {
    // The policy is global and ends with this block, so the second half can fail only because of
    // its path.
    ScopedGlobalObject policy(CAdminSettings::ClassKey(), admin.Peek());
    // Catches what would reach the caller: the failure has to appear as a message of the job and
    // not as an error here.
    ScopedErrorContext caller;
    NewTree();
    EXPECT_EQ(Drive(CSlnConcreteTree::kPrepared), CSlnConcreteTree::kUnusable);
    EXPECT_FALSE(caller.HasError()) << "the other trees go on";
    EXPECT_EQ(treeDoc->GetDeviceState(), CSyncTreeDoc::kDeviceAbsent);
    EXPECT_TRUE(AnyStartsWith(MessageTexts(*job.Peek()), "msg_ForbiddenDevice"));
  }
  // Without the device part there is no location to open.
  treeDoc->m_TreeStorePathPtr.Release();
  ScopedErrorContext caller;
  NewTree();
  EXPECT_EQ(Drive(CSlnConcreteTree::kPrepared), CSlnConcreteTree::kUnusable);
  EXPECT_FALSE(caller.HasError());
  EXPECT_EQ(treeDoc->GetDeviceState(), CSyncTreeDoc::kDeviceAbsent);
  EXPECT_TRUE(AnyStartsWith(MessageTexts(*job.Peek()), "msg_RootPathIncorrect"));
  // Neither attempt may have left anything in the folder, not even the metadata directory.
  EXPECT_FALSE(std::filesystem::exists(folder / "_QUELVAR"));
}

TEST_F(ConcreteTreeTest, DamagedMetadataIsKeptBesideAndANewDocumentUsed) {
  // No run has created the metadata directory yet, so the test makes it before planting the broken
  // file.
  std::filesystem::create_directories(folder / "_QUELVAR");
  WriteFile(MetadataFile(), "<not metadata");
  WriteFile(folder / "user.txt", "mine");
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(ReadFile(folder / "_QUELVAR/metadata.xml.damaged"), "<not metadata");
  EXPECT_TRUE(AnyStartsWith(MessageTexts(*job.Peek()), "msg_metadata_damaged"));
  EXPECT_TRUE(LoadMetadataFile(MetadataFile()).Peek());
  EXPECT_EQ(ReadFile(folder / "user.txt"), "mine");
}

// A packed document cut short, as a full disk or a crash of another writer
// leaves it, or one whose bytes are garbage: kept beside, never trusted.
TEST_F(ConcreteTreeTest, CutOrGarbledMetadataIsKeptBesideAndANewDocumentUsed) {
  WriteFile(folder / "user.txt", "mine");
  // A good run comes first, to give a real packed document to cut.
  ASSERT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  const std::string whole = ReadFile(MetadataFile());
  // With more than 64 bytes, the cut at 40 is sure to be shorter than the whole document.
  ASSERT_GT(whole.size(), 64u);
  // Each goes beside the ones kept before it.
  const std::pair<std::string, const char*> cases[] = {
      {whole.substr(0, whole.size() / 2), "_QUELVAR/metadata.xml.damaged"},
      {whole.substr(0, 40), "_QUELVAR/metadata.xml.damaged-2"},
      {std::string(whole.size(), 'x'), "_QUELVAR/metadata.xml.damaged-3"}};
  for (const auto& [damaged, keptAs] : cases) {
    SCOPED_TRACE(damaged.size());
    WriteFile(MetadataFile(), damaged);
    // The messages of the earlier runs are removed; otherwise the check below could be met by the
    // previous case.
    job->m_UserMessagesPtr.Peek()->RemoveAll();
    EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
    EXPECT_EQ(ReadFile(folder / keptAs), damaged);
    EXPECT_TRUE(AnyStartsWith(MessageTexts(*job.Peek()), "msg_metadata_damaged"));
    // Each case ends with a readable new document, which the next one overwrites with its own
    // damage.
    EXPECT_TRUE(LoadMetadataFile(MetadataFile()).Peek());
    EXPECT_EQ(ReadFile(folder / "user.txt"), "mine");
  }
}

// A folder in the file's place holds no state either: it goes aside whole,
// under a free name when an earlier damaged file took the first.
TEST_F(ConcreteTreeTest, AFolderInTheStateFilesPlaceIsMovedAsideAndANewDocumentUsed) {
  std::filesystem::create_directories(folder / "_QUELVAR/metadata.xml");
  WriteFile(folder / "_QUELVAR/metadata.xml/inside", "kept");
  // Takes the first free name in advance, so the folder has to go to "damaged-2" and this file has
  // to keep its content.
  WriteFile(folder / "_QUELVAR/metadata.xml.damaged", "an earlier one");
  WriteFile(folder / "user.txt", "mine");
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_EQ(ReadFile(folder / "_QUELVAR/metadata.xml.damaged"), "an earlier one");
  EXPECT_EQ(ReadFile(folder / "_QUELVAR/metadata.xml.damaged-2/inside"), "kept");
  EXPECT_TRUE(AnyStartsWith(MessageTexts(*job.Peek()), "msg_metadata_damaged"));
  EXPECT_TRUE(LoadMetadataFile(MetadataFile()).Peek());
  EXPECT_EQ(ReadFile(folder / "user.txt"), "mine");
}

TEST_F(ConcreteTreeTest, TheWinningTreeKeepsItsMetadataAndClosesItsSession) {
  // Naming this tree the winner before the run makes it finish without writing a state file, while
  // the session is still closed and reported once.
  job->m_Settings->winner_tree_id->SetIDValue(superTree->m_cidTreeID);
  EXPECT_EQ(Run(), std::make_pair(CSlnConcreteTree::kPrepared, CSlnConcreteTree::kFinished));
  EXPECT_FALSE(std::filesystem::exists(MetadataFile()));
  EXPECT_FALSE(std::filesystem::exists(folder / "_QUELVAR/lock"));
  EXPECT_EQ(job->closedForStop, 1);
}

TEST_F(ConcreteTreeTest, ForcedCloseOfAnOpenTreeClosesItAndRestoresItsStates) {
  NewTree();
  ASSERT_EQ(Drive(CSlnConcreteTree::kPrepared), CSlnConcreteTree::kPrepared);
  // kClosing means the closing has merely begun; the job's callback marks its end, and the states
  // are looked at after that.
  EXPECT_EQ(tree->ForceCloseSession(nullptr), CSlnConcreteTree::kClosing);
  ASSERT_TRUE(PumpUntil([&] { return job->closedForStop == 1; }));
  EXPECT_EQ(tree->CurrentState(), CSlnConcreteTree::kPrepared);
  EXPECT_EQ(tree->TargetState(), CSlnConcreteTree::kPrepared);
  EXPECT_FALSE(std::filesystem::exists(folder / "_QUELVAR/lock"));
  // Here the timeout is the good outcome: the loop is pumped for 200 ms more to give a second
  // notice the chance to arrive.
  EXPECT_FALSE(PumpUntil([&] { return job->closedForStop > 1; }, std::chrono::milliseconds(200)))
      << "the job is told once";

  // Finished: nothing to close; absent: it cannot be closed now.
  NewTree();
  ASSERT_EQ(Drive(CSlnConcreteTree::kPrepared), CSlnConcreteTree::kPrepared);
  ASSERT_EQ(Drive(CSlnConcreteTree::kFinished), CSlnConcreteTree::kFinished);
  EXPECT_EQ(tree->ForceCloseSession(nullptr), CSlnConcreteTree::kNothingToClose);
  // The device state is set by hand to compare the answers for one and the same finished tree:
  // absent gives kCannotCloseNow, unknown gives kNothingToClose.
  treeDoc->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  EXPECT_EQ(tree->ForceCloseSession(nullptr), CSlnConcreteTree::kCannotCloseNow);
  treeDoc->SetDeviceState(CSyncTreeDoc::kDeviceUnknown);
  EXPECT_EQ(tree->ForceCloseSession(nullptr), CSlnConcreteTree::kNothingToClose);
}

TEST_F(ConcreteTreeTest, AStopWhileTheSessionOpensLeavesNoLockBehind) {
  NewTree();
  // The loop is not pumped after this, so the end of the opening has not been handled when the
  // close is forced.
  tree->SetTargetState(CSlnConcreteTree::kPrepared);
  // The task function identifies the operation to be stopped, and ForceCloseSession is given it
  // instead of null.
  auto* session = dynamic_cast<CSlnSystemOperation*>(tree->m_spSlnCreateSession.Get());
  ASSERT_TRUE(session && session->m_ThreadTaskFuncPtr.Peek());
  EXPECT_EQ(tree->ForceCloseSession(session->m_ThreadTaskFuncPtr.Peek()),
            CSlnConcreteTree::kClosing);
  ASSERT_TRUE(PumpUntil([&] { return job->closedForStop == 1; }));
  EXPECT_EQ(treeDoc->GetDeviceState(), CSyncTreeDoc::kDeviceAbsent);
  EXPECT_EQ(tree->TargetState(), CSlnConcreteTree::kPrepared);
  // The tree stays in kPreparing, which is no resting state, so this test waits for the job's
  // callback and does not use Drive.
  EXPECT_EQ(tree->CurrentState(), CSlnConcreteTree::kPreparing);
  EXPECT_EQ(job->continued, 0) << "the preparing does not go on";
  EXPECT_FALSE(std::filesystem::exists(folder / "_QUELVAR/lock"));
}

TEST_F(ConcreteTreeTest, VersioningPolicyOperations) {
  job->m_Settings->change_to_user_location_folder->SetValue("/srv/versions");
  // Mode 2 expects a folder starting with the pattern, mode 1 an empty one. Mode 0 is not looked
  // at, because a row with made false ends earlier.
  const struct {
    const char* changePolicy;
    const char* cleanChange;
    bool made;
    const char* pattern;
    int32_t mode;
  } cases[] = {
      {"3", "0", true, "/srv/versions/", 2},
      {"1", "1", true, "", 1},
      {"2", "2", true, "", 1},
      {"1", "7", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changePolicy);
    job->m_Settings->ChangePolicy->SetValue(c.changePolicy);
    job->m_Settings->CleanChangePolicy->SetValue(c.cleanChange);
    ScopedErrorContext context;
    // The policies are made from the settings while a tree prepares, so each row needs a tree of
    // its own, made after its settings are in place.
    NewTree();
    ASSERT_EQ(Drive(CSlnConcreteTree::kPrepared), CSlnConcreteTree::kPrepared);
    // A refused policy does not stop the preparing: the tree reached kPrepared above in every row,
    // including the one with clean change "7".
    EXPECT_EQ(job->policiesMade, c.made);
    auto* change = dynamic_cast<CSlnChangeVersioningPolicy*>(tree->m_spSlnChangeVerPolicy.Get());
    if (!c.made) {
      EXPECT_EQ(change, nullptr);
      ASSERT_FALSE(job->policyErrors.empty());
      EXPECT_NE(job->policyErrors.front().find("GetPreviousVersionSettings"), std::string::npos);
      // This row leaves its tree prepared and unfinished; it stands last, so no later tree opens
      // the folder while that session is open.
      continue;
    }
    ASSERT_TRUE(change);
    // An empty pattern matches whatever the folder is, so the rows of mode 1 rely on the
    // comparison with "" below.
    EXPECT_EQ(change->m_strPolicyFolder.rfind(c.pattern, 0), 0u) << change->m_strPolicyFolder;
    if (c.mode == 2) {
      // The %s is still in the folder's text at this point, as a part of the path to be filled in
      // later.
      EXPECT_NE(change->m_strPolicyFolder.find("/%s/"), std::string::npos);
    } else {
      EXPECT_EQ(change->m_strPolicyFolder, "");
    }
    // The operation runs on its own and may end after the tree is prepared, so its result is read
    // only once it is done.
    ASSERT_TRUE(PumpUntil([&] { return change->CurrentState() == CSlnBase::kOperationDone; }));
    EXPECT_TRUE(tree->m_spChangeVersionPolicy || std::string(c.changePolicy) == "0");
    // Finishing closes the session before the next row opens the same folder.
    ASSERT_EQ(Drive(CSlnConcreteTree::kFinished), CSlnConcreteTree::kFinished);
  }
}

}  // namespace
