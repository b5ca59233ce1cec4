// The metadata set: shared graph locations, the stored file written whole and
// read all or nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/Metadata.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdCtx.h"
#include "tests/engine/StateTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Sinks.h"
#include "tests/support/SmallDisk.h"

namespace {

using namespace qv;
using namespace qv::test;

// Checks the metadata set in memory and as a stored XML document. SampleSet builds a set with a
// session graph and a tree of states; DocumentOf writes a set to text and Parse reads text back,
// so most tests compare a document with what was read from it or damage the text and expect no set
// at all. Sets refer to sessions through graph locations, which Master hands out shared, one
// object for each triple of sessions. The last tests go through SaveMetadataFile and require the
// old file to survive a killed writer or a full disk.
CLocationSyncGraphMaster& Master() {
  return *dynamic_cast<CLocationSyncGraphMaster*>(
      GetGlobalObject(CLocationSyncGraphMaster::ClassKey(), CLocationSyncGraphMaster::ClassKey())
          .GetPtr());
}

// The arguments are the session before the change, the one after it and the one of the last time
// check. Asking twice for the same triple must give the same object, since states compare their
// locations by pointer.
TEST(GraphLocations, OneLiveObjectPerTripleOfSessions) {
  CTTPtr<CLocationOnSyncGraph> first = Master().GetGraphLocation(CID("B"), CID("X1"), CID("Y1"));
  CTTPtr<CLocationOnSyncGraph> again = Master().GetGraphLocation(CID("B"), CID("X1"), CID("Y1"));
  EXPECT_EQ(first.Peek(), again.Peek());
  // Triples whose folded keys collide are kept apart.
  CTTPtr<CLocationOnSyncGraph> swapped = Master().GetGraphLocation(CID("B"), CID("Y1"), CID("X1"));
  EXPECT_NE(swapped.Peek(), first.Peek());
  EXPECT_EQ(swapped->m_SessionIDAfterChange, CID("Y1"));
  EXPECT_EQ(first->m_SessionIDAfterChange, CID("X1"));

  // The count is taken while two pointers hold the first location. Releasing one changes nothing;
  // releasing the second takes the location out of the count, so the master itself does not keep a
  // location alive. Asking for the triple again then works as it did the first time.
  const size_t held = Master().LocationCount();
  first.Release();
  EXPECT_EQ(Master().LocationCount(), held);
  again.Release();
  EXPECT_EQ(Master().LocationCount(), held - 1);
  CTTPtr<CLocationOnSyncGraph> renewed = Master().GetGraphLocation(CID("B"), CID("X1"), CID("Y1"));
  EXPECT_EQ(renewed->m_SessionIDLastTimeCheck, CID("Y1"));
}

TEST(GraphLocations, FieldsAreWrittenWhenSetAndTakeOnlyIDs) {
  auto location = MakeNewObject<CLocationOnSyncGraph>();
  // A null session is not written, so a new location gives an empty record, and the one set next,
  // with a null in the middle, gives two keys instead of three.
  EXPECT_TRUE(RecordOf(*location.Peek()).Keys().empty());
  location->SetSessions(CID("BB"), NullCID, CID("LL"));
  EXPECT_EQ(RecordOf(*location.Peek()).Keys(),
            KeyTexts({"MM_SessionIDBeforeChange", "MM_SessionIDLastTimeCheck"}));
  // ReadMember answers 0 for a member it did not take and 1 for one it did. A number in a session
  // member and an ID under an unknown key are both left alone, and the field keeps its null.
  EXPECT_EQ(ReadMember(*location.Peek(), kKeySessionAfterChange, DaValue(5)), 0);
  EXPECT_EQ(ReadMember(*location.Peek(), CID("MM_Other"), DaValue(CID("X"))), 0);
  EXPECT_EQ(location->m_SessionIDAfterChange, NullCID);
  EXPECT_EQ(ReadMember(*location.Peek(), kKeySessionAfterChange, DaValue(CID("AA"))), 1);
  EXPECT_EQ(location->m_SessionIDAfterChange, CID("AA"));
}

TEST(MetadataSet, ANewSetHasAFreshIdentity) {
  auto first = MakeNewObject<CMetadata>();
  auto second = MakeNewObject<CMetadata>();
  EXPECT_FALSE(first->m_MetadataID.IsNull());
  EXPECT_FALSE(first->m_MetadataID == second->m_MetadataID);
  EXPECT_FALSE(first->m_GraphPtr);
  EXPECT_FALSE(first->m_SyncItemCharacteristicsPtr);
  const CID kept = first->m_MetadataID;
  // Initialising again must keep an identity that is already there; otherwise a set would become
  // another set whenever its members are initialised a second time.
  first->InitMembers();
  EXPECT_EQ(first->m_MetadataID, kept);
}

// A child's key as the storage makes it from the name.
CID Item(const char* name) { return CID(std::string("item:") + name); }

// A set with a chain, a diamond and a node reached over two edges, and states
// of every form and existence.
CTTPtr<CMetadata> SampleSet() {
  auto metadata = MakeNewObject<CMetadata>();
  auto graph = MakeNewObject<CSyncGraph>();
  CTTPtr<CGraphNode> head = NewGraphNode(CID("SESS5"));
  graph->SetHead(head.Peek());
  // The head is entered in the map of all nodes by hand, so that FindNode and AddGraphEdge can
  // reach it by its session.
  graph->AddNodeToAllGraphNodesMap(head.Peek());
  // Each pair runs from the later session to the earlier one. SESS5 leads to SESS4A and SESS4B,
  // and both lead to SESS3, which is the diamond; from there a chain runs down to BaseSessionID.
  // That makes seven nodes in all, with a longest path of five edges.
  for (const auto& [later, earlier] : {std::pair{"SESS5", "SESS4A"},
                                       {"SESS5", "SESS4B"},
                                       {"SESS4A", "SESS3"},
                                       {"SESS4B", "SESS3"},
                                       {"SESS3", "SESS2"},
                                       {"SESS2", "SESS1"}})
    graph->AddGraphEdge(CID(later), CID(earlier));
  graph->AddGraphEdge(CID("SESS1"), BaseSessionID);
  // Only this node gets a clean-up value, so the document shows it once, on the node that two
  // edges reach.
  graph->FindNode(CID("SESS3"))->m_DaCleanUpHelper = DaValue(2);
  metadata->m_GraphPtr = graph;

  auto root = FolderState("");
  root->InitializeSyncGraphLocation(BaseSessionID, CID("SESS5"), CID("SESS5"));
  auto docs = FolderState("docs");
  // The folder docs and the file shifted.txt get the same triple, so they share one location
  // object. The document writes it in full once and refers to it by number the second time.
  docs->InitializeSyncGraphLocation(CID("SESS3"), CID("SESS4A"), NullCID);
  auto shifted = FileState("shifted.txt", 120, kSomeTime);
  // An alternative time three seconds later and a bias of minus one hour give this state two
  // members that the plain file states do not write.
  shifted->m_nAltFiletimeLastWrite = static_cast<int64_t>(kSomeTime + 3 * kSecond);
  shifted->m_nDaFiletimeBiasSec = -3600;
  shifted->InitializeSyncGraphLocation(CID("SESS3"), CID("SESS4A"), NullCID);
  auto gone = FileState("gone.txt", 1, kSomeTime);
  // The state is made as a file with a size and a time and then set to missing. Its element holds
  // just the missing mark and the location, no name, size or time.
  gone->SetMissing();
  gone->InitializeSyncGraphLocation(CID("SESS2"), CID("SESS3"), NullCID);
  auto lost = FolderState("lost");
  lost->SetChild(Item("inner"), FileState("inner", 1, kSomeTime).Peek());
  // A lost state is not stored, and its child goes with it. The tree in memory therefore holds
  // more states than the document.
  lost->SetLost();
  docs->SetChild(Item("shifted.txt"), shifted.Peek());
  docs->SetChild(Item("gone.txt"), gone.Peek());
  docs->SetChild(Item("lost"), lost.Peek());

  auto withID = MakeNewObject<CFileSystemIDSimilarCharacteristics>();
  withID->SetName("cloud.bin");
  // A size of -1 stands for an unknown size and must come back as such, not as a number of bytes.
  withID->m_nFileSize = -1;
  withID->SetItemID({0x10, 0x20, 0xFF});
  // This state has the same class as the one before but no item ID, so its element must carry no
  // ID member at all.
  auto withoutID = MakeNewObject<CFileSystemIDSimilarCharacteristics>();
  withoutID->SetName("new.bin");
  auto mapState = MapState("map.dat", 77, kSomeTime);
  // An attribute with a key that the state does not need itself. It has to pass through the file
  // unchanged, next to the size, name and time kept in the same map.
  SetNumber(mapState->GetAttributeMap(), CID("m_nOwnValue"), 5);
  auto mapMissing = MakeNewObject<CSyncItemCharacteristics>();
  mapMissing->SetMissing();
  root->SetChild(Item("docs"), docs.Peek());
  root->SetChild(Item("cloud.bin"), withID.Peek());
  root->SetChild(Item("new.bin"), withoutID.Peek());
  root->SetChild(Item("map.dat"), mapState.Peek());
  root->SetChild(Item("mapgone"), mapMissing.Peek());
  metadata->m_SyncItemCharacteristicsPtr = CTTPtr<CSyncItemBaseCharacteristics>(root.Peek());
  return metadata;
}

std::string DocumentOf(CMetadata& metadata) {
  StringSink sink;
  EXPECT_TRUE(WriteMetadata(metadata, sink));
  return sink.text;
}

CTTPtr<CMetadata> Parse(const std::string& text, const std::string& name = "metadata.xml") {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // The spans point into the caller's text without copying it, so the text has to live until
  // ReadMetadata returns. The name is the one that errors give for the document.
  return ReadMetadata(ByteSpans{std::span<const uint8_t>(bytes, text.size())}, name);
}

TEST(MetadataSet, WritesReadsBackAndWritesTheSameBytes) {
  ScratchFolder folder;
  const std::string path = folder / kMetadataFileName;
  CTTPtr<CMetadata> written = SampleSet();
  ASSERT_TRUE(SaveMetadataFile(path, *written.Peek()));
  const std::string first = ReadFile(path);
  // Where xmllint is installed, a second parser confirms that the file is well-formed XML;
  // elsewhere this check is left out and the test goes on.
  if (HasProgram("xmllint")) {
    EXPECT_EQ(RunProgram({"xmllint", "--noout", path}), 0);
  }

  ScopedErrorContext errors;
  CTTPtr<CMetadata> read = LoadMetadataFile(path);
  ASSERT_TRUE(read) << testing::PrintToString(errors.ErrorTexts()) << first;
  EXPECT_FALSE(errors.HasError());
  // Writing the set that was read must give the first document again byte for byte. That covers
  // the order of members and children and the object numbers, which the checks of single fields
  // below would not notice.
  EXPECT_EQ(DocumentOf(*read.Peek()), first);
  EXPECT_EQ(read->m_MetadataID, written->m_MetadataID);

  // Two edges to one session are one node.
  CSyncGraph* graph = read->m_GraphPtr.Peek();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetAllNodesMap()->GetKeyCount(), 7);
  CGraphNode* s3 = graph->FindNode(CID("SESS3"));
  // Both edges must lead to the very same node object, not to two nodes with equal sessions. The
  // second edge is stored only as a reference to the number of the first.
  EXPECT_EQ(graph->FindNode(CID("SESS4A"))->Edges()->Lookup(DaValue(CID("SESS3")))->GetPtr(), s3);
  EXPECT_EQ(graph->FindNode(CID("SESS4B"))->Edges()->Lookup(DaValue(CID("SESS3")))->GetPtr(), s3);
  EXPECT_EQ(s3->m_DaCleanUpHelper.GetInt(), 2);
  graph->RecalculateNodeLevels();
  EXPECT_FALSE(errors.HasError());
  // The level is the longest path from the head: SESS5, one of the SESS4 nodes, SESS3, SESS2,
  // SESS1 and then the base session, five steps down.
  EXPECT_EQ(graph->FindNode(BaseSessionID)->LevelOrZero(), 5u);

