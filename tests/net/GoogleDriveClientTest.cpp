// The Google Drive client against the Drive fixture of the cloud harness:
// export formats and reserved names, the requests and bodies the service is
// sent, the resumable upload, paging, path resolution with titles whose case
// counts, sizes, exports, the refresh rule and a refused refresh; then
// replies no service should give, from a scripted host: each a clear error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/GoogleDriveEngine.h"
#include "tests/support/CloudFixture.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

namespace qv::test {
namespace {

TEST(GoogleDriveFormats, ExportFormatsComeByIndexAndFallBackToTheFirst) {
  // The three lists differ in length, so the same index can be good for one kind and too large for
  // another. In the second row index 2 gives text/plain for a document, while for a presentation
  // it falls back to the first format. The last row goes past the end of all three lists.
  struct Case {
    uint32_t doc, sheet, presentation;
    const char* docType;
    const char* sheetType;
    const char* presentationType;
  } cases[] = {
      {0, 0, 0, "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {2, 1, 2, "text/plain", "application/x-vnd.oasis.opendocument.spreadsheet",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {5, 2, 1, "application/pdf", "application/pdf", "application/pdf"},
      {9, 3, 7, "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
  };
  for (const Case& which : cases) {
    // A new client for each row, so a format left over from the row before cannot make a check
    // pass.
    CGoogleDriveEngine client;
    EXPECT_TRUE(client.SetParameters({"gdrive", {}, "id", "secret"}, "AT", "RT", 0, which.doc,
                                     which.sheet, which.presentation));
    EXPECT_EQ(client.ExportType("application/vnd.google-apps.document"), which.docType)
        << which.doc;
    EXPECT_EQ(client.ExportType("application/vnd.google-apps.spreadsheet"), which.sheetType)
        << which.sheet;
    EXPECT_EQ(client.ExportType("application/vnd.google-apps.presentation"), which.presentationType)
        << which.presentation;
  }
}

TEST(GoogleDriveFormats, ReservedNamesAreTheApplicationsOwn) {
  // The comparison is case-sensitive: "Versioning" is reserved and "versioning" is not. The pair
  // "x.mce" and "mce.mce" shows that a plain test of the ending would not do, since both end alike
  // and only the first is reserved.
  const std::pair<const char*, bool> cases[] = {
      {"metadata.xml", true}, {"_QUELVAR", true},     {"Versioning", true},
      {"versioning", false},  {"x.mce", true},        {"mce", true},
      {"mce.mce", false},     {"report.docx", false}, {"Metadata.xml", false}};
  for (const auto& [title, reserved] : cases)
    EXPECT_EQ(CGoogleDriveEngine::IsReservedItemName(title), reserved) << title;
}

// Runs a client against the shared cloud harness. A test puts files into the served folder to set
// up the remote side, drives the client, then reads the served folder or the harness's request log
// to see what happened.
class GoogleDriveClient : public testing::Test {
 protected:
  void SetUp() override {
    // The missing programs are tested before the harness is asserted to have started, so a machine
    // without them skips these tests instead of failing them.
    if (!HasProgram(test::kPython) || !HasProgram("openssl"))
      GTEST_SKIP() << "python3 and openssl run the cloud fixture";
    ASSERT_TRUE(cloud.Started()) << cloud.SkipReason();
    // The harness is shared between tests, and several of them check exact request counts,
    // positions and ids. They depend on this reset, which also points the harness at this test's
    // own folder.
    cloud.Reset(served.Path());
  }

  // The order matters: parameters first, then the session, then Start with the API host, and the
  // chain stops at the first step that fails. Spreadsheet and presentation formats stay at index
  // 0; a test that needs another document format passes its index.
  bool Connect(int32_t convert = 0, uint32_t doc = 0) {
    client.SetParameters(Service(), CloudFixture::kAccessToken, CloudFixture::kRefreshToken,
                         convert, doc, 0, 0);
    return client.OpenInternetSession() && client.Start(client.ApiHost());
  }

  // The API and the downloads have separate hosts, so a test can tell from a request's host which
  // of the two roles it was sent to.
  CloudService Service() const {
    return {"gdrive",
            {{"api", cloud.Host("gdrive", "api")}, {"download", cloud.Host("gdrive", "download")}},
            CloudFixture::kClientId,
            CloudFixture::kClientSecret};
  }

  // Collects a folder's titles through the FindFirst and FindNext pair. A failed FindFirst gives
  // the single name "(failed)", which keeps it apart from an empty folder: there FindFirst
  // succeeds without a listing and the result is empty. Any FindNext result other than S_OK ends
  // the list.
  std::vector<std::string> Listed(const std::string& folder) {
    std::vector<std::string> names;
    FindData found;
    std::unique_ptr<InternetListing> listing;
    if (client.FindFirst(folder, found, listing) != S_OK) return {"(failed)"};
    while (listing) {
      names.push_back(found.cFileName);
      if (client.FindNext(*listing, found) != S_OK) break;
    }
    return names;
  }

  CloudFixture& cloud = TheCloudFixture();
  // The served folder is the content of the remote storage; the local one holds the files to
  // upload and those downloaded.
  ScratchFolder served;
  ScratchFolder local;
  CGoogleDriveEngine client;
};

TEST_F(GoogleDriveClient, RequestsAndBodiesAreTheServicesOwn) {
  // Conversion is switched on, so that the two uploads below can differ: an ordinary title asks
  // for it, a reserved one must not.
  ASSERT_TRUE(Connect(1));
  WriteFile(local / "in", "abc");
  ASSERT_TRUE(client.CreateDir("_QUELVAR"));
  ASSERT_TRUE(client.PutFile(local / "in", "_QUELVAR/metadata.xml", nullptr, nullptr))
      << client.GetLastErrorText();
  ASSERT_TRUE(client.PutFile(local / "in", "report.docx", nullptr, nullptr));
  ASSERT_TRUE(client.MoveFile("report.docx", "_QUELVAR/q\"b\\"));
  EXPECT_EQ(ReadFile(served / "_QUELVAR/q\"b\\"), "abc");
  const auto requests = cloud.Requests();
  // One listing of the root, one folder creation, two requests for each upload and one for the
  // move make seven. No second listing appears, so the later steps work with ids the client has
  // kept. The indexes below rely on this exact order.
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0].method + " " + requests[0].target,
            "GET /drive/v2/files?q=%27root%27%20in%20parents%20and%20trashed%20%3D%20false"
            "&maxResults=1000")
      << "the query's blanks and quotes go percent-encoded";
  EXPECT_EQ(requests[1].method + " " + requests[1].target, "POST /drive/v2/files");
  // The hidden label goes with the reserved name. The upload of report.docx further down has a
  // body without it.
  EXPECT_EQ(requests[1].body,
            "{\n\"title\":\"_QUELVAR\",\n\"parents\":[{\"id\":\"root\"}],\n\"labels\":{\"hidden\":"
            "true},\n\"mimeType\":\"application/vnd.google-apps.folder\"\n}");
  // The id the harness gives the folder just created. It must turn up as the parent in the upload
  // of metadata.xml and in the move.
  const std::string folder = "500001";
  EXPECT_EQ(requests[2].target, "/upload/drive/v2/files?uploadType=resumable")
      << "a reserved name is never converted";
  EXPECT_EQ(requests[2].body, "{\n\"title\":\"metadata.xml\",\n\"parents\":[{\"id\":\"" + folder +
                                  "\"}],\n\"labels\":{\"hidden\":true}\n}");
  // The first request of an upload announces the size and type and carries only the item's
  // description; the three bytes follow in a PUT to the address the service answers with.
  EXPECT_EQ(requests[2].headers.at("x-upload-content-length"), "3");
  // The local file is called "in", without an extension, so the type has to come from the remote
  // title.
  EXPECT_EQ(requests[2].headers.at("x-upload-content-type"), "text/xml");
  EXPECT_EQ(requests[3].method, "PUT");
  // Only the beginning is compared, because the upload id after it is chosen by the service.
  EXPECT_TRUE(
      requests[3].target.starts_with("/upload/drive/v2/files?uploadType=resumable&upload_id="));
  EXPECT_EQ(requests[3].body, "abc");
  EXPECT_EQ(requests[4].target, "/upload/drive/v2/files?uploadType=resumable&convert=true");
  EXPECT_EQ(requests[4].body, "{\n\"title\":\"report.docx\",\n\"parents\":[{\"id\":\"root\"}]\n}");
  // The 16 characters are the length of "/drive/v2/files/". What follows is the item's id, which
  // the harness chooses.
  EXPECT_EQ(requests[6].method + " " + requests[6].target.substr(0, 16), "PUT /drive/v2/files/");
  EXPECT_EQ(requests[6].body,
            "{\n\"title\":\"q\\\"b\\\\\",\n\"parents\":[{\"id\":\"" + folder + "\"}]\n}")
      << "a move carries the destination's title";
  // This covers the upload requests too, not just the plain API calls. A missing header makes at()
  // throw, which also fails the test.
  for (const auto& request : requests)
    EXPECT_EQ(request.headers.at("authorization"), "OAuth AT") << request.target;
}

TEST_F(GoogleDriveClient, ListingsReadEveryPageAndPathsLetCaseCount) {
  std::filesystem::create_directories(served / "Big/A");
  // Names run from 10000 to 12499. With the folders A and 12499x the folder holds 2502 items,
  // which at 1000 a page makes three pages of 1000, 1000 and 502.
  for (int i = 0; i < 2500; ++i) WriteFile(served / ("Big/" + std::to_string(10000 + i)), "");
  // The folder's title only adds a letter to that of the file 12499, so a lookup satisfied with a
  // matching beginning could take the file and then miss Inner.
  std::filesystem::create_directories(served / "Big/12499x/Inner");
  // Control takes the members of a JSON object without the braces around them.
  cloud.Control(R"("page_size": 1000)");
  ASSERT_TRUE(Connect());
  EXPECT_EQ(Listed("Big").size(), 2502u);
  // Listing requests are recognised by the encoded "in parents" of their query, so other requests
  // do not disturb the count.
  size_t pages = 0;
  for (const auto& request : cloud.Requests())
    pages += request.target.find("in%20parents") != std::string::npos ? 1 : 0;
  EXPECT_EQ(pages, 4u) << "the root once, the folder in three pages";

  // This is the same client under another name, not a new one: the lookups below run after the
  // listing above and may use what it has learned.
  CGoogleDriveEngine& fresh = client;
  // A path of nothing but slashes is the root. Case is compared in each segment, the folder's as
  // well as the last one's, and a path that goes on through a file, as in "Big/10003/x", is not
  // found.
  struct Case {
    const char* path;
    bool found;
  } cases[] = {{"", true},
               {"/", true},
               {"//", true},
               {"Big/A", true},
               {"big/A", false},
               {"Big/a", false},
               {"Big/12499x/Inner", true},
               {"Big/10003/x", false}};
  for (const Case& which : cases) {
    // The marker value shows that a failed lookup leaves the caller's id untouched.
    std::string id = "kept";
    EXPECT_EQ(fresh.GetItemIdByPath(which.path, id), which.found) << which.path;
    if (!which.found) {
      EXPECT_EQ(id, "kept") << which.path;
      EXPECT_TRUE(fresh.IsNotFoundFailure()) << which.path;
    }
    if (std::string(which.path).find_first_not_of('/') == std::string::npos) {
      EXPECT_EQ(id, "root") << which.path;
    }
  }
}

TEST_F(GoogleDriveClient, SizesComeFromTheFileSizeAndDocumentsExportInTheirFormat) {
  WriteFile(served / "empty", "");
  WriteFile(served / "five", "12345");
  // The harness takes the ending of the name as the kind of Google item and serves the rest as its
  // title, which is why the client asks for "Notes" and "Sketch".
  WriteFile(served / "Notes.gdoc-document", "the notes");
  WriteFile(served / "Sketch.gdoc-drawing", "lines");
  // Document format 2 is text/plain, the type the harness writes into the first line of its export
  // below.
  ASSERT_TRUE(Connect(0, 2));
  FindData found;
  ASSERT_TRUE(client.GetFileCharacteristicsByPath("empty", found));
  EXPECT_EQ(FindDataSize(found), 0u) << "an empty file is 0 bytes";
  ASSERT_TRUE(client.GetFileCharacteristicsByPath("five", found));
  EXPECT_EQ(FindDataSize(found), 5u);
  ASSERT_TRUE(client.GetFileCharacteristicsByPath("Notes", found));
  // A Google document has no file size to report before it is exported. The unknown size must stay
  // distinct from the 0 of the empty file above, or callers could take a document for an empty
  // file.
  EXPECT_EQ(FindDataSize(found), CGoogleDriveEngine::kUnknownSize);

  ASSERT_TRUE(client.GetFile("Notes", local / "notes", nullptr, nullptr))
      << client.GetLastErrorText();
  EXPECT_EQ(ReadFile(local / "notes"), "exported as text/plain\nthe notes");
  // A drawing is none of the three kinds that have export formats, and it has no bytes of its own,
  // so the download fails with a reason.
  EXPECT_FALSE(client.GetFile("Sketch", local / "sketch", nullptr, nullptr));
  EXPECT_NE(client.GetLastErrorText().find("no content to download"), std::string::npos);
  ASSERT_TRUE(client.GetFile("five", local / "five", nullptr, nullptr));
  EXPECT_EQ(ReadFile(local / "five"), "12345");
  const auto requests = cloud.Requests();
  // The download of "five" was the last call, so the last request is the one that fetched its
  // bytes.
  EXPECT_EQ(requests.back().host, "dl.gdrive.test");
  EXPECT_EQ(requests.back().headers.at("authorization"), "OAuth AT")
      << "the configured download domain gets the token";
}

TEST_F(GoogleDriveClient, InvalidCredentialsAreRefreshedThreeTimesInARowAtMost) {
  ASSERT_TRUE(Connect());
  // The first three 401 replies each lead to a refresh and another try; the fourth ends the call.
  // The match limits the fault to listings, so the refresh requests themselves get through.
  cloud.Control(
      R"("faults": [{"kind": "status", "status": 401, "count": 4, "match": "in%20parents"}])");
  EXPECT_EQ(Listed(""), std::vector<std::string>{"(failed)"});
  // The count starts over even after a failed call; otherwise the next call would begin with its
  // allowance already used up.
  EXPECT_EQ(client.RenewalsInARow(), 0u);
  EXPECT_EQ(client.GetLastErrorText(), "Invalid Credentials");
  // Without a count the fault strikes once: one refresh, then the listing of the empty root
  // succeeds.
  cloud.Control(R"("faults": [{"kind": "status", "status": 401, "match": "in%20parents"}])");
  EXPECT_EQ(Listed(""), std::vector<std::string>{});
  EXPECT_EQ(client.RenewalsInARow(), 0u);
  int refreshes = 0;
  for (const auto& request : cloud.Requests()) {
    if (request.target != "/oauth2/v4/token") continue;
    ++refreshes;
    // A refresh identifies itself by the values in its body; the access token that was just
    // refused must not go along.
    EXPECT_EQ(request.headers.count("authorization"), 0u);
    EXPECT_NE(request.body.find("client_secret=fixture%20client%20secret"), std::string::npos)
        << "the refresh body is percent-encoded";
  }
  // Three refreshes from the listing that failed and one from the listing that recovered.
  EXPECT_EQ(refreshes, 4);
}

TEST_F(GoogleDriveClient, ARefusedRefreshSaysTheSignInHasExpired) {
  ASSERT_TRUE(Connect());
  // Only the refresh token changes, to one the harness refuses. The session opened by Connect is
  // used again as it is.
  client.SetParameters(Service(), client.AccessToken(), "spent", 0, 0, 0, 0);
  EXPECT_FALSE(client.RefreshOAuthAccessToken());
  EXPECT_EQ(client.GetLastErrorText(),
            "Authentication data has expired. Please authorize synchronizer for access to your "
            "Google Drive storage again.");
}

TEST_F(GoogleDriveClient, AReplacedFileIsUploadedBesideTheOldOneWhichGoesAfter) {
  WriteFile(served / "doc.txt", "old");
  ASSERT_TRUE(Connect());
  WriteFile(local / "in", "new!");
  // The fault hits the request that carries the bytes. At that point the old item must still be
  // there, since it is deleted only after the new one is complete.
  cloud.Control(R"("faults": [{"kind": "status", "status": 500, "match": "upload_id="}])");
  EXPECT_FALSE(client.PutFile(local / "in", "doc.txt", nullptr, nullptr));
  EXPECT_EQ(served.Names(), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(ReadFile(served / "doc.txt"), "old");
  // The old item cannot be deleted: that is said, and the path names the new one.
  cloud.Control(R"("faults": [{"kind": "status", "status": 500, "match": "/drive/v2/files/"}])");
  // The result is false although the new content has arrived, so a failed PutFile does not mean
  // that the remote side is unchanged. The slash at the end of the match picks requests for a
  // single item and spares both listings and uploads.
  EXPECT_FALSE(client.PutFile(local / "in", "doc.txt", nullptr, nullptr));
  EXPECT_NE(client.GetLastErrorText().find("could not be deleted"), std::string::npos);
  ASSERT_TRUE(client.GetFile("doc.txt", local / "got", nullptr, nullptr));
  EXPECT_EQ(ReadFile(local / "got"), "new!");
  // Titles need not be unique in a Drive folder, so the old and the new item stand side by side.
  EXPECT_EQ(Listed(""), (std::vector<std::string>{"doc.txt", "doc.txt"}));
  // With two items of the same title present, a further replacement still has to succeed.
  ASSERT_TRUE(client.PutFile(local / "in", "doc.txt", nullptr, nullptr));
}

TEST_F(GoogleDriveClient, AnUploadWhoseReplyIsCutCountsOnlyANewItemOfTheFilesSize) {
  WriteFile(served / "same", "old bytes");
  ASSERT_TRUE(Connect());
  // Ten bytes against the nine of "old bytes": after a cut reply the client looks for an item that
  // is new and has the local file's size, and the old "same" is neither.
  WriteFile(local / "in", "new bytes!");
  // The service stores the file; its answer is cut short.
  for (const char* name : {"new", "same"}) {
    cloud.Control(R"("faults": [{"kind": "short", "match": "upload_id="}])");
    EXPECT_TRUE(client.PutFile(local / "in", name, nullptr, nullptr))
        << name << ": " << client.GetLastErrorText();
  }
  // A single "same" is left, so the old item was deleted even though the reply to the upload never
  // came through whole.
  EXPECT_EQ(served.Names(), (std::vector<std::string>{"new", "same"}));
  EXPECT_EQ(ReadFile(served / "same"), "new bytes!");
  // The connection drops before anything is stored: the old file stays.
  WriteFile(local / "in", "newest");
  // Five drops, so that trying again does not get through at once. The stored "same" has ten bytes
  // and "newest" has six, and no new item exists, so nothing may be taken for a finished upload.
  cloud.Control(R"("faults": [{"kind": "drop", "count": 5, "match": "upload_id="}])");
  EXPECT_FALSE(client.PutFile(local / "in", "same", nullptr, nullptr));
  EXPECT_EQ(served.Names(), (std::vector<std::string>{"new", "same"}));
  EXPECT_EQ(ReadFile(served / "same"), "new bytes!");
}

// ---- Replies no service should give, from a scripted API host ----

class GoogleDriveBadPeer : public testing::Test {
 protected:
  using Script = std::function<std::string(const std::string&)>;

  void SetUp() override {
    if (!authority.Made()) GTEST_SKIP() << "openssl cannot make a test authority";
    // One certificate covers both names. A request wrongly sent to other.test therefore completes
    // its handshake and shows up in the server's log, where the tests can catch it.
    ASSERT_TRUE(authority.Issue(std::vector<std::string>{"www.gdrive.test", "other.test"}, false,
                                certificate));
  }

  // Builds a new engine and server around a script that maps the text of a request to the text of
  // its reply. The old engine is replaced before the old server, so it is gone before the peer it
  // was connected to. The environment is set before the session opens.
  bool Start(Script script) {
    engine = std::make_unique<CGoogleDriveEngine>();
    // The script is captured by value, because the server calls it long after this function has
    // returned.
    server = std::make_unique<LoopbackHttpServer>(
        [script](const std::string& request) {
          return LoopbackHttpServer::Answer{script(request)};
        },
        &certificate);
    if (!server->Started()) return false;
    const std::string port = std::to_string(server->Port());
    // Sends port 443 of both names to the loopback server's port. The client still uses the
    // original names for the certificate check and the Host header. A semicolon separates the
    // entries.
    connectTo.Set("www.gdrive.test:443:127.0.0.1:" + port + ";other.test:443:127.0.0.1:" + port);
    caFile.Set(authority.CertificateFile());
    // Only the API host is configured, which makes other.test a foreign host that must not see the
    // token.
    engine->SetParameters({"gdrive", {{"api", "www.gdrive.test"}}, "id", "secret"}, "AT", "RT", 0,
                          0, 0, 0);
    return engine->OpenInternetSession() && engine->Start("www.gdrive.test");
  }

  std::vector<std::string> Requests() { return server->Requests(); }

  // The declaration order matters: the authority needs the scratch folder's path when it is built,
  // and the server holds a pointer to the certificate, which must outlive it. The engine comes
  // last and so is destroyed first.
  ScratchFolder scratch;
  TestCertificateAuthority authority{scratch.Path()};
  LoopbackHttpServer::Certificate certificate;
  ScopedEnvironment caFile{"QUELVAR_CA_FILE", std::nullopt};
  ScopedEnvironment connectTo{"QUELVAR_CONNECT_TO", std::nullopt};
  std::unique_ptr<LoopbackHttpServer> server;
  std::unique_ptr<CGoogleDriveEngine> engine;
};

// Writes one item as JSON. The title goes in unescaped, so it must hold no quote or backslash.
// Further members follow the last one directly, so they have to begin with their own comma.
std::string Item(const std::string& title, int id, const std::string& more = "") {
  return R"({"id":")" + std::to_string(id) + R"(","title":")" + title +
         R"(","mimeType":"text/plain","fileSize":"1","modifiedDate":"2020-01-02T03:04:05.000Z")" +
         more + "}";
}

TEST_F(GoogleDriveBadPeer, TheFirstOfTwoTitlesIsTheOneAPathNamesAndEmptyTitlesAreSkipped) {
  ASSERT_TRUE(Start([](const std::string&) {
    return HttpAnswer(
        200, {},
        R"({"items":[)" + Item("", 1) + "," + Item("twin", 2) + "," + Item("twin", 3) + "]}");
  }));
  std::string id;
  ASSERT_TRUE(engine->GetItemIdByPath("twin", id));
  EXPECT_EQ(id, "2");
  std::vector<CIdentifiedItemsEngine::Entry> entries;
  ASSERT_TRUE(engine->ListFolder("root", entries));
  // Of the three items only the one with the empty title is dropped. Both twins stay in the
  // listing, although a path can name only the first.
  EXPECT_EQ(entries.size(), 2u);
}

TEST_F(GoogleDriveBadPeer, RepliesThatCannotBeTrustedFailClearly) {
  struct Case {
    const char* name;
    Script script;
    std::function<bool(CGoogleDriveEngine&)> call;
  } cases[] = {
      {"a page token given twice",
       [](const std::string&) {
         // Each page names the same next page, so a client that simply followed the token would
         // never finish.
         return HttpAnswer(200, {},
                           R"({"items":[)" + Item("a", 1) + R"(],"nextPageToken":"same"})");
       },
       [](CGoogleDriveEngine& client) {
         std::vector<CIdentifiedItemsEngine::Entry> entries;
         return client.ListFolder("root", entries);
       }},
      {"an upload address on another host",
       [](const std::string& request) {
         if (request.find("/drive/v2/files?q=") != std::string::npos)
           return HttpAnswer(200, {}, R"({"items":[]})");
         // The lookup before it finds no item, so the upload begins, and the session's address
         // then points to a host that is not configured.
         return HttpAnswer(200, "Location: https://other.test/upload?upload_id=1\r\n", "");
       },
       [](CGoogleDriveEngine& client) {
         ScratchFolder folder;
         WriteFile(folder / "f", "x");
         return client.PutFile(folder / "f", "f", nullptr, nullptr);
       }},
      {"a download link over http",
       [](const std::string& request) {
         if (request.find("/drive/v2/files?q=") != std::string::npos)
           return HttpAnswer(200, {}, R"({"items":[)" + Item("f", 7) + "]}");
         return HttpAnswer(200, {}, Item("f", 7, R"(,"downloadUrl":"http://other.test/d/7")"));
       },
       [](CGoogleDriveEngine& client) {
         ScratchFolder folder;
         return client.GetFile("f", folder / "got", nullptr, nullptr);
       }},
      {"a download link that loops",
       [](const std::string& request) {
         if (request.find("/drive/v2/files?q=") != std::string::npos)
           return HttpAnswer(200, {}, R"({"items":[)" + Item("f", 7) + "]}");
         // The link redirects to itself, so the call can end only if the client limits how many
         // redirects it follows.
         if (request.find("GET /loop") == 0)
           return HttpAnswer(302, "Location: https://other.test/loop\r\n", "");
         return HttpAnswer(200, {}, Item("f", 7, R"(,"downloadUrl":"https://other.test/loop")"));
       },
       [](CGoogleDriveEngine& client) {
         ScratchFolder folder;
         return client.GetFile("f", folder / "got", nullptr, nullptr);
       }},
      {"an error body that is no JSON",
       [](const std::string&) { return HttpAnswer(502, {}, "<html>Bad Gateway</html>"); },
       [](CGoogleDriveEngine& client) {
         // The body has no JSON message to pass on, yet the check below still demands an error
         // text.
         std::vector<CIdentifiedItemsEngine::Entry> entries;
         return client.ListFolder("root", entries);
       }},
  };
  for (const Case& which : cases) {
    ASSERT_TRUE(Start(which.script)) << which.name;
    EXPECT_FALSE(which.call(*engine)) << which.name;
    EXPECT_FALSE(engine->GetLastErrorText().empty()) << which.name;
    // Some cases may reach other.test, as the looping link does, but neither the token nor any
    // upload may go there. The PUT is searched for in the whole text of the request.
    for (const std::string& request : Requests())
      if (request.find("Host: other.test") != std::string::npos) {
        EXPECT_EQ(request.find("Authorization"), std::string::npos) << which.name;
        EXPECT_EQ(request.find("PUT"), std::string::npos) << which.name << ": nothing uploaded";
      }
  }
}

TEST_F(GoogleDriveBadPeer, AnUnknownAuthorityOrAWrongNameSendsNothing) {
  ASSERT_TRUE(Start([](const std::string&) { return HttpAnswer(200, {}, "{}"); }));
  // Trusted no more: the handshake fails before a byte of a request.
  caFile.Set(std::nullopt);
  // A new client, since the engine made by Start opened its session while the authority was still
  // accepted.
  CGoogleDriveEngine untrusted;
  untrusted.SetParameters({"gdrive", {{"api", "www.gdrive.test"}}, "", ""}, "AT", "RT", 0, 0, 0, 0);
  std::string iduntrusted;
  // The steps are joined because the test does not fix which of them fails, only that the lookup
  // does not get through.
  EXPECT_FALSE(untrusted.OpenInternetSession() && untrusted.Start("www.gdrive.test") &&
               untrusted.GetItemIdByPath("x", iduntrusted));
  EXPECT_FALSE(untrusted.GetLastErrorText().empty());
  // Trusted, but the certificate names another host.
  caFile.Set(authority.CertificateFile());
  // The same server under a name its certificate lacks: this time the authority is known and only
  // the name can be the reason to refuse.
  connectTo.Set("wrong.test:443:127.0.0.1:" + std::to_string(server->Port()));
  CGoogleDriveEngine misnamed;
  misnamed.SetParameters({"gdrive", {{"api", "wrong.test"}}, "", ""}, "AT", "RT", 0, 0, 0, 0);
  std::string idmisnamed;
  EXPECT_FALSE(misnamed.OpenInternetSession() && misnamed.Start("wrong.test") &&
               misnamed.GetItemIdByPath("x", idmisnamed));
  EXPECT_FALSE(misnamed.GetLastErrorText().empty());
  // The log reaches back to the server's start, so it also shows that Start itself sends no
  // request.
  EXPECT_TRUE(Requests().empty()) << "nothing was sent";
}

}  // namespace
}  // namespace qv::test
