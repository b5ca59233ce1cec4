// The OneDrive and Dropbox backends on the cloud fixture: what counts as
// missing and what as failed, the root of the drive as the location's root,
// the shown path, names matched in any case, and tokens: renewed ones reach
// the backend's attribute map, refused ones fail clearly, and no token ever
// shows in an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CloudTestSupport.h"
#include "RemoteBackendSupport.h"
#include "net/DropboxEngine.h"
#include "net/OneDriveEngine.h"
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

// Runs one set of tests over two cloud services, with a case record supplying what differs: the
// storage type, the beginning of error labels, the shown host, whether tokens are renewed, and the
// request targets that faults should hit. Each test resets the shared fixture to its own folder,
// opens a backend, sets faults and compares the backend's answers with the files in that folder.
// Where the services differ in behaviour, a test branches on the record. A separate test at the
// end covers uploads that only OneDrive is put through.
struct CloudCase {
  // Also becomes the end of the test's name, where GoogleTest takes only letters, digits and
  // underscores.
  const char* name;
  uint32_t type;
  const char* tag;  // the labels' beginning
  const char* shownHost;
  // Chooses the expected outcome when an access token goes stale: a renewed pair in the attribute
  // map, or a clear failure with nothing published.
  bool renewsTokens;
  const char* downloadRequest;  // what the target of each kind of request holds
  const char* uploadRequest;
  // Matches the request that puts the old item aside as a version, so a test can make just that
  // step fail.
  const char* versionRequest;
};

// GoogleTest finds this by the argument's type and prints the name in its messages. Without it a
// failing case would show as the raw bytes of the record, so it has to stay in the same namespace
// as CloudCase.
void PrintTo(const CloudCase& which, std::ostream* out) { *out << which.name; }

class CloudBackend : public testing::TestWithParam<CloudCase> {
 protected:
  void SetUp() override {
    if (!HasProgram(test::kPython) || !HasProgram("openssl"))
      GTEST_SKIP() << "python3 and openssl run the cloud fixture";
    ASSERT_TRUE(cloud.Started()) << cloud.SkipReason();
    // The fixture is shared by the tests, so this is also what keeps a fault left by one test from
    // reaching the next.
    cloud.Reset(served.Path());
  }

  ComPtr<ISyncPhysicalSystem> Open(std::initializer_list<const char*> folders = {}) {
    return Opened(NewCloudBackend(GetParam().type, folders));
  }

  static ComPtr<ISyncPathAttribute> Root(ISyncPhysicalSystem* system) {
    ComPtr<ISyncPathAttribute> root;
    EXPECT_EQ(system->GetSpecialPath(0, root.Out()), S_OK);
    return root;
  }

  // The names in the served folder, its state folder left out.
  static std::set<std::string> ScratchNames(const ScratchFolder& folder) {
    std::set<std::string> names;
    for (const std::string& name : folder.Names())
      if (name != "_QUELVAR") names.insert(name);
    return names;
  }

  // For the tag "onedrive" and "::getitemchar" this gives "onedrive::getitemchar".
  std::string Label(const std::string& what) const { return std::string(GetParam().tag) + what; }

  CloudFixture& cloud = TheCloudFixture();
  ScratchFolder served;
};

TEST_P(CloudBackend, OnlyWhatTheServiceSaysIsMissingIsMissing) {
  const auto system = Open();
  ComPtr<ISyncItemCharacteristics> item;
  SetErrorInfo(nullptr);
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"nothing"}).Get(), item.Out()),
            E_PATH_NOT_FOUND);
  EXPECT_EQ(TakePublishedError().label, "") << "a missing item is no error";
  EXPECT_EQ(system->DeleteItem(Path(system.Get(), {"nothing"}).Get(), nullptr), S_OK);
  EXPECT_EQ(TakePublishedError().label, "");
  // A folder that does not exist lists as empty, with no error from the search.
  EXPECT_TRUE(List(system.Get(), Path(system.Get(), {"no folder"}).Get()).empty());

  // An unavailable service, a dropped connection and another conflict fail.
  for (const char* fault : {R"({"kind": "status", "status": 503, "count": 5})",
                            R"({"kind": "drop", "count": 5})",
                            R"({"kind": "status", "status": 409, "count": 5})"}) {
    // Each fault covers five requests, so a few repeated tries still meet it and the call has to
    // report a failure.
    cloud.Control(std::string("\"faults\": [") + fault + "]");
    // The 409 matters most: Dropbox answers a missing path with that status too, so the status
    // alone must not be read as "missing". Only the service's own word for it may.
    EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"nothing"}).Get(), item.Out()),
              E_UNEXP_NET_ERR)
        << fault;
    const PublishedError error = TakePublishedError();
    EXPECT_EQ(error.label, Label("::getitemchar")) << fault;
    EXPECT_FALSE(error.description.empty()) << fault;
    // Drops what is left of the fault's five uses, so the next round starts with its own fault
    // alone.
    cloud.Reset(served.Path());
  }
}