  // The lost state went with its subtree; the others came back as they were.
  CSyncItemBaseCharacteristics* root = read->m_SyncItemCharacteristicsPtr.Peek();
  CSyncItemBaseCharacteristics* docs = root->GetChild(Item("docs"));
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(docs->GetChild(Item("lost")), nullptr);
  // The seven are docs, shifted.txt, gone.txt, cloud.bin, new.bin, map.dat and mapgone. The root
  // is not counted, and neither the lost folder nor its child is there any more.
  EXPECT_EQ(read->CountStoredItems(), 7u);
  auto* shifted =
      dynamic_cast<CFileSystemSimilarCharacteristics*>(docs->GetChild(Item("shifted.txt")));
  ASSERT_NE(shifted, nullptr);
  EXPECT_EQ(shifted->m_nDaFiletimeBiasSec, -3600);
  EXPECT_EQ(shifted->m_nAltFiletimeLastWrite, static_cast<int64_t>(kSomeTime + 3 * kSecond));
  // Equal pointers, not just equal sessions: the reference in the document has led both states to
  // one location.
  EXPECT_EQ(shifted->GetSyncGraphLocation(), docs->GetSyncGraphLocation());
  EXPECT_TRUE(docs->GetChild(Item("gone.txt"))->IsMissing());
  EXPECT_EQ(docs->GetChild(Item("gone.txt"))->GetSyncGraphLocation()->m_SessionIDAfterChange,
            CID("SESS3"));
  auto* cloud =
      dynamic_cast<CFileSystemIDSimilarCharacteristics*>(root->GetChild(Item("cloud.bin")));
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->GetItemID(), (std::vector<uint8_t>{0x10, 0x20, 0xFF}));
  EXPECT_FALSE(cloud->IsSizeKnown());
  auto* map = dynamic_cast<CSyncItemCharacteristics*>(root->GetChild(Item("map.dat")));
  ASSERT_NE(map, nullptr);
  uint64_t own = 0;
  EXPECT_TRUE(map->GetAttributeByID(CID("m_nOwnValue"), own));
  EXPECT_EQ(own, 5u);
  EXPECT_TRUE(root->GetChild(Item("mapgone"))->IsMissing());
}

