// The Google Drive backend on the cloud fixture: the refresh of every open
// (a new token published, a refused one failing clearly), titles whose case
// counts, a root that does not exist yet, replaced files that are never
// lost, requests per new file, and peers that fail in mid-transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "CloudTestSupport.h"
#include "RemoteBackendSupport.h"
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

// Drives the Google Drive backend through its public calls while a local fixture plays the service
// and keeps the files in a scratch folder. SetUp points the fixture at that folder, then a test
// places files there, may order faults through Control, and opens a backend. Results are checked
// from both sides: through the backend with List and Read, and on disk with ServedNames and
// ReadFile. The fixture is held by reference and outlives the test, so it has to be Reset before
// use.
class GoogleDriveBackend : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasProgram(test::kPython) || !HasProgram("openssl"))
      GTEST_SKIP() << "python3 and openssl run the cloud fixture";
    ASSERT_TRUE(cloud.Started()) << cloud.SkipReason();
    cloud.Reset(served.Path());
  }

  ComPtr<ISyncPhysicalSystem> Open(std::initializer_list<const char*> folders = {}) {
    return Opened(NewCloudBackend(storage_type::kGoogleDrive, folders));
  }

  static ComPtr<ISyncPathAttribute> Root(ISyncPhysicalSystem* system) {
    ComPtr<ISyncPathAttribute> root;
    EXPECT_EQ(system->GetSpecialPath(0, root.Out()), S_OK);
    return root;
  }

  // Downloads into a scratch folder of its own and returns the bytes. A failed download gives
  // "(failed)", which no test uses as content, so it cannot pass for an empty file.
  static std::string Read(ISyncPhysicalSystem* system, ISyncPathAttribute* path) {
    ScratchFolder into;
    if (Failed(system->GetItem(path, (into / "got").c_str()))) return "(failed)";
    return ReadFile(into / "got");
  }

  // Names directly inside the folder, not those deeper down. The "_QUELVAR" entry is left out so
  // that tests can compare with exactly the names they expect.
  std::set<std::string> ServedNames(const std::string& below = "") {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(served / below))
      if (entry.path().filename() != "_QUELVAR") names.insert(entry.path().filename());
    return names;
  }

  CloudFixture& cloud = TheCloudFixture();
  ScratchFolder served;
};

TEST_F(GoogleDriveBackend, EveryOpenRefreshesAndANewTokenIsPublished) {
  auto same = NewCloudBackend(storage_type::kGoogleDrive);
  ComPtr<ISyncItemCharacteristics> root;
  EXPECT_EQ(same->OpenSession(root.Out(), nullptr), S_OK) << "the token in force came back";
  ComPtr<ISyncAttribute> folds;
  // The result code is ignored; an absent element leaves the pointer null, and that absence is
  // what marks names as case-sensitive.
  QueryAs<ISyncAttributeMap>(same)->GetElement(kSessionCaseInsensitiveNames, folds.Out());
  EXPECT_FALSE(folds) << "titles are case-sensitive";
  EXPECT_EQ(same->CloseSession(1), S_OK);

  // Control takes bare JSON members without the outer braces.
  cloud.Control(R"("faults": [{"kind": "expire"}])");
  WriteFile(served / "seen", "x");
  auto renewed = NewCloudBackend(storage_type::kGoogleDrive);
  // kSyncTokensRefreshed is a result of its own, apart from S_OK, so a caller can tell that the
  // token it holds has been replaced.
  EXPECT_EQ(renewed->OpenSession(root.Out(), nullptr), kSyncTokensRefreshed)
      << PublishedDescription();
  ComPtr<ISyncAttribute> access;
  // The new token is read from the backend's own attribute map, under the same key the location
  // used to supply the old one.
  ASSERT_EQ(QueryAs<ISyncAttributeMap>(renewed)->GetElement(::AccessToken, access.Out()), S_OK);
  EXPECT_EQ(TextOf(access.Get()), "renewed-access-1");
  EXPECT_EQ(List(renewed.Get(), Root(renewed.Get()).Get()), std::set<std::string>{"seen"});

  // The odd token text gives the check below something to search for: neither part of it nor the
  // client secret may turn up in the error description.
  auto refused = NewCloudBackend(storage_type::kGoogleDrive, {}, "AT", "revoked 9c2e");
  EXPECT_EQ(refused->OpenSession(root.Out(), nullptr), E_UNEXP_NET_ERR);
  const PublishedError failed = TakePublishedError();
  EXPECT_EQ(failed.label, "gdrive::OpenSession::Start");
  EXPECT_NE(failed.description.find("Authentication data has expired"), std::string::npos);
  for (const char* secret : {"9c2e", CloudFixture::kClientSecret})
    EXPECT_EQ(failed.description.find(secret), std::string::npos) << secret;
}