TEST_P(CloudBackend, TheDrivesRootIsTheLocationsRootAndPathsShowTheServiceHost) {
  std::filesystem::create_directories(served / "Photos/2019");
  WriteFile(served / "Photos/2019/a.jpg", "jpeg");
  const auto system = Open({"Photos"});
  // The names are relative to the location: with "Photos" as its folder the root shows "2019" and
  // not "Photos" itself.
  EXPECT_EQ(List(system.Get(), Root(system.Get()).Get()), std::set<std::string>{"2019"});
  ComPtr<ISyncAttribute> shown;
  ASSERT_EQ(system->GetHumanReadablePath(Path(system.Get(), {"2019", "a.jpg"}).Get(), shown.Out()),
            S_OK);
  EXPECT_EQ(TextOf(shown.Get()),
            std::string("https://") + GetParam().shownHost + "/Photos/2019/a.jpg");
  const auto whole = Open();
  // With no folder given, the location's root is the top of the drive.
  EXPECT_EQ(List(whole.Get(), Root(whole.Get()).Get()), std::set<std::string>{"Photos"});

  ComPtr<ISyncAttribute> folds;
  ASSERT_EQ(QueryAs<ISyncAttributeMap>(whole)->GetElement(kSessionCaseInsensitiveNames,
                                                           folds.Out()),
            S_OK);
  uint64_t flag = 0;
  QueryAs<ISyncNumberAttribute>(folds)->Get(&flag);
  EXPECT_EQ(flag, 1u);
}

TEST_P(CloudBackend, FilesEitherSideOfAChunkOrPieceGoUpAndComeBackWhole) {
  const uint64_t piece = CDropboxEngine::kPieceSize;
  const uint64_t chunk = COneDriveEngine::kChunkSize;
  const auto system = Open();
  ScratchFolder local;
  // An empty file and a single byte are the smallest cases. The others fill a piece or chunk
  // exactly, where a stray empty last part could appear, or pass it by one byte, which needs a
  // last part of length 1.
  for (const uint64_t size : {uint64_t{0}, uint64_t{1}, piece, piece + 1, chunk, chunk + 1}) {
    std::string content(size, '\0');
    // The pattern repeats every 251 bytes, a prime, so it does not line up with parts whose size
    // is a power of two. The second chunk, from byte 8388608, begins with 188 and not 0, so parts
    // that are swapped or sent twice change the content.
    for (uint64_t i = 0; i < size; ++i) content[i] = static_cast<char>(i % 251);
    WriteFile(local / "up", content);
    const std::string name = "f " + std::to_string(size);
    const auto path = Path(system.Get(), {name});
    ASSERT_EQ(system->PutItem((local / "up").c_str(), path.Get()), S_OK)
        << size << ": " << PublishedDescription();
    // Compared inside EXPECT_TRUE, so a mismatch prints the size and not megabytes of content.
    EXPECT_TRUE(ReadFile(served / name) == content) << size;
    ASSERT_EQ(system->GetItem(path.Get(), (local / "down").c_str()), S_OK)
        << size << ": " << PublishedDescription();
    EXPECT_TRUE(ReadFile(local / "down") == content) << size;
  }
}