// The bytes of a stored set are what earlier versions wrote and read: a
// faster writer must not change one of them.
TEST(MetadataSet, WritesTheKnownBytes) {
  CTTPtr<CMetadata> written = SampleSet();
  // A new set draws a fresh identity, so a fixed one is needed before its bytes can be compared
  // with a constant text.
  written->m_MetadataID = CID("SET-IDENTITY");
  // The name holds the characters that need care in an attribute. Markup characters, tab and line
  // ends are written as references, while the apostrophe and the two bytes of the accented letter
  // stay as they are.
  written->m_SyncItemCharacteristicsPtr->SetChild(
      Item("odd"), FileState("a&<>\"'\t\n\r\xC3\xA9", 3, kSomeTime).Peek());
  // Objects are numbered in the order they are first written, and a later mention carries the
  // number alone, as SESS3 does with 7. Keys and class names longer than 16 characters appear as
  // their first 15 and one closing character. The children come in the order of their map, not in
  // the order they were added: item:odd was added last and stands first. Times count units of 100
  // nanoseconds, so the three seconds of shifted.txt are a difference of 30000000.
  EXPECT_EQ(
      DocumentOf(*written.Peek()),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Quelvar ver=\"5.5\" appver=\"20-0-3\">"
      "<f a=\"1\" c=\"C_CMetadata\"><m k=\"m_MetadataID\" v=\"SET-IDENTITY\"/>"
      "<f k=\"m_GraphPtr\" a=\"2\" c=\"C_CSyncGraph\">"
      "<f k=\"m_HeadNodePtr\" a=\"3\" c=\"C_CGraphNode\"><m k=\"m_SyncSessionID\" v=\"SESS5\"/>"
      "<f k=\"m_EdgesToNodesBG\" a=\"4\" c=\"C_CGraphEdges\">"
      "<f k=\"SESS4A\" a=\"5\" c=\"C_CGraphNode\"><m k=\"m_SyncSessionID\" v=\"SESS4A\"/>"
      "<f k=\"m_EdgesToNodesBG\" a=\"6\" c=\"C_CGraphEdges\">"
      "<f k=\"SESS3\" a=\"7\" c=\"C_CGraphNode\"><m k=\"m_SyncSessionID\" v=\"SESS3\"/>"
      "<f k=\"m_EdgesToNodesBG\" a=\"8\" c=\"C_CGraphEdges\">"
      "<f k=\"SESS2\" a=\"9\" c=\"C_CGraphNode\"><m k=\"m_SyncSessionID\" v=\"SESS2\"/>"
      "<f k=\"m_EdgesToNodesBG\" a=\"10\" c=\"C_CGraphEdges\">"
      "<f k=\"SESS1\" a=\"11\" c=\"C_CGraphNode\"><m k=\"m_SyncSessionID\" v=\"SESS1\"/>"
      "<f k=\"m_EdgesToNodesBG\" a=\"12\" c=\"C_CGraphEdges\">"
      "<f k=\"CD0CD662FB884F8AB3BFB069E1D30000\" a=\"13\" c=\"C_CGraphNode\">"
      "<m k=\"m_SyncSessionID\" v=\"CD0CD662FB884F8AB3BFB069E1D30000\"/></f></f></f></f></f>"
      "</f><u k=\"m_DaCleanUpHelp]\" v=\"2\"/></f></f></f>"
      "<f k=\"SESS4B\" a=\"14\" c=\"C_CGraphNode\"><m k=\"m_SyncSessionID\" v=\"SESS4B\"/>"
      "<f k=\"m_EdgesToNodesBG\" a=\"15\" c=\"C_CGraphEdges\"><f k=\"SESS3\" a=\"7\"/></f></f>"
      "</f></f></f><f k=\"m_SyncItemCharas\" a=\"16\" c=\"C_CFileSystemSiq\">"
      "<m k=\"m_bMissing\" v=\"0\"/><m k=\"m_spFilename\" v=\"\"/>"
      "<m k=\"m_nFileSize\" v=\"0\"/><m k=\"m_nFileAttributk\" v=\"16\"/>"
      "<m k=\"m_nFiletimeLastK\" v=\"0\"/>"
      "<f k=\"m_spSyncGraphLo~\" a=\"17\" c=\"C_CLocationOnSyI\">"
      "<i k=\"MM_SessionIDBefP\" v=\"CD0CD662FB884F8AB3BFB069E1D30000\"/>"
      "<i k=\"MM_SessionIDAft]\" v=\"SESS5\"/><i k=\"MM_SessionIDLasg\" v=\"SESS5\"/></f>"
      "<f k=\"m_ChildrenMapPtr\" a=\"18\" c=\"C_CUnivMap\">"
      "<f k=\"item:odd\" a=\"19\" c=\"C_CFileSystemSiq\"><m k=\"m_bMissing\" v=\"0\"/>"
      "<m k=\"m_spFilename\" v=\"a&amp;&lt;&gt;&quot;'&#9;&#10;&#13;\xC3\xA9\"/>"
      "<m k=\"m_nFileSize\" v=\"3\"/><m k=\"m_nFileAttributk\" v=\"128\"/>"
      "<m k=\"m_nFiletimeLastK\" v=\"134116992000000000\"/></f>"
      "<f k=\"item:docs\" a=\"20\" c=\"C_CFileSystemSiq\"><m k=\"m_bMissing\" v=\"0\"/>"
      "<m k=\"m_spFilename\" v=\"docs\"/><m k=\"m_nFileSize\" v=\"0\"/>"
      "<m k=\"m_nFileAttributk\" v=\"16\"/><m k=\"m_nFiletimeLastK\" v=\"0\"/>"
      "<f k=\"m_spSyncGraphLo~\" a=\"21\" c=\"C_CLocationOnSyI\">"
      "<i k=\"MM_SessionIDBefP\" v=\"SESS3\"/><i k=\"MM_SessionIDAft]\" v=\"SESS4A\"/></f>"
      "<f k=\"m_ChildrenMapPtr\" a=\"22\" c=\"C_CUnivMap\">"
      "<f k=\"item:gone.txt\" a=\"23\" c=\"C_CFileSystemSiq\"><m k=\"m_bMissing\" v=\"1\"/>"
      "<f k=\"m_spSyncGraphLo~\" a=\"24\" c=\"C_CLocationOnSyI\">"
      "<i k=\"MM_SessionIDBefP\" v=\"SESS2\"/><i k=\"MM_SessionIDAft]\" v=\"SESS3\"/></f></f>"
      "<f k=\"item:shifted.txt\" a=\"25\" c=\"C_CFileSystemSiq\"><m k=\"m_bMissing\" v=\"0\"/>"
      "<m k=\"m_spFilename\" v=\"shifted.txt\"/><m k=\"m_nFileSize\" v=\"120\"/>"
      "<m k=\"m_nFileAttributk\" v=\"128\"/>"
      "<m k=\"m_nFiletimeLastK\" v=\"134116992000000000\"/>"
      "<u k=\"m_nAltFiletimeLS\" v=\"134116992030000000\"/>"
      "<u k=\"m_DaFiletimeBiaR\" v=\"-3600\"/><f k=\"m_spSyncGraphLo~\" a=\"21\"/></f></f></f>"
      "<f k=\"item:mapgone\" a=\"26\" c=\"C_CSyncItemCharb\"><u k=\"m_bMissing\" v=\"1\"/></f>"
      "<f k=\"item:new.bin\" a=\"27\" c=\"C_CFileSystemIDs\"><m k=\"m_bMissing\" v=\"0\"/>"
      "<m k=\"m_spFilename\" v=\"new.bin\"/><m k=\"m_nFileSize\" v=\"0\"/>"
      "<m k=\"m_nFileAttributk\" v=\"0\"/><m k=\"m_nFiletimeLastK\" v=\"0\"/></f>"
      "<f k=\"item:map.dat\" a=\"28\" c=\"C_CSyncItemCharb\"><d k=\"m_nOwnValue\" v=\"5\"/>"
      "<d k=\"m_nFileSize\" v=\"77\"/><s k=\"m_StrFilename\" v=\"map.dat\"/>"
      "<d k=\"m_nFiletimeLastK\" v=\"134116992000000000\"/>"
      "<d k=\"m_nFileAttributk\" v=\"128\"/></f>"
      "<f k=\"item:cloud.bin\" a=\"29\" c=\"C_CFileSystemIDs\"><m k=\"m_spItemID\" v=\"CAB9\"/>"
      "<m k=\"m_bMissing\" v=\"0\"/><m k=\"m_spFilename\" v=\"cloud.bin\"/>"
      "<m k=\"m_nFileSize\" v=\"-1\"/><m k=\"m_nFileAttributk\" v=\"0\"/>"
      "<m k=\"m_nFiletimeLastK\" v=\"0\"/></f></f></f></f></Quelvar>");
}

