// The Box backend on the cloud fixture: the session's tokens (renewed ones
// published, a refused renewal a refused open), a root that does not exist
// yet, replaced files that are never lost, names without letter case,
// identifiers another client made stale, requests per new file, and peers
// that fail in the middle of a transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "CloudTestSupport.h"
#include "RemoteBackendSupport.h"
#include "platform/ComConnectionPoints.h"
#include "storage/StorageKinds.h"
#include "storage/StorageResults.h"
#include "storage/local/FileSystemDrive.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv::test {
namespace {

// Drives the Box backend through the sync interfaces and checks it from both sides: by its
// results, errors and progress reports, and by the files in the folder the fixture serves. Tests
// plant or read files there directly, so a wrong answer from the backend cannot hide a wrong state
// on the service. Faults are set with cloud.Control, after the open where the open should pass and
// before it where the open is the subject. The shared fixture must be reset to the test's folder
// before any backend is opened.
class CProgressSink final : public ComObject<ISyncPhysicalSystemEvents> {
 public:
  // The running totals in the order they were reported, so a test can compare the whole sequence
  // and not just the last value.
  std::vector<uint64_t> done;
  // The first argument is ignored. The second is read through at once, so the caller must pass a
  // valid pointer.
  HRESULT OnProgress(const uint64_t*, const uint64_t* bytes) override {
    done.push_back(*bytes);
    return 0;
  }
};

class BoxBackend : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasProgram(test::kPython) || !HasProgram("openssl"))
      GTEST_SKIP() << "python3 and openssl run the cloud fixture";
    ASSERT_TRUE(cloud.Started()) << cloud.SkipReason();
    cloud.Reset(served.Path());
  }

  // For tests that need a plain, successful open. Tests that expect another answer from
  // OpenSession call NewCloudBackend and open the session themselves.
  ComPtr<ISyncPhysicalSystem> Open(std::initializer_list<const char*> folders = {}) {
    return Opened(NewCloudBackend(storage_type::kBox, folders));
  }

  static ComPtr<ISyncPathAttribute> Root(ISyncPhysicalSystem* system) {
    ComPtr<ISyncPathAttribute> root;
    EXPECT_EQ(system->GetSpecialPath(0, root.Out()), S_OK);
    return root;
  }

  // A failure comes back as a text no test file holds, so the caller's comparison fails and shows
  // it. The content is read into the return value before the scratch folder goes out of scope.
  static std::string Read(ISyncPhysicalSystem* system, ISyncPathAttribute* path) {
    ScratchFolder into;
    if (Failed(system->GetItem(path, (into / "got").c_str()))) return "(failed)";
    return ReadFile(into / "got");
  }

  // The names in the served folder, its state folder left out.
  std::set<std::string> ServedNames(const std::string& below = "") {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(served / below))
      if (entry.path().filename() != "_QUELVAR") names.insert(entry.path().filename());
    return names;
  }

  CloudFixture& cloud = TheCloudFixture();
  ScratchFolder served;
};