TEST_P(CloudBackend, ADeleteWhoseVersionFailsLeavesTheItem) {
  WriteFile(served / "a.txt", "old");
  const auto system = Open();
  const auto settings = SyncFolderVersioningSettings();
  ComPtr<ISyncVersionPolicy> policy;
  ASSERT_EQ(system->CreateVersionPolicy(1, settings.Get(), policy.Out()), S_OK);
  const auto item = Path(system.Get(), {"a.txt"});

  cloud.Control(std::string(R"("faults": [{"kind": "status", "status": 500, "count": 20, )") +
                R"("match": ")" + GetParam().versionRequest + "\"}]");
  // The version comes before the delete. If it cannot be made, the call must stop there, or the
  // only copy of the file would be lost.
  EXPECT_TRUE(Failed(system->DeleteItem(item.Get(), policy.Get())));
  SetErrorInfo(nullptr);
  EXPECT_EQ(ReadFile(served / "a.txt"), "old") << "no version, no delete";

  // Lifts the fault but keeps the folder, so the same session and policy now try the same delete
  // on the same file.
  cloud.Reset(served.Path());
  EXPECT_EQ(system->DeleteItem(item.Get(), policy.Get()), S_OK) << PublishedDescription();
  EXPECT_FALSE(std::filesystem::exists(served / "a.txt"));
  size_t versions = 0;
  // Searches the whole state folder by name and content, so the test does not depend on how the
  // folders of versions are named.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(served / "_QUELVAR"))
    versions += entry.path().filename() == "a.txt" && ReadFile(entry.path()) == "old" ? 1 : 0;
  // Exactly one: the successful delete kept the old bytes, and the failed one before it left no
  // second copy.
  EXPECT_EQ(versions, 1u);
}

TEST_P(CloudBackend, NamesMatchInAnyCaseAndKeepTheCaseTheyWereMadeWith) {
  std::filesystem::create_directories(served / "Docs");
  WriteFile(served / "a.txt", "old");
  const auto system = Open();
  const auto at = [&](std::initializer_list<std::string> names) {
    return Path(system.Get(), names);
  };

  // Another case names the same item: it is written over, never doubled.
  ASSERT_EQ(system->WriteItem(at({"A.txt"}).Get(), BufferOf("new").Get()), S_OK)
      << PublishedDescription();
  // Writing to "A.txt" changed the content of "a.txt" but not its name. A changed spelling takes a
  // rename.
  EXPECT_EQ(ScratchNames(served), (std::set<std::string>{"Docs", "a.txt"}));
  EXPECT_EQ(ReadFile(served / "a.txt"), "new");
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(system->GetItemCharacteristics(at({"A.TXT"}).Get(), item.Out()), S_OK);
  ComPtr<ISyncItemCharacteristics> created;
  // Making a folder that exists in another letter case succeeds and adds no second one, as the
  // listing of the served folder further down confirms.
  EXPECT_EQ(system->CreateCollection(nullptr, at({"docs"}).Get(), created.Out()), S_OK)
      << PublishedDescription();
  ASSERT_EQ(system->WriteItem(at({"DOCS", "b.txt"}).Get(), BufferOf("b").Get()), S_OK)
      << PublishedDescription();
  EXPECT_EQ(ReadFile(served / "Docs/b.txt"), "b");
  EXPECT_EQ(List(system.Get(), at({"docs"}).Get()), std::set<std::string>{"b.txt"});

  // A rename that changes only the case renames; nothing is lost on the way.
  ASSERT_EQ(system->MoveItem(at({"a.txt"}).Get(), at({"A.txt"}).Get()), S_OK)
      << PublishedDescription();
  // The old and the new name match each other when case is ignored, so the target seems to be
  // taken already. The backend must not refuse the move for that, nor clear the target away first,
  // as that would delete the item being moved.
  ASSERT_EQ(system->MoveItem(at({"Docs"}).Get(), at({"DOCS"}).Get()), S_OK)
      << PublishedDescription();
  EXPECT_EQ(ScratchNames(served), (std::set<std::string>{"A.txt", "DOCS"}));
  EXPECT_EQ(ReadFile(served / "A.txt"), "new");
  EXPECT_EQ(ReadFile(served / "DOCS/b.txt"), "b");
  EXPECT_EQ(List(system.Get(), Root(system.Get()).Get()), (std::set<std::string>{"A.txt", "DOCS"}));

  // A third spelling, neither the first name nor the one it was renamed to, still finds the file.
  EXPECT_EQ(system->DeleteItem(at({"a.TXT"}).Get(), nullptr), S_OK) << PublishedDescription();
  EXPECT_EQ(ScratchNames(served), std::set<std::string>{"DOCS"});
}