// A name stored as a string object, not as a member's text, is read as the
// name; written again it is a member's text.
// What tells the next run a change its times cannot: a file's change stamp,
// the digest of the content read where its time could not tell, the mark of
// a record kept from an earlier run, and when this run began to read the
// tree. Each goes through the file, and a record without them writes no
// trace of them.
TEST(MetadataSet, TheStampDigestMarkAndReadingTimeGoThroughTheFile) {
  CTTPtr<CMetadata> written = MakeNewObject<CMetadata>();
  written->m_nReadingStarted = static_cast<int64_t>(kSomeTime + 5);
  CTTPtr<CFileSystemSimilarCharacteristics> root = FolderState("");
  CTTPtr<CFileSystemSimilarCharacteristics> file = FileState("f", 3, kSomeTime);
  // One file carries the stamp, the digest and the mark, while its sibling g has none of them. The
  // sibling shows that absent values read back as 0, no digest and no mark, instead of being taken
  // over from the neighbour.
  file->m_nChangeStamp = static_cast<int64_t>(ChangeStampOf(42, kSomeTime));
  file->SetContentDigest(CID("content"));
  file->MarkTimeUnsettled();
  CTTPtr<CFileSystemSimilarCharacteristics> plain = FileState("g", 3, kSomeTime);
  root->SetChild(CID("item:f"), file.Peek());
  root->SetChild(CID("item:g"), plain.Peek());
  written->m_SyncItemCharacteristicsPtr = CTTPtr<CSyncItemBaseCharacteristics>(root.Peek());
  const std::string document = DocumentOf(*written.Peek());

  ScopedErrorContext errors;
  const CTTPtr<CMetadata> read = Parse(document);
  ASSERT_TRUE(read) << testing::PrintToString(errors.ErrorTexts()) << document;
  EXPECT_EQ(read->m_nReadingStarted, written->m_nReadingStarted);
  CSyncItemBaseCharacteristics* readRoot = read->m_SyncItemCharacteristicsPtr.Peek();
  ASSERT_NE(readRoot, nullptr);
  CSyncItemBaseCharacteristics* readFile = readRoot->GetChild(CID("item:f"));
  CSyncItemBaseCharacteristics* readPlain = readRoot->GetChild(CID("item:g"));
  ASSERT_TRUE(readFile && readPlain);
  EXPECT_EQ(readFile->GetChangeStamp(), ChangeStampOf(42, kSomeTime));
  EXPECT_EQ(readFile->ContentDigest(), CID("content"));
  EXPECT_TRUE(readFile->IsTimeUnsettled());
  EXPECT_EQ(readPlain->GetChangeStamp(), 0u);
  EXPECT_FALSE(readPlain->HasContentDigest());
  EXPECT_FALSE(readPlain->IsTimeUnsettled());
  // The second writing must equal the first, which shows that the new members are neither lost nor
  // written in another form after a reading.
  EXPECT_EQ(DocumentOf(*read.Peek()), document);
  // A set whose run recorded no reading time keeps the bytes it always had.
  written->m_nReadingStarted = 0;
  // The full member name has 17 characters and is shortened in a document, so the search uses only
  // its first 15, which survive the shortening.
  EXPECT_EQ(DocumentOf(*written.Peek()).find("m_nReadingStart"), std::string::npos);
}

