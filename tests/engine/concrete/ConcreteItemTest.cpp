// Concrete items over a real folder through the fixed-drive backend: what is
// read and what is taken from the parent's listing, the states a preparing
// ends in, and names that one job cannot tell apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/concrete/AlwaysExcludedNames.h"
#include "engine/concrete/ItemListingOperation.h"
#include "engine/filters/SyncFilterCompareItem.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/ErrorGroups.h"
#include "platform/ErrorCodes.h"
#include "settings/options/IntOptionNode.h"
#include "tests/engine/ConcreteTestSupport.h"
#include "tests/engine/filters/FilterTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {
namespace {

// Each test starts from a scratch folder whose root has already been listed, then drives single
// items towards a target state and checks where their copies settle. The listing is taken in
// SetUp, so whatever a test adds to or removes from the disk afterwards is at odds with it, and
// several tests rely on that gap. Calling SetTargetState directly shows what settles at once,
// while TreeJob::Prepare serves the loop until a background read has come back. The name clash
// tests build their own jobs, because the folding of case is chosen when a job is made.
class ConcreteItems : public testing::Test {
 protected:
  void SetUp() override {
    // Five bytes, the size that is later expected from the listing; docs/inner.txt has five as
    // well.
    m_Job.MakeFile("a.txt", "12345");
    m_Job.MakeFolder("docs");
    m_Job.MakeFile("docs/inner.txt", "inner");
    m_Job.MakeFolder("skipme");
    m_Job.MakeFile("skipme/hidden.txt");
    m_Job.MakeFolder("_QUELVAR");
    m_Job.MakeFolder(".Trash-1000");
    m_Job.MakeFolder("local");
    m_Job.MakeFolder("local/Temp");
    // Everything above must be on the disk before the root is prepared: a name made later is not
    // in the root's listing and counts as missing.
    ASSERT_TRUE(m_Job.OpenSession());
    ASSERT_TRUE(m_Job.Prepare(m_Job.rootItem.Peek()));
    // Prepare only says that the copies have settled. A failed read that the rules skip settles
    // too, at kOperationDone, so the state needs its own check.
    ASSERT_EQ(m_Job.tree->CurrentState(), CSlnConcreteItem::kPrepared);
  }

  CFileSystemSimilarCharacteristics* StateOf(CSlnConcreteItem* copy) {
    // Null while the copy has no characteristics, for instance during a second read, and also when
    // they are of another class, so the result has to be checked before it is used.
    return dynamic_cast<CFileSystemSimilarCharacteristics*>(
        copy->m_SyncItemCharacteristicsPtr.Peek());
  }