TEST_P(CloudBackend, RenewedTokensReachTheAttributeMapAndOpenTheNextSession) {
  auto system = Open();
  // The token in use goes stale; the next request renews it where the
  // service renews tokens, and fails where it does not.
  cloud.Control(R"("faults": [{"kind": "expire"}])");
  if (!GetParam().renewsTokens) {
    SyncFindHandle handle = nullptr;
    ComPtr<ISyncItemCharacteristics> item;
    // Called directly and not through the List helper, because the result code of the failing
    // search is what is checked.
    EXPECT_EQ(system->FindFirstItem(Root(system.Get()).Get(), &handle, item.Out()),
              E_UNEXP_NET_ERR);
    EXPECT_NE(TakePublishedError().description.find("Authentication data has expired"),
              std::string::npos);
    // The failed request does not spoil the session: it can still be closed in the ordinary way.
    ASSERT_EQ(system->CloseSession(1), S_OK);
    ComPtr<ISyncAttribute> unchanged;
    QueryAs<ISyncAttributeMap>(system)->GetElement(::AccessToken, unchanged.Out());
    // With nothing renewed the map holds no access token, so its presence there can serve as the
    // sign that new tokens must be stored.
    EXPECT_FALSE(unchanged);
    return;
  }
  // The stale token is renewed inside this call. The caller just gets the listing, empty because
  // nothing has been put into the served folder yet.
  EXPECT_EQ(List(system.Get(), Root(system.Get()).Get()), std::set<std::string>{});
  ASSERT_EQ(system->CloseSession(1), S_OK);
  const auto map = QueryAs<ISyncAttributeMap>(system);
  ComPtr<ISyncAttribute> access, refresh;
  ASSERT_EQ(map->GetElement(::AccessToken, access.Out()), S_OK);
  ASSERT_EQ(map->GetElement(::RefreshToken, refresh.Out()), S_OK);
  EXPECT_EQ(TextOf(access.Get()), "renewed-access-1");
  EXPECT_EQ(TextOf(refresh.Get()), "renewed-refresh-1");

  // The old refresh token is spent; the renewed pair opens the next session.
  cloud.ForgetRequests();
  auto next = Opened(NewCloudBackend(GetParam().type, {}, "renewed-access-1", "renewed-refresh-1"));
  WriteFile(served / "seen", "x");
  EXPECT_EQ(List(next.Get(), Root(next.Get()).Get()), std::set<std::string>{"seen"});
  EXPECT_EQ(next->CloseSession(1), S_OK);
  ComPtr<ISyncAttribute> unchanged;
  QueryAs<ISyncAttributeMap>(next)->GetElement(::AccessToken, unchanged.Out());
  EXPECT_FALSE(unchanged) << "nothing was renewed: nothing is published";
  // No request of the second session may carry the first access token. The header is looked for
  // before it is read, since at() throws for a request without one.
  for (const CloudFixture::Recorded& request : cloud.Requests())
    EXPECT_NE(request.headers.count("authorization") ? request.headers.at("authorization") : "",
              "Bearer AT")
        << request.target;
}

TEST_P(CloudBackend, ATokenRenewedWhileTheLockIsTakenMakesTheOpenSayTheLocationChanged) {
  auto system = NewCloudBackend(GetParam().type);
  ASSERT_TRUE(system);
  const auto map = QueryAs<ISyncAttributeMap>(system);
  // These attributes make the open take a lock on the location, so they must be set before
  // OpenSession. That gives the open requests to send, and the stale token is met there and not at
  // some later call.
  map->SetElement(kSessionAssociationID, NewID(CID("cloud job")).Get());
  map->SetElement(kSessionLockCheckInterval, NewNumber(60).Get());
  map->SetElement(kSessionLockMaxInterval, NewNumber(120).Get());
  cloud.Control(R"("faults": [{"kind": "expire"}])");
  ComPtr<ISyncItemCharacteristics> root;
  const HRESULT opened = system->OpenSession(root.Out(), nullptr);
  // Without renewal the lock cannot be written, so the open has to fail and not go on unlocked.
  if (!GetParam().renewsTokens) {
    EXPECT_TRUE(Failed(opened)) << "a stale token that is never renewed cannot take the lock";
    SetErrorInfo(nullptr);
    return;
  }
  EXPECT_EQ(opened, kSyncTokensRefreshed) << PublishedDescription();
  // The renewal must not cost the lock: the interrupted request has to be carried through, so the
  // lock file is on the service although the open did not answer S_OK.
  EXPECT_TRUE(std::filesystem::exists(served / "_QUELVAR/lock"));
  ComPtr<ISyncAttribute> access;
  map->GetElement(::AccessToken, access.Out());
  EXPECT_EQ(TextOf(access.Get()), "renewed-access-1");
  EXPECT_EQ(system->CloseSession(1), S_OK);
  // Closing gives the lock back. Otherwise the file would stay on the service after the session
  // that owned it.
  EXPECT_FALSE(std::filesystem::exists(served / "_QUELVAR/lock"));
}