// The name arrives as an element of its own with text inside, between two ordinary members. The
// size behind it must still be read, and writing the set turns the name into a plain member again.
TEST(MetadataSet, ANameStoredAsAStringObjectIsTheStatesName) {
  ScopedErrorContext errors;
  CTTPtr<CMetadata> read = Parse(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Quelvar ver=\"5.5\" appver=\"20-0-3\">"
      "<f a=\"1\" c=\"C_CMetadata\"><f k=\"m_SyncItemCharas\" a=\"2\" c=\"C_CFileSystemSiq\">"
      "<m k=\"m_bMissing\" v=\"0\"/><f k=\"m_spFilename\" a=\"3\" c=\"C_CDaUTF8String\">"
      "r\xC3\xA9sum\xC3\xA9</f><m k=\"m_nFileSize\" v=\"4\"/></f></f></Quelvar>");
  ASSERT_TRUE(read) << testing::PrintToString(errors.ErrorTexts());
  auto* state =
      dynamic_cast<CFileSystemSimilarCharacteristics*>(read->m_SyncItemCharacteristicsPtr.Peek());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetName(), "r\xC3\xA9sum\xC3\xA9");
  EXPECT_EQ(state->m_nFileSize, 4);
  EXPECT_NE(DocumentOf(*read.Peek()).find("<m k=\"m_spFilename\" v=\"r\xC3\xA9sum\xC3\xA9\"/>"),
            std::string::npos);
}