TEST_F(BoxBackend, ARenewalOnOpenPublishesTheTokensAndARefusedOneRefusesTheOpen) {
  cloud.Control(R"("faults": [{"kind": "expire"}])");
  auto system = NewCloudBackend(storage_type::kBox);
  ASSERT_TRUE(system);
  ComPtr<ISyncItemCharacteristics> root;
  // The open succeeds, but with a code of its own in place of S_OK, which tells the caller that
  // the tokens it has stored are out of date. The session is usable: the close below answers S_OK.
  EXPECT_EQ(system->OpenSession(root.Out(), nullptr), kSyncTokensRefreshed)
      << PublishedDescription();
  const auto map = QueryAs<ISyncAttributeMap>(system);
  ComPtr<ISyncAttribute> access, refresh;
  ASSERT_EQ(map->GetElement(::AccessToken, access.Out()), S_OK);
  ASSERT_EQ(map->GetElement(::RefreshToken, refresh.Out()), S_OK);
  EXPECT_EQ(TextOf(access.Get()), "renewed-access-1");
  EXPECT_EQ(TextOf(refresh.Get()), "renewed-refresh-1");
  EXPECT_EQ(system->CloseSession(1), S_OK);

  // A sign-in the service no longer takes: the open is refused as such,
  // with no session and nothing published.
  auto spent = NewCloudBackend(storage_type::kBox, {}, "stale access 41d8", "revoked 9c2e");
  ASSERT_TRUE(spent);
  // Without this, an error left from before could show up in the empty-label check below.
  SetErrorInfo(nullptr);
  EXPECT_EQ(spent->OpenSession(root.Out(), nullptr), kSyncAuthenticationFailed);
  // Starts at a value the call is not expected to give, so the 0 below must have been written by
  // IsSessionOpened.
  int32_t opened = -1;
  spent->IsSessionOpened(&opened);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(TakePublishedError().label, "");

  // A web host that cannot be reached is no refusal: it is a network error.
  cloud.Control(R"("faults": [{"kind": "drop", "count": 20, "host": "account.box.test"}])");
  // The fault is bound to one host and lasts for 20 requests, so trying again a few times does not
  // get past it.
  auto unreachable = NewCloudBackend(storage_type::kBox, {}, "stale access 41d8", "RT");
  ASSERT_TRUE(unreachable);
  EXPECT_EQ(unreachable->OpenSession(root.Out(), nullptr), E_UNEXP_NET_ERR);
  const PublishedError failed = TakePublishedError();
  EXPECT_EQ(failed.label, "box::OpenSession::Start");
  // The last characters of each token are searched for, so a token shown only in part, with its
  // beginning cut off, is found too.
  for (const char* secret : {"41d8", "9c2e", CloudFixture::kClientSecret})
    EXPECT_EQ(failed.description.find(secret), std::string::npos) << secret;
}

TEST_F(BoxBackend, AMissingRootListsEmptyAndTheFirstWriteMakesItFromTheTop) {
  std::filesystem::create_directories(served / "Photos");
  WriteFile(served / "Photos/kept", "k");
  const auto system = Open({"photos", "2019", "June"});
  // Listing a root that is not there gives no entries and no failure, and the folder is not made
  // for it: that is left to the first write.
  EXPECT_TRUE(List(system.Get(), Root(system.Get()).Get()).empty());
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"a.jpg"}).Get(), BufferOf("jpeg").Get()), S_OK)
      << PublishedDescription();
  EXPECT_EQ(ReadFile(served / "Photos/2019/June/a.jpg"), "jpeg")
      << "the folder that exists is taken whatever its letter case";
  // A second folder "photos" beside "Photos" would show here, as the set is compared exactly and
  // with letter case.
  EXPECT_EQ(ServedNames(), std::set<std::string>{"Photos"});
  EXPECT_EQ(ServedNames("Photos"), (std::set<std::string>{"2019", "kept"}));
  ComPtr<ISyncAttribute> shown;
  ASSERT_EQ(system->GetHumanReadablePath(Path(system.Get(), {"a.jpg"}).Get(), shown.Out()), S_OK);
  // The shown path keeps the spelling of the location, "photos", although the service's folder is
  // called "Photos".
  EXPECT_EQ(TextOf(shown.Get()), "https://box.com/photos/2019/June/a.jpg");
}

TEST_F(BoxBackend, AReplacedFileIsNeverLostAndNamesIgnoreLetterCase) {
  WriteFile(served / "Report.txt", "old report");
  const auto system = Open();
  ScratchFolder local;
  WriteFile(local / "new", "new report");
  const auto path = Path(system.Get(), {"report.TXT"});
  // The upload fails: the old file is back under its name, whole.
  cloud.Control(R"("faults": [{"kind": "status", "status": 500, "match": "/files/content"}])");
  // Replacing must not give up the old file before the new one has arrived, so a failed upload has
  // to end with the old name and bytes in place.
  EXPECT_NE(system->PutItem((local / "new").c_str(), path.Get()), S_OK);
  SetErrorInfo(nullptr);
  EXPECT_EQ(ServedNames(), std::set<std::string>{"Report.txt"});
  EXPECT_EQ(ReadFile(served / "Report.txt"), "old report");
  // Read through the same session, so whatever it remembers about the file must still lead to it
  // after the failed replacement.
  EXPECT_EQ(Read(system.Get(), path.Get()), "old report");
  // It succeeds: one file of that name, the new bytes under the name asked.
  ASSERT_EQ(system->PutItem((local / "new").c_str(), path.Get()), S_OK) << PublishedDescription();
  // The new file takes the letter case that was asked for, so "Report.txt" is gone and
  // "report.TXT" stands alone.
  EXPECT_EQ(ServedNames(), std::set<std::string>{"report.TXT"});
  EXPECT_EQ(ReadFile(served / "report.TXT"), "new report");

  ComPtr<ISyncAttribute> folds;
  ASSERT_EQ(
      QueryAs<ISyncAttributeMap>(system)->GetElement(kSessionCaseInsensitiveNames, folds.Out()),
      S_OK);
  uint64_t flag = 0;
  QueryAs<ISyncNumberAttribute>(folds)->Get(&flag);
  EXPECT_EQ(flag, 1u);
}