TEST_P(CloudBackend, ARefusedTokenFailsClearlyWithoutShowingATokenOrSecret) {
  auto system = NewCloudBackend(GetParam().type, {}, "stale access 41d8", "revoked refresh 9c2e");
  ASSERT_TRUE(system);
  ComPtr<ISyncItemCharacteristics> root;
  const HRESULT opened = system->OpenSession(root.Out(), nullptr);
  std::string description;
  // An open may pass without the token having been tried. Then the first lookup has to bring out
  // the refusal, so both ways lead to the same error text.
  if (opened == S_OK) {
    ComPtr<ISyncItemCharacteristics> item;
    EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"x"}).Get(), item.Out()),
              E_UNEXP_NET_ERR);
  } else {
    EXPECT_EQ(opened, E_UNEXP_NET_ERR);
  }
  description = TakePublishedError().description;
  EXPECT_NE(description.find("Authentication data has expired"), std::string::npos)
      << description;
  // The tails of both tokens are unusual enough that finding one in the text can only mean that a
  // token was shown.
  for (const char* secret : {"41d8", "9c2e", CloudFixture::kClientSecret})
    EXPECT_EQ(description.find(secret), std::string::npos) << secret;
}

TEST_P(CloudBackend, AHundredThousandEntriesListWholeOverManyPages) {
  std::filesystem::create_directories(served / "many");
  constexpr int kEntries = 100000;
  for (int i = 0; i < kEntries; ++i) WriteFile(served / ("many/" + std::to_string(i)), "");
  cloud.Control(R"("page_size": 1000)");
  const auto system = Open();
  const auto listed = List(system.Get(), Path(system.Get(), {"many"}).Get());
  // The names come back in a set, so a page read twice could not make up for one that was skipped.
  EXPECT_EQ(listed.size(), static_cast<size_t>(kEntries));
  EXPECT_TRUE(listed.contains("99999"));
  // 100000 entries at 1000 a page take at least 100 requests. This shows that the listing really
  // came in pages and not in one large answer.
  EXPECT_GE(cloud.Requests().size(), static_cast<size_t>(kEntries / 1000));
}

TEST_P(CloudBackend, BadPeersFailClearlyAndLoseNothing) {
  ScopedEnvironment idle("QUELVAR_HTTP_IDLE_SECONDS", "2");
  const std::string old = "the service's own bytes";
  // Three mebibytes and 17 bytes, 3145745 in all, so the length is not a multiple of any likely
  // buffer size.
  const std::string replacement(3 * 1024 * 1024 + 17, 'n');
  ScratchFolder local;
  WriteFile(local / "upload", replacement);
  const char* faults[] = {R"({"kind": "short")", R"({"kind": "drop")", R"({"kind": "stall")",
                          R"({"kind": "status", "status": 500)",
                          R"({"kind": "status", "status": 503)"};
  for (const char* fault : faults) {
    cloud.Reset(served.Path());
    WriteFile(served / "kept", old);
    const auto system = Open();
    const auto kept = Path(system.Get(), {"kept"});
    // The fault is aimed at the content request alone, so the lookups around it still work and the
    // failure falls into the transfer.
    cloud.Control(std::string("\"faults\": [") + fault + R"(, "match": ")" +
                  GetParam().downloadRequest + "\"}]");
    WriteFile(local / "got", "before");
    EXPECT_EQ(system->GetItem(kept.Get(), (local / "got").c_str()), E_UNEXP_NET_ERR) << fault;
    EXPECT_EQ(ReadFile(local / "got"), "") << fault << ": nothing of a failed download is kept";
    const PublishedError failed = TakePublishedError();
    EXPECT_EQ(failed.label, Label("::getitem")) << fault;
    std::string description = failed.description;
    EXPECT_FALSE(description.empty()) << fault;

    cloud.Control(std::string("\"faults\": [") + fault + R"(, "match": ")" +
                  GetParam().uploadRequest + "\"}]");
    EXPECT_NE(system->PutItem((local / "upload").c_str(), kept.Get()), S_OK) << fault;
    // Added to the download's text, so the search for tokens below covers the errors of both
    // directions.
    description += TakePublishedError().description;
    const std::string now = ReadFile(served / "kept");
    // Even a failed upload may have replaced the file, for instance when just the service's answer
    // was lost, so both contents are allowed. A mixture or a shortened file is not.
    EXPECT_TRUE(now == old || now == replacement) << fault << ": a file is whole or untouched";
    EXPECT_EQ(ScratchNames(served), std::set<std::string>{"kept"}) << fault;
    for (const char* secret : {CloudFixture::kAccessToken, CloudFixture::kClientSecret})
      EXPECT_EQ(description.find(std::string("Bearer ") + secret), std::string::npos) << fault;
    // Closed while its folder is still being served, before the next round resets the fixture.
    system->CloseSession(1);
  }
}