// Whether the document is refused as a whole: no set, and an error naming it.
::testing::AssertionResult Refused(const std::string& text) {
  // A context for each call keeps the errors of one document from counting for the next. Both
  // conditions are needed: a null set without an error is what a missing file gives, and that is
  // not a refusal.
  ScopedErrorContext errors;
  CTTPtr<CMetadata> read = Parse(text, "/trees/one/_QUELVAR/metadata.xml");
  if (read) return ::testing::AssertionFailure() << "read a set";
  if (!errors.HasError()) return ::testing::AssertionFailure() << "no error";
  return ::testing::AssertionSuccess();
}

TEST(MetadataSet, DamagedDocumentsAreRefusedWhole) {
  const std::string document = DocumentOf(*SampleSet().Peek());
  // The first cut leaves an empty text, and each further one keeps seven characters more, so the
  // cuts fall inside tags, names, values and between elements.
  for (size_t cut = 0; cut < document.size(); cut += 7)
    EXPECT_TRUE(Refused(document.substr(0, cut))) << "cut at " << cut;
  EXPECT_TRUE(Refused(document.substr(0, document.size() - 2)));

  // Markup that loses a character is no document; any other flipped byte
  // gives a whole set or none, never a part.
  for (size_t at = 0; at < document.size(); ++at) {
    std::string flipped = document;
    // Flipping this bit turns letters into the other case and the four markup characters into
    // control characters, for example '<' (0x3C) into 0x1C. A letter in a name may well leave a
    // readable document, so only the markup characters are required to fail.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x20);
    const char original = document[at];
    if (original == '<' || original == '>' || original == '"' || original == '/') {
      EXPECT_TRUE(Refused(flipped)) << "flipped at " << at;
      continue;
    }
    ScopedErrorContext errors;
    CTTPtr<CMetadata> read = Parse(flipped);
    // A set and an error exclude each other: either the document was read without error or nothing
    // comes back. A set that did come back must also be sound enough to be written again.
    EXPECT_EQ(static_cast<bool>(read), !errors.HasError()) << "flipped at " << at;
    StringSink again;
    if (read) {
      EXPECT_TRUE(WriteMetadata(*read.Peek(), again));
    }
  }

  // Another object at the root, a DOCTYPE, a set whose states hold each other.
  EXPECT_TRUE(Refused(
      "<?xml version=\"1.0\"?><Quelvar ver=\"5.5\"><f a=\"1\" c=\"C_CUnivMap\"/></Quelvar>"));
  std::string withDoctype = document;
  // The DOCTYPE goes between the XML declaration and the root element, where XML allows it, so the
  // refusal is due to the DOCTYPE itself and not to its place.
  withDoctype.insert(withDoctype.find("<Quelvar"), "<!DOCTYPE Quelvar [<!ENTITY e \"x\">]>");
  EXPECT_TRUE(Refused(withDoctype));
  // The state numbered 2 has a children map in which the key "itself" refers back to number 2.
  // Accepting it would give a tree without an end, and a walk through the children would never
  // finish.
  EXPECT_TRUE(Refused(
      "<?xml version=\"1.0\"?><Quelvar ver=\"5.5\"><f a=\"1\" c=\"C_CMetadata\">"
      "<f k=\"m_SyncItemCharacteristicsPtr\" a=\"2\" c=\"C_CFileSystemSimilarCharacteristics\">"
      "<m k=\"m_nFileAttributesWin32\" v=\"16\"/>"
      "<f k=\"m_ChildrenMapPtr\" a=\"3\" c=\"C_CUnivMap\"><f k=\"itself\" a=\"2\"/></f></f>"
      "</f></Quelvar>"));
  // A graph member holding something else than a graph.
  EXPECT_TRUE(
      Refused("<?xml version=\"1.0\"?><Quelvar ver=\"5.5\"><f a=\"1\" c=\"C_CMetadata\">"
              "<f k=\"m_GraphPtr\" a=\"2\" c=\"C_CUnivMap\"/></f></Quelvar>"));
}