TEST_F(BoxBackend, AnIdentifierAnotherClientMadeStaleIsResolvedOnceMore) {
  WriteFile(served / "shared", "first");
  const auto mine = Open();
  // The listing lets this session learn the file's identifier, which the delete and rewrite by the
  // other session then make stale.
  EXPECT_EQ(List(mine.Get(), Root(mine.Get()).Get()), std::set<std::string>{"shared"});
  const auto theirs = Open();
  ASSERT_EQ(theirs->DeleteItem(Path(theirs.Get(), {"shared"}).Get(), nullptr), S_OK);
  ASSERT_EQ(theirs->WriteItem(Path(theirs.Get(), {"shared"}).Get(), BufferOf("second").Get()),
            S_OK);
  // The name is the same but the file behind it is new. The read must look the name up again
  // instead of failing on the old identifier.
  EXPECT_EQ(Read(mine.Get(), Path(mine.Get(), {"shared"}).Get()), "second");
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(mine->GetItemCharacteristics(Path(mine.Get(), {"shared"}).Get(), item.Out()), S_OK);
  ASSERT_EQ(theirs->DeleteItem(Path(theirs.Get(), {"shared"}).Get(), nullptr), S_OK);
  // This time looking again finds nothing. The expected value is Win32 error 3, path not found, as
  // an HRESULT, so a stale identifier ends as a missing item and not as a network error.
  EXPECT_EQ(mine->GetItemCharacteristics(Path(mine.Get(), {"shared"}).Get(), item.Out()),
            static_cast<HRESULT>(0x80070003));
}

TEST_F(BoxBackend, ANewFileCostsAtMostThreeRequestsAndANewFolderOneMore) {
  const auto system = Open({"sync"});
  EXPECT_TRUE(List(system.Get(), Root(system.Get()).Get()).empty());
  // Leaves the requests of the open and the listing out of the count, so that only the writes are
  // measured.
  cloud.ForgetRequests();
  constexpr int kFolders = 4, kFiles = 5;
  for (int folder = 0; folder < kFolders; ++folder)
    for (int file = 0; file < kFiles; ++file) {
      const std::string name = "f" + std::to_string(file);
      ASSERT_EQ(system->WriteItem(Path(system.Get(), {"d" + std::to_string(folder), name}).Get(),
                                  BufferOf(name).Get()),
                S_OK)
          << PublishedDescription();
    }
  const size_t requests = cloud.Requests().size();
  // The location's folder is made once, on the first write.
  EXPECT_LE(requests, static_cast<size_t>(3 * kFolders * kFiles + kFolders + 2)) << requests;
  // The average leaves out one request for each folder and one for the location's folder. At the
  // limit of 66 it would print 61 / 20 = 3.05.
  std::cout << "requests per new file: "
            << static_cast<double>(requests - kFolders - 1) / (kFolders * kFiles) << "\n";
}

