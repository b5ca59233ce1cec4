// The metadata chunks of a folder on the fixed-drive backend in a scratch
// folder: what a get downloads and names, what a remove writes and deletes
// and in which order, and the failures that reach the job's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "attributes/PathHelpers.h"
#include "engine/operations/MetadataChunkOperation.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/engine/StorageOperationTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace {

using qv::ComPtr;
using qv::test::OperationUnderJob;
using qv::test::ReadFile;
using qv::test::WriteFile;
namespace fs = std::filesystem;

// Gives each test a storage opened on a scratch folder that already has a _QUELVAR folder, and a
// separate cache folder. Tests put chunk files on disk, run the operation through Ends, then look
// at both folders directly.
class MetadataChunkOperationTest : public testing::Test {
 protected:
  void SetUp() override {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    fs::create_directories(folder / "_QUELVAR");
    storage = qv::test::OpenFolderStorage(folder.Path());
  }
  // The session is closed while the scratch folders still exist, since they are members and go
  // after this method.
  void TearDown() override {
    storage->CloseSession(0);
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }
  // True when the operation is done or waits with a question, so a caller must still check the
  // state to tell success from failure. False means that neither came in time.
  bool Ends(OperationUnderJob<CSlnManageMetadataChunks>& run) {
    run->SetPhysicalSystem(storage);
    // The "tree" folder is not created here, so tests can see whether the operation creates or
    // removes it.
    run->m_StrCacheFolder = cache.Path() + "/tree/";
    run.Start();
    return PumpUntil([&] { return run->CurrentState() == 4096 || run->QuestionMessage().Peek(); });
  }
  // The file names of the metadata folder in the order the storage lists them.
  std::vector<std::string> ListingOrder() {
    std::vector<std::string> names;
    const ComPtr<qv::ISyncPathAttribute> metadata =
        qv::test::SpecialPath(storage.Get(), qv::kSpecialPathMetadata);
    qv::SyncFindHandle handle = nullptr;
    ComPtr<qv::ISyncItemCharacteristics> item;
    // The loop runs until a find leaves item empty.
    for (storage->FindFirstItem(metadata.Get(), &handle, item.Out()); item;
         storage->FindNextItem(&handle, item.Out())) {
      ComPtr<qv::ISyncPathAttribute> location;
      const char* name = nullptr;
      item->GetLocation(location.Out());
      qv::GetNameFromPath(location.Get(), &name);
      // The text is copied while location still holds the path from which the name was taken.
      names.emplace_back(name);
      // Emptied before the next find, so that a find which yields nothing ends the loop instead of
      // showing the old item again.
      item.Reset();
    }
    if (handle) storage->FindCloseItem(handle);
    return names;
  }
  DaValue Document(const char* text) {
    // The fixture keeps its own reference to the buffer, which lasts until the next call or the
    // end of the test.
    buffer = qv::test::BufferOf(text);
    return DaValue(static_cast<qv::IComUnknown*>(buffer.Get()));
  }

  ScopedErrorContext context;
  // Declared before storage and buffer, so both are released before the folders are deleted.
  qv::test::ScratchFolder folder, cache;
  ComPtr<qv::ISyncPhysicalSystem> storage;
  ComPtr<qv::ISyncBuffer> buffer;
};