  // Declared before m_Job and therefore destroyed after it: the job and its background workers go
  // while the trace, the texts and the error context still stand.
  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  TreeJob m_Job;
};

TEST_F(ConcreteItems, AFileIsPreparedFromTheParentsListingWithoutARead) {
  // Gone from the disk since the listing: only the listing can still describe it.
  ASSERT_EQ(unlink((m_Job / "a.txt").c_str()), 0);
  CSlnDoItemSync* item = m_Job.Item("a.txt");
  CSlnConcreteItem* copy = m_Job.Copy(item);
  // Set directly and not through Prepare, so the loop is not served before the checks. Reaching
  // kPrepared by the next line means that no answer from a worker was waited for.
  item->m_SlnConcreteItemsPtr->SetTargetState(CSlnConcreteItem::kPrepared);

  EXPECT_EQ(copy->CurrentState(), CSlnConcreteItem::kPrepared);
  // This alone would not prove that nothing was read, as a finished read is released too; together
  // with the deleted file and the immediate kPrepared it does.
  EXPECT_EQ(copy->m_spSlnReadItemInfo.Peek(), nullptr);
  ASSERT_NE(StateOf(copy), nullptr);
  EXPECT_FALSE(StateOf(copy)->IsMissing());
  EXPECT_EQ(StateOf(copy)->GetName(), "a.txt");
  EXPECT_EQ(StateOf(copy)->GetFileSize(), 5);
  EXPECT_FALSE(m_Errors.HasError());
}

TEST_F(ConcreteItems, AFolderTheJobTakesIsReadAndListsItsChildren) {
  CSlnDoItemSync* docs = m_Job.Item("docs");
  ASSERT_TRUE(m_Job.Prepare(docs));
  CSlnConcreteItem* copy = m_Job.Copy(docs);
  EXPECT_EQ(copy->CurrentState(), CSlnConcreteItem::kPrepared);
  EXPECT_EQ(copy->m_spSlnReadItemInfo.Peek(), nullptr) << "the read goes once it is listed";
  ASSERT_NE(StateOf(copy), nullptr);
  // Children are filed under the key the storage gives their name, so a lookup has to go through
  // KeyOf and not through the plain text.
  ASSERT_NE(StateOf(copy)->GetChild(m_Job.KeyOf("inner.txt")), nullptr);

  // Comes after docs has settled, because inner.txt takes its state from the listing that docs has
  // just stored.
  CSlnDoItemSync* inner = m_Job.Item("inner.txt", docs);
  ASSERT_TRUE(m_Job.Prepare(inner));
  EXPECT_EQ(StateOf(m_Job.Copy(inner))->GetFileSize(), 5);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ConcreteItems, ItemsThatCannotExistInTheTreeAreMissingWithoutARead) {
  ASSERT_TRUE(m_Job.Prepare(m_Job.Item("docs")));
  {
    const COptionNodePtr excluded = m_Job.job->m_Settings->ExclusionFilter;
    AddDefinition(excluded.Peek(), "skipme");
  }
  // The exclusion is in place before skipme is prepared, so the folder stays unread. That is why
  // hidden.txt counts as missing below even though it exists on the disk.
  ASSERT_TRUE(m_Job.Prepare(m_Job.Item("skipme")));
  m_Job.MakeFolder("late");  // made after the root's listing

  struct Case {
    const char* parent;
    const char* name;
  };
  const Case cases[] = {
      {nullptr, "absent.txt"},   // not in its folder's listing
      {"a.txt", "below"},        // below a file
      {"absent.txt", "below"},   // below a missing item
      {"skipme", "hidden.txt"},  // below a folder that was not read
      {nullptr, "late"},         // not listed when the root was
  };
  for (const Case& c : cases) {
    CSlnDoItemSync* parent = c.parent ? m_Job.Item(c.parent) : nullptr;
    // A parent has to settle first, since its children are judged by its state: a.txt turns out to
    // be a file and absent.txt to be missing, and neither has a listing to look in.
    if (parent) {
      ASSERT_TRUE(m_Job.Prepare(parent)) << c.parent;
    }
    CSlnDoItemSync* item = m_Job.Item(c.name, parent);
    CSlnConcreteItem* copy = m_Job.Copy(item);
    // Missing is decided at once from the parent, without serving the loop; a copy that had
    // started a read would still stand at kPreparing in the check below.
    item->m_SlnConcreteItemsPtr->SetTargetState(CSlnConcreteItem::kPrepared);
    SCOPED_TRACE(std::string(c.parent ? c.parent : "") + "/" + c.name);
    EXPECT_EQ(copy->CurrentState(), CSlnConcreteItem::kPrepared);
    EXPECT_EQ(copy->m_spSlnReadItemInfo.Peek(), nullptr);
    // Missing is recorded in a characteristics object of its own and is not expressed by a null
    // pointer, so the object must exist before it can be asked.
    ASSERT_NE(copy->m_SyncItemCharacteristicsPtr.Peek(), nullptr);
    EXPECT_TRUE(copy->m_SyncItemCharacteristicsPtr->IsMissing());
  }
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ConcreteItems, FoldersTheFiltersRejectOrThatAreNeverSynchronisedAreNotRead) {
  // Only skipme is rejected through this filter. The other three folders have no definition in the
  // job and are left unread for their names, Temp only because it lies in local.
  AddDefinition(m_Job.job->m_Settings->ExclusionFilter.Peek(), "skipme");
  CSlnDoItemSync* local = m_Job.Item("local");
  // local itself is an ordinary folder and must be read first; without its listing Temp would
  // count as missing and not as a folder left unread.
  ASSERT_TRUE(m_Job.Prepare(local));

  for (CSlnDoItemSync* item : {m_Job.Item("skipme"), m_Job.Item("_QUELVAR"),
                               m_Job.Item(".Trash-1000"), m_Job.Item("Temp", local)}) {
    CSlnConcreteItem* copy = m_Job.Copy(item);
    ASSERT_NE(copy, nullptr);
    item->m_SlnConcreteItemsPtr->SetTargetState(CSlnConcreteItem::kPrepared);
    std::string name;
    copy->GetHumanReadableName(name);
    SCOPED_TRACE(name);
    EXPECT_EQ(copy->CurrentState(), CSlnConcreteItem::kPrepared);
    EXPECT_EQ(copy->m_spSlnReadItemInfo.Peek(), nullptr);
    ASSERT_NE(StateOf(copy), nullptr);
    // The parent's listing has told that this is a folder, but no read has supplied children, so
    // the kind is known while the children map stays null.
    EXPECT_TRUE(StateOf(copy)->GetCanHaveChildrenState());
    EXPECT_EQ(StateOf(copy)->GetChildrenMap(), nullptr);
  }
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

// The rows pin different ways of matching. ntuser.ini and pagefile.sys must be the whole name, as
// an added .old or .bak lets it through, while ntuser.dat and usrclass.dat match anywhere inside,
// even after a two-byte UTF-8 letter. A trash folder is .Trash alone or followed by a hyphen, with
// or without more text, so .Trashcan is not excluded.
TEST(AlwaysExcludedNames, TheSystemsFoldersRecycleBinsAndTrashFolders) {
  struct Case {
    const char* name;
    // The name of the folder directly above. In these rows it decides only about Temp, which is
    // excluded below Local in any of the spellings listed but not below Roaming.
    const char* parent;
    bool excluded;
  };
  const Case cases[] = {
      {"_QUELVAR", "", true},
      {"System Volume Information", "", true},
      {"Temporary Internet Files", "", true},
      {"PAGEFILE.SYS", "", true},
      {"Recycler", "", true},
      {"RECYCLED", "", true},
      {"$Recycle.Bin", "", true},
      {"qmgr0.dat", "", true},
      {"QMGR1.DAT", "", true},
      {"NTUSER.INI", "", true},
      {"MSOCache", "", true},
      {"NTUSER.DAT.LOG1", "", true},
      {"UsrClass.dat", "", true},
      {"my usrclass.dat copy", "", true},
      {".Trash", "", true},
      {".Trash-1000", "", true},
      {".trash-0", "", true},
      {".Trash-", "", true},
      {".Trash-me", "", true},
      {"lost+found", "", true},
      {"Lost+Found", "", true},
      {".Trashcan", "", false},
      {"lost+found.txt", "", false},
      {"Temp", "Local", true},
      {"temp", "local", true},
      {"TEMP", "LOCAL", true},
      {"Temp", "Roaming", false},
      {"Temp", "", false},
      {"Temporary", "Local", false},
      {"docs", "", false},
      {"", "", false},
      {"ntuser.ini.old", "", false},
      {"pagefile.sys.bak", "", false},
      {"\xC3\x84NTUSER.DAT", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsAlwaysExcludedName(c.name, c.parent), c.excluded) << c.name << " in " << c.parent;
}

// Asking for kPrepared again depends on where the copy stands: while it is preparing, the running
// read is kept; once it has been finalised, a new read begins and the state is taken afresh.
TEST_F(ConcreteItems, ASecondPreparingStartsOverAndOneUnderWayChangesNothing) {
  CSlnDoItemSync* docs = m_Job.Item("docs");
  CSlnConcreteItem* copy = m_Job.Copy(docs);
  // docs needs a read, and its answer is only taken in when the loop is served, so the copy stays
  // at kPreparing until PumpUntil runs.
  copy->SetTargetState(CSlnConcreteItem::kPrepared);
  ASSERT_EQ(copy->CurrentState(), CSlnConcreteItem::kPreparing);
  const CSlnReadItemInfo* firstRead = copy->m_spSlnReadItemInfo.Peek();
  ASSERT_NE(firstRead, nullptr);
  copy->SetTargetState(CSlnConcreteItem::kPrepared);
  EXPECT_EQ(copy->m_spSlnReadItemInfo.Peek(), firstRead);
  ASSERT_TRUE(PumpUntil([copy] { return copy->CurrentState() == CSlnConcreteItem::kPrepared; }));
  // Kept to compare identity. The copy lets go of this object during the second read and must hold
  // the same one afterwards, brought up to date, and not a replacement.
  CSyncItemBaseCharacteristics* firstState = copy->m_SyncItemCharacteristicsPtr.Peek();

  // The next run's preparing, after this one finished.
  copy->SetTargetState(CSlnConcreteItem::kFinalized);
  ASSERT_EQ(copy->CurrentState(), CSlnConcreteItem::kFinalized);
  // Made between the two reads: finding new.txt later proves that the disk was read again, and
  // finding inner.txt proves that the earlier children are still listed.
  m_Job.MakeFile("docs/new.txt");
  copy->SetTargetState(CSlnConcreteItem::kPrepared);
  EXPECT_EQ(copy->CurrentState(), CSlnConcreteItem::kPreparing);
  EXPECT_EQ(copy->m_SyncItemCharacteristicsPtr.Peek(), nullptr) << "taken again after the read";
  ASSERT_TRUE(PumpUntil([copy] { return copy->CurrentState() == CSlnConcreteItem::kPrepared; }));
  EXPECT_EQ(copy->m_SyncItemCharacteristicsPtr.Peek(), firstState);
  EXPECT_NE(StateOf(copy)->GetChild(m_Job.KeyOf("new.txt")), nullptr);
  EXPECT_NE(StateOf(copy)->GetChild(m_Job.KeyOf("inner.txt")), nullptr);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ConcreteItems, ATargetLoweredDuringTheReadStoresTheListingAndEndsIdle) {
  CSlnDoItemSync* docs = m_Job.Item("docs");
  CSlnConcreteItem* copy = m_Job.Copy(docs);
  copy->SetTargetState(CSlnConcreteItem::kPrepared);
  ASSERT_EQ(copy->CurrentState(), CSlnConcreteItem::kPreparing);
  // Lowering the target does not cancel the read under way. The copy stays at kPreparing until the
  // answer is in and only then goes to the lower state.
  copy->SetTargetState(CSlnBase::kIdle);
  EXPECT_EQ(copy->CurrentState(), CSlnConcreteItem::kPreparing);
  // Waits for the end of preparing and not for kIdle itself, so a copy that settles elsewhere
  // fails at once with its state shown and does not run into the time limit.
  ASSERT_TRUE(PumpUntil([copy] { return copy->CurrentState() != CSlnConcreteItem::kPreparing; }));
  EXPECT_EQ(copy->CurrentState(), CSlnBase::kIdle);
  ASSERT_NE(StateOf(copy), nullptr);
  EXPECT_NE(StateOf(copy)->GetChild(m_Job.KeyOf("inner.txt")), nullptr);
}

TEST_F(ConcreteItems, AFailedReadTheRulesSkipEndsAt4096WithTheParentsListing) {
  // The folder goes between the root's listing and its own read.
  std::filesystem::remove_all(m_Job / "docs");
  // Rules belong to groups of errors and not to single codes, so the code is mapped to its group
  // first. The rule must say skip before docs is prepared, because the failing read is handled by
  // it.
  const COptionNodePtr rule = m_Job.ErrorRule(GetErrorGroupByCode(HResultFromWin32(3)));
  ASSERT_NE(rule.Peek(), nullptr);
  static_cast<CIntOptionNode*>(rule.Peek())->SetIntValue(kHandlingSkip);

  CSlnDoItemSync* docs = m_Job.Item("docs");
  // True although the read fails: a skipped error counts as settled, and the outcome has to be
  // read from the copy's state.
  ASSERT_TRUE(m_Job.Prepare(docs));
  CSlnConcreteItem* copy = m_Job.Copy(docs);
  EXPECT_EQ(copy->CurrentState(), CSlnBase::kOperationDone);
  ASSERT_NE(StateOf(copy), nullptr);
  // The root listed docs while it still existed, so the copy is a folder that is not missing. Its
  // own read brought nothing, which leaves the children map null.
  EXPECT_FALSE(StateOf(copy)->IsMissing());
  EXPECT_EQ(StateOf(copy)->GetChildrenMap(), nullptr);
  // The flag is 0 here as it is after a name clash: skipping lets the copy settle, but the item
  // does not pass as free of errors.
  EXPECT_EQ(docs->m_bNoItemError, 0);
  // The set stands where its copies settled.
  EXPECT_EQ(m_Job.Item("docs")->m_SlnConcreteItemsPtr->CurrentState(), CSlnBase::kOperationDone);
}

// The tree's last state is built by hand, and each item looks for its own key in it. a.txt gets
// storedFile; docs gets storedGone, although that one says missing; absent.txt has no entry and
// ends with null.
TEST_F(ConcreteItems, TheStateOfThePreviousRunIsPairedUnlessItSaysMissing) {
  auto stored = MakeNewObject<CFileSystemSimilarCharacteristics>();
  stored->MakeFolder();
  auto storedFile = MakeNewObject<CFileSystemSimilarCharacteristics>();
  storedFile->SetName("a.txt");
  storedFile->m_nFileSize = 5;
  // Taken from the root's present listing, so that the stored a.txt agrees with the real file in
  // both size and write time.
  storedFile->m_nFiletimeLastWrite =
      StateOf(m_Job.tree.Peek())->GetChild(m_Job.KeyOf("a.txt"))->GetFiletimeLastWrite();
  storedFile->InitializeSyncGraphLocation(CID("S1"), CID("S2"), CID("S2"));
  auto storedGone = MakeNewObject<CFileSystemSimilarCharacteristics>();
  storedGone->SetMissing();
  stored->SetChild(m_Job.KeyOf("a.txt"), storedFile.Peek());
  stored->SetChild(m_Job.KeyOf("docs"), storedGone.Peek());
  // Set before the items below are prepared, since their copies are paired with the stored
  // children during their own preparing.
  m_Job.tree->m_LastTimeItemCharacteristicsPtr =
      CTTPtr<CSyncItemBaseCharacteristics>(stored.Peek());

  CSlnDoItemSync* file = m_Job.Item("a.txt");
  ASSERT_TRUE(m_Job.Prepare(file));
  EXPECT_EQ(m_Job.Copy(file)->m_LastTimeItemCharacteristicsPtr.Peek(), storedFile.Peek());

  CSlnDoItemSync* docs = m_Job.Item("docs");
  ASSERT_TRUE(m_Job.Prepare(docs));
  CSlnConcreteItem* docsCopy = m_Job.Copy(docs);
  EXPECT_EQ(docsCopy->m_LastTimeItemCharacteristicsPtr.Peek(), storedGone.Peek());
  // The past and present states stay separate: a stored state that says missing does not make the
  // folder on the disk missing.
  EXPECT_FALSE(docsCopy->m_SyncItemCharacteristicsPtr->IsMissing());

  CSlnDoItemSync* absent = m_Job.Item("absent.txt");
  ASSERT_TRUE(m_Job.Prepare(absent));
  EXPECT_EQ(m_Job.Copy(absent)->m_LastTimeItemCharacteristicsPtr.Peek(), nullptr);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ConcreteItems, FinishingPassesThroughToFinished) {
  CSlnDoItemSync* file = m_Job.Item("a.txt");
  ASSERT_TRUE(m_Job.Prepare(file));
  // The set passes the target on to its copies and follows them; both are at kFinalized without
  // the loop being served in between.
  file->m_SlnConcreteItemsPtr->SetTargetState(CSlnConcreteItem::kFinalized);
  EXPECT_EQ(m_Job.Copy(file)->CurrentState(), CSlnConcreteItem::kFinalized);
  EXPECT_EQ(file->m_SlnConcreteItemsPtr->CurrentState(), CSlnConcreteItem::kFinalized);
}

// Holds no job, since each test picks its own case folding. A job local to the test body is also
// destroyed before these members, which it may still need while it ends.
class NameClashes : public testing::Test {
 protected:
  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
};

TEST_F(NameClashes, NamesAFoldingJobCannotTellApartAreReportedAndLeftAlone) {
  TreeJob job(/*foldCase=*/true);
  // Needs a scratch folder on a file system that keeps a.txt and A.txt apart. Their contents
  // differ, so the checks at the end would notice one written over the other.
  job.MakeFile("a.txt", "lower");
  job.MakeFile("A.txt", "upper!");
  job.MakeFolder("Docs");
  job.MakeFolder("docs");
  job.MakeFile("docs/inner.txt");
  ASSERT_TRUE(job.OpenSession());
  ASSERT_TRUE(job.Prepare(job.rootItem.Peek()));

  CSlnDoItemSync* file = job.Item("a.txt");
  ASSERT_TRUE(job.Prepare(file));
  CSlnConcreteItem* copy = job.Copy(file);
  // A clash still ends at kPrepared, so the state does not reveal it; the separate flag says that
  // the item must be left alone.
  EXPECT_EQ(copy->CurrentState(), CSlnConcreteItem::kPrepared);
  EXPECT_TRUE(copy->IsLeftAloneForNameClash());
  EXPECT_EQ(file->m_bNoItemError, 0);

  CSlnDoItemSync* folder = job.Item("docs");
  ASSERT_TRUE(job.Prepare(folder));
  EXPECT_EQ(job.Copy(folder)->m_spSlnReadItemInfo.Peek(), nullptr) << "a clash is never read";
  EXPECT_EQ(folder->m_bNoItemError, 0);
  CSlnDoItemSync* below = job.Item("inner.txt", folder);
  ASSERT_TRUE(job.Prepare(below));
  // The folder was not read, so nothing is known about inner.txt through it. The clash is handed
  // down, which keeps the item from being acted upon as if it were an ordinary one.
  EXPECT_TRUE(job.Copy(below)->IsLeftAloneForNameClash());
  EXPECT_EQ(below->m_bNoItemError, 0);

  // One message for each clash, naming every name; none for what lies below.
  const std::vector<std::string> texts = job.MessageTexts();
  ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
  // The search heeds case and includes the quotes, so each spelling has to appear itself. The
  // file's message comes first because the file was prepared before the folder.
  for (const char* name : {"\"a.txt\"", "\"A.txt\""})
    EXPECT_NE(texts[0].find(name), std::string::npos) << texts[0];
  for (const char* name : {"\"Docs\"", "\"docs\""})
    EXPECT_NE(texts[1].find(name), std::string::npos) << texts[1];
  EXPECT_EQ(job.MessageGroups(), (std::vector<int64_t>{6, 6}));
  EXPECT_EQ(ReadFile(job / "a.txt"), "lower");
  EXPECT_EQ(ReadFile(job / "A.txt"), "upper!");
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(NameClashes, AJobThatKeepsCaseSeesTwoItems) {
  TreeJob job(/*foldCase=*/false);
  job.MakeFile("a.txt", "lower");
  job.MakeFile("A.txt", "upper!");
  ASSERT_TRUE(job.OpenSession());
  ASSERT_TRUE(job.Prepare(job.rootItem.Peek()));
  // The sizes differ, 5 for "lower" and 6 for "upper!", so two controllers sharing one file's
  // characteristics would be caught.
  for (const auto& [name, size] : {std::pair{"a.txt", 5}, std::pair{"A.txt", 6}}) {
    CSlnDoItemSync* item = job.Item(name);
    ASSERT_TRUE(job.Prepare(item));
    CSlnConcreteItem* copy = job.Copy(item);
    EXPECT_FALSE(copy->IsLeftAloneForNameClash()) << name;
    EXPECT_EQ(copy->m_SyncItemCharacteristicsPtr->GetFileSize(), size) << name;
  }
  EXPECT_TRUE(job.MessageTexts().empty());
}

}  // namespace
}  // namespace qv::test