// Stands outside the parameterised suite because it rests on OneDrive's upload sessions, so it
// repeats the checks and the reset that the suite does in SetUp.
TEST(OneDriveBackendOnTheFixture, AnUploadTheServiceTakesInPartsArrivesWhole) {
  if (!HasProgram(test::kPython) || !HasProgram("openssl"))
    GTEST_SKIP() << "python3 and openssl run the cloud fixture";
  CloudFixture& cloud = TheCloudFixture();
  ASSERT_TRUE(cloud.Started()) << cloud.SkipReason();
  ScratchFolder served, local;
  cloud.Reset(served.Path());
  // One full chunk and 1000 bytes more: 8388608 + 1000 = 8389608, the total in each range below.
  const uint64_t size = COneDriveEngine::kChunkSize + 1000;
  std::string content(size, '\0');
  for (uint64_t i = 0; i < size; ++i) content[i] = static_cast<char>(i % 251);
  WriteFile(local / "big", content);
  const auto system = Opened(NewCloudBackend(storage_type::kOneDrive));
  // The first two chunks are taken only half.
  cloud.Control(R"("faults": [{"kind": "partial", "match": "/up/", "count": 2}])");
  ASSERT_EQ(system->PutItem((local / "big").c_str(), Path(system.Get(), {"big"}).Get()), S_OK)
      << PublishedDescription();
  EXPECT_TRUE(ReadFile(served / "big") == content) << "the file arrives whole";
  std::vector<std::string> ranges;
  // Only the requests to the upload address carry the ranges, and they are kept in the order they
  // were sent.
  for (const CloudFixture::Recorded& request : cloud.Requests())
    if (request.target.starts_with("/up/")) ranges.push_back(request.headers.at("content-range"));
  // Each request must start where the service stopped, not where the last one ended. Half of the
  // first 8388608 bytes is 4194304, the second start. The remaining 4195304 bytes fit into one
  // chunk, half of them is 2097652, and 4194304 + 2097652 = 6291956 is the third start.
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes 0-8388607/8389608",
                                              "bytes 4194304-8389607/8389608",
                                              "bytes 6291956-8389607/8389608"}));
  EXPECT_EQ(system->CloseSession(1), S_OK);
}

// The strings must match the targets the backends really request, or a fault would hit nothing and
// its test would fail. Dropbox sends paths in the body or a header and not in the target, so its
// version step is matched by the move endpoint, while OneDrive's is matched by a folder name.
INSTANTIATE_TEST_SUITE_P(
    Services, CloudBackend,
    testing::Values(CloudCase{"OneDrive", storage_type::kOneDrive, "onedrive", "api.onedrive.com",
                              true, "/dl/", "/up/", "Versioning"},
                    CloudCase{"Dropbox", storage_type::kDropbox, "drb", "api.dropbox.com", false,
                              "/2/files/download", "/2/files/upload_session/",
                              "/2/files/move_v2"}),
    [](const testing::TestParamInfo<CloudCase>& which) { return std::string(which.param.name); });

}  // namespace
}  // namespace qv::test