// A stored set whose graph element holds `graph`; `after` follows the graph
// inside the set.
std::string SetWithGraph(const std::string& graph, const std::string& after = "") {
  // The set takes number 1 and the graph number 2, so the elements passed in have to start at 3.
  // What is given as `after` stands beside the graph as a further member of the set, when the
  // graph has already been read.
  return "<?xml version=\"1.0\"?><Quelvar ver=\"5.5\"><f a=\"1\" c=\"C_CMetadata\">"
         "<f k=\"m_GraphPtr\" a=\"2\" c=\"C_CSyncGraph\">" +
         graph + "</f>" + after + "</f></Quelvar>";
}

// A node element numbered `number`, found under `key`, of session `session`;
// `edges` are the elements inside its edge map.
std::string NodeElement(const std::string& key, int number, const std::string& session,
                        const std::string& edges = "") {
  // The edge map gets the node's number with 00 behind it, so node 3 has the map 300. Maps and
  // nodes thus stay apart, and a test can name the edge map of a given node.
  const std::string n = std::to_string(number);
  return "<f k=\"" + key + "\" a=\"" + n + "\" c=\"C_CGraphNode\"><m k=\"m_SyncSessionID\" v=\"" +
         session + "\"/><f k=\"m_EdgesToNodesBG\" a=\"" + n + "00\" c=\"C_CGraphEdges\">" + edges +
         "</f></f>";
}

TEST(MetadataSet, AGraphThatIsNoSoundGraphIsRefusedWhole) {
  const std::string name = "/trees/one/_QUELVAR/metadata.xml";
  // The head SESSION_4 with the earlier SESSION_3 and SESSION_2 under it.
  const auto headOver = [](const std::string& edges) {
    return NodeElement("m_HeadNodePtr", 3, "SESSION_4", edges);
  };
  // The sound case comes first, to show that the helpers build a readable graph and the refusals
  // below are not due to their form. SESSION_2 is written in full under SESSION_3 and reached a
  // second time from the head through its number 5.
  const std::string sound =
      headOver(NodeElement("SESSION_3", 4, "SESSION_3", NodeElement("SESSION_2", 5, "SESSION_2")) +
               "<f k=\"SESSION_2\" a=\"5\"/>");
  {
    ScopedErrorContext errors;
    CTTPtr<CMetadata> read = Parse(SetWithGraph(sound), name);
    ASSERT_TRUE(read) << errors.ErrorTexts().at(0);
    EXPECT_NE(read->m_GraphPtr->FindNode(CID("SESSION_2")), nullptr);
  }

  // Each case breaks one rule. An edge's key must be the session of its node, no path may lead
  // back to a node above, a session has one node, an edge leads to a node, and the head has a
  // session. In the last case number 300 is the edge map of the head, node 3, which gets a foreign
  // object after the graph element has ended.
  const struct {
    const char* what;
    std::string document;
  } cases[] = {
      {"an edge keyed by another session than its node's",
       SetWithGraph(headOver(NodeElement("SESSION_3A", 4, "SESSION@3A")))},
      {"an edge back to the head",
       SetWithGraph(
           headOver(NodeElement("SESSION_3", 4, "SESSION_3", "<f k=\"SESSION_4\" a=\"3\"/>")))},
      {"two nodes of one session",
       SetWithGraph(headOver(
           NodeElement("SESSION_2", 4, "SESSION_2") +
           NodeElement("SESSION_3", 5, "SESSION_3", NodeElement("SESSION_2", 6, "SESSION_2"))))},
      {"an edge to something else than a node",
       SetWithGraph(headOver("<f k=\"SESSION_3\" a=\"4\" c=\"C_CUnivMap\"/>"))},
      {"a head without a session",
       SetWithGraph("<f k=\"m_HeadNodePtr\" a=\"3\" c=\"C_CGraphNode\"><m k=\"m_SyncSessionID\" "
                    "v=\"[CID]\"/></f>")},
      // The graph is sound when its element ends; a later reference to one of
      // its edge maps would put something else into it.
      {"a graph changed after it was read",
       SetWithGraph(sound,
                    "<f k=\"m_SomethingLater\" a=\"300\"><f k=\"m_ChildrenMapPtr\" "
                    "a=\"7\" c=\"C_CUnivMap\"/></f>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedErrorContext errors;
    EXPECT_FALSE(Parse(c.document, name));
    const std::vector<std::string> texts = errors.ErrorTexts();
    // At least one of the errors must name the file, since the user has to learn which stored set
    // could not be read.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&name](const std::string& text) {
      return text.find(name) != std::string::npos;
    }));
  }
}