TEST_F(GoogleDriveBackend, AMissingRootListsEmptyAndTheFirstWriteMakesItFromTheTop) {
  std::filesystem::create_directories(served / "Photos");
  // Differs from the wanted folder in case alone. If titles were compared without case, the file
  // could land here beside "kept".
  std::filesystem::create_directories(served / "photos");
  WriteFile(served / "photos/kept", "k");
  const auto system = Open({"Photos", "2019"});
  // "2019" does not exist yet; that reads as an empty root, not as an error, and listing it must
  // not be what creates it.
  EXPECT_TRUE(List(system.Get(), Root(system.Get()).Get()).empty());
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"a.jpg"}).Get(), BufferOf("jpeg").Get()), S_OK)
      << PublishedDescription();
  EXPECT_EQ(ReadFile(served / "Photos/2019/a.jpg"), "jpeg") << "the title of that case is taken";
  // Still two folders: the write reused "Photos" and added only "2019" below it. Drive allows
  // several items of one title, so a careless create would not be refused.
  EXPECT_EQ(ServedNames(), (std::set<std::string>{"Photos", "photos"}));
  EXPECT_EQ(ServedNames("photos"), std::set<std::string>{"kept"});
  ComPtr<ISyncAttribute> shown;
  ASSERT_EQ(system->GetHumanReadablePath(Path(system.Get(), {"a.jpg"}).Get(), shown.Out()), S_OK);
  EXPECT_EQ(TextOf(shown.Get()), "https://www.googleapis.com/Photos/2019/a.jpg");
}

TEST_F(GoogleDriveBackend, AReplaceWhoseUploadFailsLeavesTheOldFileListedAndReadable) {
  WriteFile(served / "report.txt", "old report");
  const auto system = Open();
  ScratchFolder local;
  WriteFile(local / "new", "new report");
  const auto path = Path(system.Get(), {"report.txt"});
  // The match picks the requests that carry upload_id, which belong to the upload itself, so the
  // replace breaks after it has begun.
  cloud.Control(R"("faults": [{"kind": "status", "status": 500, "match": "upload_id="}])");
  EXPECT_NE(system->PutItem((local / "new").c_str(), path.Get()), S_OK);
  SetErrorInfo(nullptr);
  EXPECT_EQ(List(system.Get(), Root(system.Get()).Get()), std::set<std::string>{"report.txt"});
  EXPECT_EQ(Read(system.Get(), path.Get()), "old report");
  // The same call goes through without a Reset in between. One name afterwards shows that the
  // failed attempt left no second file behind.
  ASSERT_EQ(system->PutItem((local / "new").c_str(), path.Get()), S_OK) << PublishedDescription();
  EXPECT_EQ(ServedNames(), std::set<std::string>{"report.txt"});
  EXPECT_EQ(ReadFile(served / "report.txt"), "new report");
}

TEST_F(GoogleDriveBackend, ANewFileCostsAtMostFourRequestsAndANewFolderOneMore) {
  const auto system = Open({"sync"});
  // Opens and lists first so that the session's own requests are made before ForgetRequests. The
  // root "sync" is still missing and must be made by the first write.
  EXPECT_TRUE(List(system.Get(), Root(system.Get()).Get()).empty());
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
  // With 4 folders of 5 files the limit is 4 * 20 + 4 + 2 = 86 requests. The printed figure takes
  // off one request per folder and one more, so 85 requests would show as 4.
  EXPECT_LE(requests, static_cast<size_t>(4 * kFolders * kFiles + kFolders + 2)) << requests;
  std::cout << "requests per new file: "
            << static_cast<double>(requests - kFolders - 1) / (kFolders * kFiles) << "\n";
}

