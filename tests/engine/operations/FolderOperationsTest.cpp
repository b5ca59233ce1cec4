// Listing, folder creation and deletion against real storages in scratch
// folders (a fixed drive, a ZIP archive that keeps the whole location), and a
// scripted storage for the answers the real ones never give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "attributes/AttributeHelpers.h"
#include "engine/concrete/ItemListingOperation.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/operations/FolderOperations.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/ComObject.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageResults.h"
#include "tests/engine/ItemOperationTestSupport.h"
#include "tests/support/Files.h"

namespace qv::test {
namespace {

// The progress that one folder action adds, since a folder has no size of its own here. Creating
// and then deleting one on a drive gives 409,600 bytes.
constexpr uint64_t kFolderBytes = 204800;

// Builds a path below the storage's root from a leaf name, or returns the root itself for a null
// name. A failing storage call is recorded as a test failure, but the function still returns
// whatever path it has.
ComPtr<ISyncPathAttribute> PathOf(ISyncPhysicalSystem* storage, const char* name) {
  ComPtr<ISyncPathAttribute> path;
  if (!name) {
    EXPECT_EQ(storage->GetSpecialPath(kSpecialPathRoot, path.Out()), S_OK);
    return path;
  }
  ComPtr<ISyncAttribute> leaf;
  EXPECT_EQ(MakeStringAttribute(NullCID, name, leaf), S_OK);
  EXPECT_EQ(storage->CreatePathAttribute(leaf.Get(), nullptr, path.Out()), S_OK);
  return path;
}

// Gives an empty text for a null item or for one without a file name, so a missing name shows up
// as a difference in the compared lists.
std::string NameOf(ISyncItemCharacteristics* item) {
  ComPtr<ISyncAttribute> name;
  std::string text;
  if (item && Succeeded(item->GetElement(kItemFileName, name.Out())))
    GetStringAttributeText(name.Get(), text);
  return text;
}

// GetNext moves the position on as it hands out an element, and a null position ends the walk. A
// null list gives no names, just as an empty one does.
std::vector<std::string> NamesOf(ISyncCollection* list) {
  std::vector<std::string> names;
  SyncPosition at = nullptr;
  if (!list || Failed(list->GetHeadPosition(&at))) return names;
  while (at) {
    ComPtr<IComUnknown> element;
    EXPECT_EQ(list->GetNext(&at, element.Out()), S_OK);
    names.push_back(NameOf(QueryAs<ISyncItemCharacteristics>(element).Get()));
  }
  return names;
}

// Counts the calls and reports success without touching the item. A file that disappears in spite
// of this was therefore removed by the delete operation and not by the policy.
class RecordingPolicy final : public ComObject<ISyncVersionPolicy> {
 public:
  HRESULT Version(ISyncPhysicalSystem*, ISyncPathAttribute*) override {
    ++versions;
    return S_OK;
  }
  int versions = 0;
};

class FolderOperations : public testing::Test {
 protected:
  // Declared before the job so that it is in place when the job is built and is destroyed after
  // it; errors raised while the job is torn down still have a context.
  ScopedErrorContext m_Errors;
  ItemJob m_Job;
};

TEST_F(FolderOperations, ListingAFolderAMissingRootAndAMissingFolder) {
  const size_t side = m_Job.AddDriveSide("listed");
  std::filesystem::create_directory(m_Job.Path(side, "empty"));
  std::filesystem::create_directory(m_Job.Path(side, "full"));
  WriteFile(m_Job.Path(side, "full/one.txt"), "1");
  ISyncPhysicalSystem* drive = m_Job.sides[side].storage.Get();

  struct Case {
    const char* folder;
    int32_t missingIsNoError;
    // False means that the failure goes to the job's error rules and the operation stays
    // unfinished, which is why the results are read for the other rows only.
    bool ends;
    bool found;
    size_t count;
  };
  const Case cases[] = {
      {"empty", 0, true, true, 0},
      {"full", 0, true, true, 1},
      {"absent", 1, true, false, 0},   // a tree whose root is not there reads as empty
      {"absent", 0, false, false, 0},  // a concrete item's folder must be there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.missingIsNoError ? " (missing is no error)" : ""));
    CTTPtr<CSlnReadItemInfo> read = m_Job.New<CSlnReadItemInfo>();
    read->SetPhysicalSystem(ComPtr<ISyncPhysicalSystem>(drive));
    read->m_spPathAttribute = PathOf(drive, c.folder);
    read->m_bMissingIsNoError = c.missingIsNoError;
    EXPECT_EQ(m_Job.Run(read.Peek()), c.ends);
    if (c.ends) {
      EXPECT_EQ(read->ItemFound(), c.found);
      // A missing root must still give a list, if an empty one: callers can walk the children
      // without first asking whether the folder was found.
      ASSERT_NE(read->Children(), nullptr);
      // Starts at -1 so that a GetCount that succeeds without writing a value matches no row; as
      // size_t it becomes a huge number.
      int32_t count = -1;
      EXPECT_EQ(read->Children()->GetCount(&count), S_OK);
      EXPECT_EQ(static_cast<size_t>(count), c.count);
    } else {
      EXPECT_TRUE(WentToErrorRules(read.Peek()));
    }
  }
  // The refused listing of the absent folder went to the error rules, so nothing may be left in
  // the surrounding context.
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(FolderOperations, AListingKeepsTheStoragesOrder) {
  const size_t side = m_Job.AddDriveSide("ordered");
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) WriteFile(m_Job.Path(side, name), name);
  ISyncPhysicalSystem* drive = m_Job.sides[side].storage.Get();
  // The order in which a file system lists its entries is not fixed, so the expected names come
  // from the storage itself and not from a sorted or creation-order list.
  std::vector<std::string> expected;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(drive->FindFirstItem(PathOf(drive, nullptr).Get(), &handle, item.Out()), S_OK);
  // The end of the search is a null item along with S_OK, not an error code, so the loop tests the
  // item. The handle still has to be closed afterwards.
  while (item) {
    expected.push_back(NameOf(item.Get()));
    EXPECT_EQ(drive->FindNextItem(&handle, item.Out()), S_OK);
  }
  drive->FindCloseItem(handle);
  CTTPtr<CSlnReadItemInfo> read = m_Job.New<CSlnReadItemInfo>();
  read->SetPhysicalSystem(ComPtr<ISyncPhysicalSystem>(drive));
  read->m_spPathAttribute = PathOf(drive, nullptr);
  ASSERT_TRUE(m_Job.Run(read.Peek()));
  EXPECT_EQ(NamesOf(read->Children()), expected);
}

// Creation and deletion of a folder on a storage that carries changes out at
// once and on one that only records them until its session closes.
TEST_F(FolderOperations, FolderActionsUseTheMarkTextsAndCountNoBytesOnlyWhereChangesWait) {
  struct Case {
    const char* name;
    bool archive;
  };
  for (const Case c : {Case{"drive", false}, Case{"zip", true}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a job of its own, so lines and progress start empty and the archive's zero is
    // not mixed with the drive's bytes.
    ItemJob job;
    const size_t source = job.AddDriveSide(std::string("source-") + c.name);
    const size_t target = c.archive ? job.AddArchiveSide(std::string("target-") + c.name)
                                    : job.AddDriveSide(std::string("target-") + c.name);
    std::filesystem::create_directory(job.Path(source, "docs"));
    job.job->m_nTotalBytes = 2 * kFolderBytes;

    CTTPtr<CSlnCreateCollection> create = job.New<CSlnCreateCollection>();
    // The target item comes first and the source folder second; swapping them would aim the
    // creation at the folder that already exists.
    ASSERT_TRUE(create->Initialize(job.Described("docs", target), job.Described("docs", source)));
    create->m_bLogActionDone = 1;
    ASSERT_TRUE(job.Run(create.Peek()));
    const std::string text = create->GetSyncItemDefinition();
    // Picks the wording by storage: the archive records the change until its session closes, so
    // its lines speak of marking, while the drive's lines report the action itself.
    const auto key = [&](const char* plain, const char* mark) {
      return CID(c.archive ? mark : plain);
    };
    EXPECT_EQ(job.Lines(1000), std::vector<std::string>{GetLocText1(
                                   key("msg_creating_folder", "msg_mark_creating_folder"), text)});
    EXPECT_EQ(job.Lines(2000),
              std::vector<std::string>{GetLocText1(key("log_created", "log_marked_create"), text)});
    CSyncItemBaseCharacteristics* made =
        job.Copy(job.Item("docs"), target)->m_SyncItemCharacteristicsPtr.Peek();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsMissing());
    EXPECT_EQ(made->GetCanHaveChildrenState(), 16u);
    // Changes that are merely recorded have not been carried out yet, so the archive adds no
    // progress, whereas the drive adds one folder's worth at once.
    EXPECT_EQ(job.job->m_nDoneBytes, c.archive ? 0 : kFolderBytes);
    EXPECT_EQ(create->GetStatusText(), GetLocText(CID("str_created")));

    // The host keeps collecting lines. Without this the exact comparisons below would also find
    // the lines of the creation.
    job.host->lines.clear();
    CTTPtr<CSlnDeleteItem> remove = job.New<CSlnDeleteItem>();
    ASSERT_TRUE(remove->Initialize(job.Copy(job.Item("docs"), target)));
    remove->m_bLogActionDone = 1;
    ASSERT_TRUE(job.Run(remove.Peek()));
    EXPECT_EQ(job.Lines(1000),
              std::vector<std::string>{GetLocText1(
                  key("msg_deleting_file_or_folder", "msg_mark_deleting_file_or_folder"), text)});
    EXPECT_EQ(job.Lines(2000),
              std::vector<std::string>{GetLocText1(key("log_deleted", "log_mark_deleted"), text)});
    // This is the same state object that the creation filled in; the deletion must update it in
    // place and turn it back to missing.
    EXPECT_TRUE(made->IsMissing());
    EXPECT_EQ(job.job->m_nDoneBytes, c.archive ? 0 : 2 * kFolderBytes);
    // The disk is checked for the drive alone, because the archive has so far just recorded the
    // deletion.
    if (!c.archive) {
      EXPECT_FALSE(std::filesystem::exists(job.Path(target, "docs")));
    }
  }
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(FolderOperations, AFileIsDeletedThroughTheTreesPolicyAFolderWithoutOne) {
  const size_t side = m_Job.AddDriveSide("deleted");
  WriteFile(m_Job.Path(side, "a.txt"), "abc");
  std::filesystem::create_directory(m_Job.Path(side, "docs"));
  ComPtr<RecordingPolicy> policy(NewComObject<RecordingPolicy>());
  // The policy hangs on the side's tree, not on an operation, so both deletions below could reach
  // it. The folder goes first: the count is still 0 after it, and the later 1 belongs to the file
  // alone.
  m_Job.sides[side].tree->m_spDeleteVersionPolicy = ComPtr<ISyncVersionPolicy>(policy.Get());

  CTTPtr<CSlnDeleteItem> folder = m_Job.New<CSlnDeleteItem>();
  ASSERT_TRUE(folder->Initialize(m_Job.Described("docs", side)));
  ASSERT_TRUE(m_Job.Run(folder.Peek()));
  EXPECT_EQ(policy->versions, 0);
  EXPECT_FALSE(std::filesystem::exists(m_Job.Path(side, "docs")));

  CTTPtr<CSlnDeleteItem> file = m_Job.New<CSlnDeleteItem>();
  ASSERT_TRUE(file->Initialize(m_Job.Described("a.txt", side)));
  ASSERT_TRUE(m_Job.Run(file.Peek()));
  EXPECT_EQ(policy->versions, 1);
  EXPECT_FALSE(std::filesystem::exists(m_Job.Path(side, "a.txt")));
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(FolderOperations, AFoldersDeletedSizeSumsItsOwnFilesOnceAndAFilesIsItsSize) {
  const size_t side = m_Job.AddDriveSide("sized");
  std::filesystem::create_directory(m_Job.Path(side, "docs"));
  WriteFile(m_Job.Path(side, "big.txt"), std::string(1234, 'x'));
  CSlnConcreteItem* docs = m_Job.Described("docs", side);
  CSyncItemBaseCharacteristics* state = docs->m_SyncItemCharacteristicsPtr.Peek();
  CTTPtr<CFileSystemSimilarCharacteristics> sub;
  // The files add up to 10 + 20 + 30 = 60. The subfolder carries a size of 500 that must be left
  // out, or the sum would be 560. The first tuple sets the element type, and the other braces
  // convert to it.
  for (const auto& [name, size, folder] :
       {std::tuple{"a", 10, false}, {"b", 20, false}, {"c", 30, false}, {"sub", 500, true}}) {
    CTTPtr<CFileSystemSimilarCharacteristics> child(
        CreateObjectByClassKey(CFileSystemSimilarCharacteristics::ClassKey()));
    child->m_nFileSize = size;
    if (folder) {
      child->MakeFolder();
      sub = child;
    }
    state->SetChild(CID(name), child.Peek());
  }

  CTTPtr<CSlnDeleteItem> remove = m_Job.New<CSlnDeleteItem>();
  ASSERT_TRUE(remove->Initialize(docs));
  uint64_t size = 0;
  // The return value names the kind of data and the size comes back through the argument.
  EXPECT_EQ(remove->GetDataSize(size), kDataDeleted);
  EXPECT_EQ(size, 60u);
  // Raising one file from 10 to 1000 after the first call would give 1050 if the sum were worked
  // out again, so an unchanged 60 proves that the first result was kept.
  dynamic_cast<CFileSystemSimilarCharacteristics*>(state->GetChild(CID("a")))->m_nFileSize = 1000;
  EXPECT_EQ(remove->GetDataSize(size), kDataDeleted);
  EXPECT_EQ(size, 60u) << "worked out once";

  CTTPtr<CSlnDeleteItem> file = m_Job.New<CSlnDeleteItem>();
  ASSERT_TRUE(file->Initialize(m_Job.Described("big.txt", side)));
  EXPECT_EQ(file->GetDataSize(size), kDataDeleted);
  EXPECT_EQ(size, 1234u);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

// What the real storages never answer: a warning ends the action with the
// storage's text as a line; a refusal writes no done line and changes nothing.
TEST_F(FolderOperations, WarningsAndRefusalsOfTheStorage) {
  ComPtr<CScriptedStorage> scripted;
  const size_t source = m_Job.AddDriveSide("origin");
  const size_t target = m_Job.AddScriptedSide("scripted", scripted);
  std::filesystem::create_directory(m_Job.Path(source, "docs"));
  std::filesystem::create_directory(m_Job.Path(target, "old"));
  // This is a success code other than S_OK: Failed() is false for it, so the action counts as done
  // and yet has something to report.
  const HRESULT warning = kSyncTokensRefreshed;
  const HRESULT refusal = static_cast<HRESULT>(0x80070005);

  struct Case {
    const char* call;
    HRESULT answer;
    bool create;
  };
  const Case cases[] = {{"CreateCollection", warning, true},
                        {"CreateCollection", refusal, true},
                        {"DeleteCollection", warning, false},
                        {"DeleteCollection", refusal, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (Failed(c.answer) ? " refused" : " warned"));
    // Replaces the whole script, so the answer of the previous case cannot leak into this one.
    scripted->answers = {{c.call, c.answer}};
    m_Job.host->lines.clear();
    // All four cases share one job, so its progress and lines have to be reset before each of
    // them.
    m_Job.job->m_nDoneBytes = 0;
    CTTPtr<CSlnUnarySyncItemOperation> operation;
    CSlnConcreteItem* item = nullptr;
    if (c.create) {
      // The warned creation before may have left the folder in place. Removing one that does not
      // exist is no error, so the first case needs no special treatment.
      std::filesystem::remove(m_Job.Path(target, "docs"));
      item = m_Job.Described("docs", target);
      CTTPtr<CSlnCreateCollection> create = m_Job.New<CSlnCreateCollection>();
      ASSERT_TRUE(create->Initialize(item, m_Job.Described("docs", source)));
      operation = CTTPtr<CSlnUnarySyncItemOperation>(create.Peek());
    } else {
      // Harmless when the folder is already there, and makes sure that each deletion has something
      // to delete.
      std::filesystem::create_directory(m_Job.Path(target, "old"));
      item = m_Job.Described("old", target);
      CTTPtr<CSlnDeleteItem> remove = m_Job.New<CSlnDeleteItem>();
      ASSERT_TRUE(remove->Initialize(item));
      operation = CTTPtr<CSlnUnarySyncItemOperation>(remove.Peek());
    }
    // Taken before the run, because a refused action must leave the state exactly as it was:
    // missing for a creation, present for a deletion.
    const bool wasMissing = item->m_SyncItemCharacteristicsPtr->IsMissing();
    operation->m_bLogActionDone = 1;
    const bool ended = m_Job.Run(operation.Peek());
    if (Failed(c.answer)) {
      EXPECT_FALSE(ended);
      EXPECT_TRUE(WentToErrorRules(operation.Peek()));
      EXPECT_TRUE(m_Job.Lines(2000).empty()) << "a failed action is not reported done";
      EXPECT_EQ(item->m_SyncItemCharacteristicsPtr->IsMissing(), wasMissing);
      EXPECT_EQ(m_Job.job->m_nDoneBytes, 0u);
    } else {
      EXPECT_TRUE(ended);
      const std::vector<std::string> lines = m_Job.Lines(2000);
      // The done line comes first and the storage's own text second.
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1], "the storage warns");
      // Despite the warning the state follows the action: present after a creation, missing after
      // a deletion.
      EXPECT_EQ(item->m_SyncItemCharacteristicsPtr->IsMissing(), !c.create);
      EXPECT_EQ(m_Job.job->m_nDoneBytes, kFolderBytes);
    }
    // A refused operation has not ended and is still with the error rules, so it is deactivated
    // before the next case reuses the job and the storage.
    operation->SetTargetState(CSlnBase::kInactive);
  }
}

TEST_F(FolderOperations, InitializeStopsAtAMissingItem) {
  const size_t side = m_Job.AddDriveSide("lonely");
  CTTPtr<CSlnCreateCollection> create = m_Job.New<CSlnCreateCollection>();
  EXPECT_FALSE(create->Initialize(m_Job.Described("x", side), nullptr));
  EXPECT_TRUE(m_Errors.HasError());
  // A refused Initialize must not leave the operation half set up with a storage.
  EXPECT_FALSE(create->m_spPhysicalSystem);
  CTTPtr<CSlnDeleteItem> remove = m_Job.New<CSlnDeleteItem>();
  EXPECT_FALSE(remove->Initialize(nullptr));
}

}  // namespace
}  // namespace qv::test