// Both calls return no set, and only the error tells them apart: none for a file that does not
// exist yet, one for a file that is there but cut off. A caller has to look at the error before it
// treats the tree as new.
TEST(MetadataSet, AMissingFileIsNoError) {
  ScratchFolder folder;
  ScopedErrorContext errors;
  EXPECT_FALSE(LoadMetadataFile(folder / kMetadataFileName));
  EXPECT_FALSE(errors.HasError());
  WriteFile(folder / kMetadataFileName, "<?xml version=\"1.0\"?><Quel");
  EXPECT_FALSE(LoadMetadataFile(folder / kMetadataFileName));
  EXPECT_TRUE(errors.HasError());
}

// A set of `folders` folders of `files` files each.
CTTPtr<CMetadata> LargeSet(int folders, int files) {
  // Starting from the sample keeps its graph and its unusual states in the large document as well.
  // LargeSet(100, 200) adds 100 folders with 20000 files to it.
  CTTPtr<CMetadata> metadata = SampleSet();
  CSyncItemBaseCharacteristics* root = metadata->m_SyncItemCharacteristicsPtr.Peek();
  for (int f = 0; f < folders; ++f) {
    const std::string name = "folder " + std::to_string(f);
    auto folder = FolderState(name.c_str());
    for (int i = 0; i < files; ++i) {
      const std::string file = "file " + std::to_string(i) + ".txt";
      // File names repeat from folder to folder, which is no conflict because each folder has a
      // children map of its own.
      folder->SetChild(CID(file), FileState(file.c_str(), i, kSomeTime + i).Peek());
    }
    root->SetChild(CID(name), folder.Peek());
  }
  return metadata;
}

TEST(MetadataSet, AWriterKilledAtAnyPointLeavesThePreviousFile) {
  ScratchFolder folder;
  const std::string path = folder / kMetadataFileName;
  CTTPtr<CMetadata> sample = SampleSet();
  CTTPtr<CMetadata> large = LargeSet(100, 200);
  // The expected text comes from the same set object that the child process inherits, so both have
  // the same identity and the bytes can be compared directly.
  const std::string next = DocumentOf(*large.Peek());
  for (int delayMs : {0, 1, 3, 7, 15, 30, 60}) {
    // The small set is saved anew in each round. Otherwise a large file finished in one round
    // would be the previous file of the next, and the two outcomes could no longer be told apart.
    ASSERT_TRUE(SaveMetadataFile(path, *sample.Peek()));
    const std::string previous = ReadFile(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves over and over until it is killed, so it never returns into the test
      // framework, and the kill can fall into any stage of a save, with the longer delays also
      // between two saves.
      for (;;) SaveMetadataFile(path, *large.Peek());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    // The file is read only once the child has ended, so nothing can still change it, and no dead
    // process is left behind.
    waitpid(child, &status, 0);
    const std::string now = ReadFile(path);
    // Both outcomes are right, depending on whether a save was completed before the kill. A
    // mixture, a shortened text or an empty file is not.
    EXPECT_TRUE(now == previous || now == next) << "killed after " << delayMs << " ms";
  }
}

TEST(MetadataSet, AFullDiskLeavesThePreviousFile) {
  ScratchFolder folder;
  CTTPtr<CMetadata> large = LargeSet(50, 100);
  {
    // Wherever the document stops, the writer answers the sink's failure; the
    // save that owns the sink reports it with the file's name (below).
    const std::string path = folder / kMetadataFileName;
    ASSERT_TRUE(SaveMetadataFile(path, *SampleSet().Peek()));
    const std::string previous = ReadFile(path);
    // The sink gives up at the very start, in the first elements, or well inside the tree. The
    // document of more than 5000 files is far longer than the largest budget, so each writing has
    // to fail.
    for (size_t budget : {size_t{0}, size_t{100}, size_t{5000}, size_t{200000}}) {
      ScopedErrorContext errors;
      StringSink text;
      FailingSink failing(text, budget);
      EXPECT_FALSE(WriteMetadata(*large.Peek(), failing)) << budget;
    }
    EXPECT_EQ(ReadFile(path), previous);
  }
  const SmallDisk small(folder / "disk");
  // Mounting needs rights that a test run may not have. The skip leaves the test here, after the
  // sink checks above have already run.
  if (!small.mounted) GTEST_SKIP() << "a small file system cannot be mounted here";
  const std::string path = small.path + "/" + kMetadataFileName;
  // The small set must fit on the disk, for it provides the file that the failed save of the large
  // one has to leave untouched.
  ASSERT_TRUE(SaveMetadataFile(path, *SampleSet().Peek()));
  const std::string previous = ReadFile(path);
  {
    ScopedErrorContext errors;
    EXPECT_FALSE(SaveMetadataFile(path, *large.Peek()));
    EXPECT_TRUE(errors.HasError());
  }
  EXPECT_EQ(ReadFile(path), previous);
  // The folder may hold nothing but the metadata file. A partly written file left by the failed
  // save would go on filling a disk that is already full.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(small.path))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{kMetadataFileName});
}

}  // namespace