TEST_F(GoogleDriveBackend, PeersThatFailMidTransferLoseNothing) {
  // Shortens the idle limit so that the "stall" round gives up soon instead of holding up the
  // test.
  ScopedEnvironment idle("QUELVAR_HTTP_IDLE_SECONDS", "2");
  const std::string old = "the service's own bytes";
  ScratchFolder local;
  WriteFile(local / "upload", std::string(300000, 'n'));
  // The JSON objects are left open on purpose. The loop adds the match and the closing brackets,
  // so the first becomes "faults": [{"kind": "short", "match": "/d/"}].
  const char* faults[] = {R"({"kind": "short")", R"({"kind": "drop")", R"({"kind": "stall")",
                          R"({"kind": "status", "status": 500)",
                          R"({"kind": "status", "status": 503)"};
  for (const char* fault : faults) {
    cloud.Reset(served.Path());
    // Written anew in each round, since an upload that succeeded in the round before would have
    // replaced it.
    WriteFile(served / "kept", old);
    const auto system = Open();
    const auto kept = Path(system.Get(), {"kept"});
    EXPECT_EQ(List(system.Get(), Root(system.Get()).Get()), std::set<std::string>{"kept"});
    std::string control = std::string("\"faults\": [") + fault + R"(, "match": "/d/"}])";
    cloud.Control(control);
    // Old content in the target shows what a failed download leaves: the file must end up empty,
    // holding neither "before" nor part of the new bytes.
    WriteFile(local / "got", "before");
    EXPECT_EQ(system->GetItem(kept.Get(), (local / "got").c_str()), E_UNEXP_NET_ERR) << control;
    EXPECT_EQ(ReadFile(local / "got"), "") << control;
    const PublishedError failed = TakePublishedError();
    EXPECT_EQ(failed.label, "gdrive::getitem") << control;
    EXPECT_FALSE(failed.description.empty()) << control;
    control = std::string("\"faults\": [") + fault + R"(, "match": "upload_id="}])";
    cloud.Control(control);
    const HRESULT put = system->PutItem((local / "upload").c_str(), kept.Get());
    // Taken before the Read below, which may publish an error of its own.
    const std::string description = TakePublishedError().description;
    const std::string now = ReadFile(served / "kept");
    // The put may fail or may recover, and both are accepted. What must not happen is a mixture:
    // the file is either wholly old or wholly the 300000 uploaded bytes.
    EXPECT_TRUE(now == old || now == ReadFile(local / "upload")) << control;
    if (put != S_OK) {
      // A put that reports failure must have left the old content in place, also as seen through
      // the backend.
      EXPECT_EQ(Read(system.Get(), kept.Get()), old) << control;
    }
    EXPECT_EQ(description.find("OAuth"), std::string::npos) << control;
    system->CloseSession(1);
  }
}

TEST_F(GoogleDriveBackend, TwentyThousandEntriesListWholeOverManyPages) {
  std::filesystem::create_directories(served / "many");
  constexpr int kEntries = 20000;
  for (int i = 0; i < kEntries; ++i) WriteFile(served / ("many/" + std::to_string(i)), "");
  // At 1000 entries a page the listing needs at least 20 pages, so an early stop would show in the
  // count.
  cloud.Control(R"("page_size": 1000)");
  const auto system = Open();
  const auto listed = List(system.Get(), Path(system.Get(), {"many"}).Get());
  // The names are collected in a set, so an entry delivered twice cannot make up for a lost one.
  EXPECT_EQ(listed.size(), static_cast<size_t>(kEntries));
  EXPECT_TRUE(listed.contains("19999"));
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"many", "12345"}).Get(), item.Out()),
            S_OK);
}

}  // namespace
}  // namespace qv::test