TEST_F(MetadataChunkOperationTest, AGetDownloadsExactlyTheChunkFilesInListingOrder) {
  for (const char* name : {"a.mce", "B.MCE", "c.mce.part", "metadata.xml", "xmce", "e.mcex"})
    WriteFile(folder / ("_QUELVAR/" + std::string(name)), std::string("chunk ") + name);
  // The name fits a chunk but it belongs to a folder, so it must not be downloaded.
  fs::create_directories(folder / "_QUELVAR/d.mce");
  std::vector<std::string> expected;
  for (const std::string& name : ListingOrder())
    if (name == "a.mce" || name == "B.MCE" || name == "c.mce.part") expected.push_back(name);
  // Without this, a failed listing would give an empty expectation that an empty result could
  // match.
  ASSERT_EQ(expected.size(), 3u);

  OperationUnderJob<CSlnManageMetadataChunks> run;
  run->m_bGetChunks = 1;
  run->m_bLogActionDone = 1;
  ASSERT_TRUE(Ends(run));
  EXPECT_EQ(run->CurrentState(), 4096);
  EXPECT_EQ(run->m_lChunkNames, expected);
  std::set<std::string> cached;
  for (const auto& entry : fs::directory_iterator(cache / "tree"))
    cached.insert(entry.path().filename().string());
  // Compared as sets because directory iteration has no fixed order; the listing order is checked
  // on m_lChunkNames above.
  EXPECT_EQ(cached, std::set<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(ReadFile(cache / "tree/B.MCE"), "chunk B.MCE");
  EXPECT_EQ(fs::status(cache / "tree").permissions() & fs::perms::all, fs::perms::owner_all);
  // The line logged for the done action comes last, with severity 2000. The failing write below
  // checks that no such line appears.
  EXPECT_EQ(run.host->lines.back().severity, 2000);
  EXPECT_FALSE(context.HasError());
}

TEST_F(MetadataChunkOperationTest, AGetWithoutAMetadataFolderFindsNoChunks) {
  fs::remove_all(folder / "_QUELVAR");
  OperationUnderJob<CSlnManageMetadataChunks> run;
  run->m_bGetChunks = 1;
  // A name left from before must be cleared even when there is no folder to list.
  run->m_lChunkNames = {"stale.mce"};
  ASSERT_TRUE(Ends(run));
  EXPECT_EQ(run->CurrentState(), 4096);
  EXPECT_TRUE(run->m_lChunkNames.empty());
  EXPECT_FALSE(fs::exists(cache / "tree"));
}

TEST_F(MetadataChunkOperationTest, ARemoveWritesTheMetadataThenDeletesOnlyTheNamedChunks) {
  for (const char* name : {"a.mce", "B.MCE"})
    WriteFile(folder / ("_QUELVAR/" + std::string(name)), "chunk");
  fs::create_directories(cache / "tree");
  WriteFile(cache / "tree/defch", "local");
  // The cases run in turn on the same files. An empty list writes the metadata and keeps a.mce and
  // the cache. The second list deletes both, and gone.mce, which does not exist, is no failure.
  const struct {
    std::vector<std::string> names;
    bool aLeft, cacheLeft;
  } cases[] = {{{}, true, true}, {{"a.mce", "gone.mce"}, false, false}};
  for (const auto& c : cases) {
    OperationUnderJob<CSlnManageMetadataChunks> run;
    run->m_lChunkNames = c.names;
    run->SetDataValue(Document("<metadata/>"));
    ASSERT_TRUE(Ends(run));
    EXPECT_EQ(run->CurrentState(), 4096);
    EXPECT_EQ(ReadFile(folder / "_QUELVAR/metadata.xml"), "<metadata/>");
    EXPECT_EQ(fs::exists(folder / "_QUELVAR/a.mce"), c.aLeft);
    EXPECT_TRUE(fs::exists(folder / "_QUELVAR/B.MCE"));
    EXPECT_EQ(fs::exists(cache / "tree"), c.cacheLeft);
  }
  EXPECT_FALSE(context.HasError());
}

TEST_F(MetadataChunkOperationTest, AFailedWriteDeletesNothingAndGoesToTheRules) {
  WriteFile(folder / "_QUELVAR/a.mce", "chunk");
  fs::create_directories(cache / "tree");
  WriteFile(cache / "tree/defch", "local");
  // A folder with content stands where the metadata file belongs, so the write cannot succeed.
  fs::create_directories(folder / "_QUELVAR/metadata.xml/inside");
  OperationUnderJob<CSlnManageMetadataChunks> run;
  run->m_lChunkNames = {"a.mce"};
  run->m_bLogActionDone = 1;
  run->SetDataValue(Document("<metadata/>"));
  ASSERT_TRUE(Ends(run));
  EXPECT_EQ(run->CurrentState(), 4095);
  EXPECT_EQ(qv::test::QuestionButtons(run.operation.Peek()),
            (std::vector<CID>{COMMAND_SKIP, COMMAND_RETRY}));
  // The chunk and the cache survive because deleting comes after the write. The other order would
  // lose chunks whose content the metadata had not yet taken over.
  EXPECT_TRUE(fs::exists(folder / "_QUELVAR/a.mce"));
  EXPECT_TRUE(fs::exists(cache / "tree/defch"));
  for (const auto& line : run.host->lines) EXPECT_NE(line.severity, 2000) << line.text;
  EXPECT_FALSE(context.HasError());
}

TEST_F(MetadataChunkOperationTest, AChunkNameIsAPlainNameEndingInTheChunkSuffix) {
  // The suffix matches in either case and may be followed by another dot and ending, but not by
  // more letters: x.mce.tmp passes and x.mcex does not.
  for (const char* name : {"x.mce", "X.MCE", "x.mce.tmp"})
    EXPECT_TRUE(CSlnManageMetadataChunks::IsChunkFileName(name)) << name;
  // Names with a separator, and "..", are refused because they could lead out of the folder they
  // are joined to.
  for (const char* name : {"mce", "x.mcex", "xmce", "../x.mce", "a/b.mce", ".."})
    EXPECT_FALSE(CSlnManageMetadataChunks::IsChunkFileName(name)) << name;
}

}  // namespace