TEST_F(BoxBackend, PeersThatFailMidTransferLoseNothing) {
  ScopedEnvironment idle("QUELVAR_HTTP_IDLE_SECONDS", "2");
  const std::string old = "the service's own bytes";
  ScratchFolder local;
  WriteFile(local / "upload", std::string(300000, 'n'));
  // The objects are left without their closing brace, so that the loop can add a "match" to each
  // and aim the same fault at the download first and the upload second.
  const char* faults[] = {R"({"kind": "short")", R"({"kind": "drop")", R"({"kind": "stall")",
                          R"({"kind": "status", "status": 500)",
                          R"({"kind": "status", "status": 503)"};
  for (const char* fault : faults) {
    cloud.Reset(served.Path());
    // Written afresh in each round, because an upload of the round before may have replaced it.
    WriteFile(served / "kept", old);
    const auto system = Open();
    const auto kept = Path(system.Get(), {"kept"});
    // Listing before the fault is set shows that the session works and sees the file, so the
    // failures below come from the transfer.
    EXPECT_EQ(List(system.Get(), Root(system.Get()).Get()), std::set<std::string>{"kept"});
    // The download's content, then the upload.
    std::string control = std::string("\"faults\": [") + fault + R"(, "match": "/d/"}])";
    cloud.Control(control);
    WriteFile(local / "got", "before");
    EXPECT_EQ(system->GetItem(kept.Get(), (local / "got").c_str()), E_UNEXP_NET_ERR) << control;
    // The local file held "before". After a failed download it is empty: neither its old text nor
    // part of the new bytes may pass for the file.
    EXPECT_EQ(ReadFile(local / "got"), "") << control;
    const PublishedError failed = TakePublishedError();
    EXPECT_EQ(failed.label, "box::getitem") << control;
    EXPECT_FALSE(failed.description.empty()) << control;
    control = std::string("\"faults\": [") + fault + R"(, "match": "/api/2.0/files/content"}])";
    cloud.Control(control);
    const HRESULT put = system->PutItem((local / "upload").c_str(), kept.Get());
    const std::string description = TakePublishedError().description;
    // Read from the served folder and not through the backend, whose answer could itself meet the
    // fault.
    const std::string now = ReadFile(served / "kept");
    EXPECT_TRUE(now == old || now == ReadFile(local / "upload")) << control;
    // The upload may fail or get through on another try, so no fixed result is expected. The rule
    // is that S_OK and changed bytes go together: a failure reported for a replaced file, or
    // success for an untouched one, both break it.
    EXPECT_EQ(put == S_OK, now != old) << control << ": " << description;
    // No helper file or renamed old copy may stay behind, whichever way the upload ended.
    EXPECT_EQ(ServedNames(), std::set<std::string>{"kept"}) << control;
    EXPECT_EQ(description.find("Bearer"), std::string::npos) << control;
    system->CloseSession(1);
  }
}

TEST_F(BoxBackend, TwentyThousandEntriesListWholeOverManyPages) {
  std::filesystem::create_directories(served / "many");
  constexpr int kEntries = 20000;
  for (int i = 0; i < kEntries; ++i) WriteFile(served / ("many/" + std::to_string(i)), "");
  // At 1000 entries a page the 20000 names need at least 20 pages, so the listing has to follow
  // the service from page to page.
  cloud.Control(R"("page_size": 1000)");
  const auto system = Open();
  const auto listed = List(system.Get(), Path(system.Get(), {"many"}).Get());
  // The names are gathered in a set, where an entry listed twice counts once, so the full size
  // means that no name was left out.
  EXPECT_EQ(listed.size(), static_cast<size_t>(kEntries));
  EXPECT_TRUE(listed.contains("19999"));
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"many", "12345"}).Get(), item.Out()),
            S_OK);
}

TEST_F(BoxBackend, AnUploadReportsItsProgressEvery204800BytesAndAtItsEnd) {
  const auto system = Open();
  ComPtr<CProgressSink> sink(NewComObject<CProgressSink>());
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(QueryAs<IConnectionPointContainer>(system)->FindConnectionPoint(
                IID_ISyncPhysicalSystemEvents, point.Out()),
            S_OK);
  uint32_t cookie = 0;
  // The sink is connected before the write, or the early reports would be missed. The test keeps
  // its own reference and can read the totals afterwards.
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"big"}).Get(),
                              BufferOf(std::string(1000000, 'b')).Get()),
            S_OK);
  // The reports are running totals. The first one past 204800 comes at 262144, the next ones
  // follow at the same distance, and the last 213568 bytes bring the total to 1000000.
  EXPECT_EQ(sink->done, (std::vector<uint64_t>{262144, 524288, 786432, 1000000}));
}

}  // namespace
}  // namespace qv::test
