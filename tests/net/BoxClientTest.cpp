// The Box client against the Box fixture of the cloud harness: the requests
// and bodies the service is sent, the upload's multipart body byte for byte,
// the account's upload limit, paging, path resolution, the 401 rule and the
// renewal's refusal; then replies no service should give, from a scripted
// host: each a clear error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/BoxEngine.h"
#include "tests/support/CloudFixture.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

namespace qv::test {
namespace {

// Drives one client type against two kinds of peer. Tests on the first fixture put files in the
// served folder and faults in the cloud fixture, connect, act, then compare the recorded requests
// and the folder with what is expected. The record runs from Reset and includes what Connect
// sends, so positions and counts start there unless ForgetRequests is called. Tests on the second
// fixture give a function from request text to reply, which Start puts behind a local TLS server
// before it routes the client there through environment variables.
class BoxClient : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasProgram(test::kPython) || !HasProgram("openssl"))
      GTEST_SKIP() << "python3 and openssl run the cloud fixture";
    ASSERT_TRUE(cloud.Started()) << cloud.SkipReason();
    // The cloud fixture comes from outside the class, so it is pointed at this test's own folder
    // each time. Tests that check requests by index rely on the record being empty here.
    cloud.Reset(served.Path());
  }

  // Connected to the API host with the account's limit read.
  bool Connect() { return Connect(client); }
  // The account goes in first because the host to start on is then asked of the engine. The steps
  // stop at the first failure. The closing GetUserInfo is itself a recorded request,
  // /2.0/users/me, and it reads the upload limit that PutFile is later held to.
  bool Connect(CBoxEngine& engine) {
    engine.SetAccount(Service(), CloudFixture::kAccessToken, CloudFixture::kRefreshToken);
    return engine.OpenInternetSession() && engine.Start(engine.ApiHost()) && engine.GetUserInfo();
  }

  CloudService Service() const {
    return {"box",
            {{"api", cloud.Host("box", "api")},
             {"content", cloud.Host("box", "content")},
             {"token", cloud.Host("box", "token")}},
            CloudFixture::kClientId,
            CloudFixture::kClientSecret};
  }

  // Gives lines such as "GET api.box.test/2.0/users/me": a space after the method, none between
  // host and target. Tests search these lines and print them when a count is wrong.
  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const CloudFixture::Recorded& request : cloud.Requests())
      targets.push_back(request.method + " " + request.host + request.target);
    return targets;
  }

  // A failed FindFirst gives the one name "(failed)", so it cannot pass for an empty folder. S_OK
  // with no listing object gives no names. The loop stops at whatever FindNext returns other than
  // S_OK, the end or an error alike, so a caller has to check the count to know the listing is
  // whole.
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
  ScratchFolder served;
  ScratchFolder local;
  CBoxEngine client;
};

TEST_F(BoxClient, RequestsAndBodiesAreTheServicesOwn) {
  ASSERT_TRUE(Connect()) << client.GetLastErrorText();
  // A quote, a backslash and a four-byte UTF-8 character: the first two have to be escaped in
  // JSON, while the last is expected in the body as its raw bytes.
  const std::string name = "q\"b\\\xF0\x9F\x98\x80";
  ASSERT_TRUE(client.CreateDir("A/" + name)) << client.GetLastErrorText();
  ASSERT_TRUE(client.MoveFile("A/" + name, "moved"));
  EXPECT_TRUE(std::filesystem::is_directory(served / "moved"));
  EXPECT_TRUE(client.RemoveDirectory("A"));
  const auto requests = cloud.Requests();
  // The six are the user's information, the root's listing, a POST for "A", a POST for its child,
  // the PUT of the move and the DELETE. An extra listing would shift the indexes below, so the
  // count is asserted before they are used.
  ASSERT_EQ(requests.size(), 6u) << testing::PrintToString(Targets());
  EXPECT_EQ(requests[0].target, "/2.0/users/me");
  EXPECT_EQ(requests[1].target, "/2.0/folders/0/items?fields=name,id,size,modified_at&limit=1000");
  EXPECT_EQ(requests[2].method + requests[2].target, "POST/2.0/folders");
  EXPECT_EQ(requests[2].body, "{\r\n\"name\":\"A\",\r\n\"parent\":{\"id\":\"0\"}\r\n}");
  // The id 100001 is the one the fixture gave the new folder "A"; the deletion below has to use
  // the same id in its target.
  EXPECT_EQ(requests[3].body,
            "{\r\n\"name\":\"q\\\"b\\\\\xF0\x9F\x98\x80\",\r\n\"parent\":{\"id\":\"" +
                std::string("100001") + "\"}\r\n}")
      << "a new folder's children are known: no listing of it";
  EXPECT_EQ(requests[4].method, "PUT");
  EXPECT_EQ(requests[4].body, "{\r\n\"name\":\"moved\",\r\n\"parent\":{\"id\":\"0\"}\r\n}")
      << "a move carries the destination's name";
  EXPECT_EQ(requests[5].method + requests[5].target, "DELETE/2.0/folders/100001?recursive=true");
  for (const auto& request : requests) {
    EXPECT_EQ(request.headers.at("authorization"), "Bearer AT") << request.target;
    // The content type is asked only of requests with a body; the GETs and the DELETE have none to
    // describe.
    if (!request.body.empty()) {
      EXPECT_EQ(request.headers.at("content-type"), "application/json") << request.target;
    }
  }
}

TEST_F(BoxClient, TheUploadBodyIsHeadFileAndTailWithTheHeadersBoundary) {
  ScratchFolder kept;
  // With keep_bodies set, the upload's body is read back below from a file named by bodyFile
  // rather than from the body string.
  cloud.Control("\"keep_bodies\": \"" + kept.Path() + "\"");
  ASSERT_TRUE(Connect());
  std::string bytes;
  // 7 has no factor in common with 256, so 256 bytes in a row take 256 different values. Zero
  // bytes, CR and LF thus occur in the contents, and text handling on the way would alter them.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
  WriteFile(local / "in", bytes);
  std::vector<uint64_t> progress;
  // The lambda captures nothing: the vector travels through the void pointer given to PutFile and
  // is cast back here.
  const InternetProgressFn report = [](const uint64_t*, const uint64_t* done, void* into) {
    static_cast<std::vector<uint64_t>*>(into)->push_back(*done);
    return 1;
  };
  ASSERT_TRUE(client.PutFile(local / "in", "say \"hi\"\r\n.bin", report, &progress))
      << client.GetLastErrorText();
  // The file is stored under the name with its real quote and line break, so the percent-escapes
  // expected in the body below are undone on the service's side.
  EXPECT_EQ(ReadFile(served / "say \"hi\"\r\n.bin"), bytes);
  ASSERT_FALSE(progress.empty());
  // Progress ends at the size of the file, 200000, and not at that of the longer multipart body.
  EXPECT_EQ(progress.back(), bytes.size());

  const auto requests = cloud.Requests();
  const CloudFixture::Recorded& upload = requests.back();
  EXPECT_EQ(upload.method + " " + upload.host + upload.target,
            "POST upload.box.test/api/2.0/files/content");
  const std::string type = upload.headers.at("content-type");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=\"")) << type;
  // The prefix checked above is 31 characters long, its opening quote included. Taking size - 32
  // characters from there also drops the closing quote, which leaves the bare boundary.
  const std::string boundary = type.substr(31, type.size() - 32);
  ASSERT_EQ(boundary.find_first_not_of("0123456789"), std::string::npos) << boundary;
  EXPECT_GT(std::stoull(boundary), 504911232000000000ULL + 130000000000000000ULL)
      << "the current time since year 1";
  // The boundary is taken from the header, so this also proves that header and body agree. Quote,
  // CR and LF in the name become %22, %0D and %0A; left raw, they would end the quoted name or the
  // header line early. No line break follows the final "--".
  const std::string expected =
      "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"say %22hi%22%0D%0A.bin\""
      "\r\nContent-Type: application/octet-stream\r\n\r\n" +
      bytes + "\r\n--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"parent_id\"\r\n\r\n0\r\n--" + boundary + "--";
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two bodies of over 200,000
  // bytes.
  EXPECT_TRUE(ReadFile(upload.bodyFile) == expected) << "the body differs";
  EXPECT_EQ(upload.headers.at("content-length"), std::to_string(expected.size()));
  EXPECT_EQ(upload.headers.at("authorization"), "Bearer AT");
}

TEST_F(BoxClient, TheAccountsUploadLimitHoldsAndDefaultsTo250MiB) {
  ASSERT_TRUE(Connect());
  EXPECT_EQ(client.MaxUploadSize(), 262144000u) << "no limit in the user's information";
  cloud.Control(R"("max_upload_size": 0)");
  // The limit changes in the client only when the user's information is read again, so each
  // Control here is followed by GetUserInfo.
  ASSERT_TRUE(client.GetUserInfo());
  EXPECT_EQ(client.MaxUploadSize(), 262144000u) << "0 is no limit either";
  cloud.Control(R"("max_upload_size": 10)");
  ASSERT_TRUE(client.GetUserInfo());
  EXPECT_EQ(client.MaxUploadSize(), 10u);
  // The limit is inclusive: with 10 allowed, a file of 10 bytes goes through and one of 11 is
  // refused.
  WriteFile(local / "ten", std::string(10, 't'));
  WriteFile(local / "eleven", std::string(11, 'e'));
  EXPECT_TRUE(client.PutFile(local / "ten", "ten", nullptr, nullptr));
  // Drops the POST that uploaded "ten"; otherwise the loop below would find it and fail.
  cloud.ForgetRequests();
  EXPECT_FALSE(client.PutFile(local / "eleven", "eleven", nullptr, nullptr));
  EXPECT_EQ(client.GetLastErrorText(),
            "Could not upload file. File size exceeds the maximum allowed for your Box account.");
  for (const auto& request : cloud.Requests())
    EXPECT_NE(request.method, "POST") << "nothing is sent of a file over the limit";
}

TEST_F(BoxClient, ListingsAreWholeOverPagesAndResolutionReadsThemAll) {
  std::filesystem::create_directories(served / "Big");
  // Starting at 10000 gives every name five digits, so order by text and order by number agree:
  // 10000 to 12499.
  for (int i = 0; i < 2500; ++i) WriteFile(served / ("Big/" + std::to_string(10000 + i)), "");
  std::filesystem::create_directories(served / "Big/12499 Last/Inner");
  // The file 12499 gives way to the folder "12499 Last", so the count stays at 2500: 2499 files
  // and one folder. Sorted by name, that folder comes last, far beyond the first page of 1000.
  std::filesystem::remove(served / "Big/12499");
  cloud.Control(R"("page_size": 1000)");
  ASSERT_TRUE(Connect());
  cloud.ForgetRequests();
  const auto names = Listed("Big");
  EXPECT_EQ(names.size(), 2500u);
  std::vector<std::string> pages;
  for (const std::string& target : Targets())
    if (target.find("/items?") != std::string::npos) pages.push_back(target);
  // Finding "Big" takes one listing of the root. Its 2500 children then come at no offset, at 1000
  // and at 2000, the last page holding 500.
  ASSERT_EQ(pages.size(), 4u) << "the root once, the folder in three pages";
  EXPECT_TRUE(pages[1].ends_with("limit=1000"));
  EXPECT_TRUE(pages[2].ends_with("limit=1000&offset=1000"));
  EXPECT_TRUE(pages[3].ends_with("limit=1000&offset=2000"));

  // Paths from the root, the letter case of no weight, a child past 1,000.
  CBoxEngine fresh;
  // The first client has already listed "Big", so a second one is used, which has to find its ids
  // from the root by itself.
  ASSERT_TRUE(Connect(fresh));
  struct Case {
    const char* path;
    bool found;
  } cases[] = {{"", true},
               {"/", true},
               {"//", true},
               {"big/12499 LAST/inner", true},
               {"Big/10003", true},
               {"Big/nothing", false},
               {"Big/10003/x", false}};
  for (const Case& which : cases) {
    // The preset value shows that a failed lookup leaves the caller's id as it was. Failure here
    // also has to count as "not found", even for "Big/10003/x", where the parent exists but is a
    // file.
    std::string id = "kept";
    EXPECT_EQ(fresh.GetItemIdByPath(which.path, id), which.found) << which.path;
    if (!which.found) {
      EXPECT_EQ(id, "kept") << which.path;
      EXPECT_TRUE(fresh.IsNotFoundFailure()) << which.path;
    }
    // True for the empty path and for paths of slashes alone, which all mean the root, whose id is
    // "0".
    if (std::string(which.path).find_first_not_of('/') == std::string::npos) {
      EXPECT_EQ(id, "0") << which.path;
    }
  }
}

TEST_F(BoxClient, AnExistingFolderIsTakenByItsConflictIdAndAFileIsNot) {
  std::filesystem::create_directories(served / "Made");
  WriteFile(served / "file", "x");
  ASSERT_TRUE(Connect());
  std::vector<CBoxEngine::Entry> root;
  // The folder's id is read from a listing first, to have something independent to compare with
  // the id taken from the conflict.
  ASSERT_TRUE(client.ListFolder("0", root));
  std::string made;
  for (const auto& entry : root)
    if (entry.found.cFileName == "Made") made = entry.id;
  CBoxEngine::Entry taken;
  bool existed = false;
  // Asking for "made" meets the existing "Made". The call succeeds, sets existed, and gives back
  // the stored spelling rather than the one asked for.
  ASSERT_TRUE(client.CreateFolderIn("made", "0", taken, existed)) << client.GetLastErrorText();
  EXPECT_TRUE(existed);
  EXPECT_EQ(taken.id, made) << "the folder the 409 names";
  EXPECT_EQ(taken.found.cFileName, "Made");
  // The same kind of conflict with a file is a failure, since a file cannot serve as the folder.
  // The next line needs that file as a parent, which fails as well.
  EXPECT_FALSE(client.CreateFolderIn("FILE", "0", taken, existed));
  EXPECT_FALSE(client.CreateDir("file/sub"));
}

TEST_F(BoxClient, FourDenialsMakeThreeRenewalsAndOneIsMendedByOne) {
  ASSERT_TRUE(Connect());
  // Set after Connect, so the first denial falls on the next call. That call is denied, renews and
  // tries again three times; the fourth denial ends it with renewed-refresh-3 in hand.
  cloud.Control(
      R"("faults": [{"kind": "status", "status": 401, "count": 4, "match": "/users/me"}])");
  EXPECT_FALSE(client.GetUserInfo());
  // The count of renewals in a row is back at zero even after the call gave up, so the next call
  // has its full number of tries.
  EXPECT_EQ(client.RenewalsInARow(), 0u);
  EXPECT_EQ(client.RefreshToken(), "renewed-refresh-3");
  cloud.Control(R"("faults": [{"kind": "status", "status": 401, "match": "/users/me"}])");
  EXPECT_TRUE(client.GetUserInfo());
  EXPECT_EQ(client.RenewalsInARow(), 0u);
  EXPECT_EQ(client.AccessToken(), "renewed-access-4");
  int renewals = 0;
  for (const auto& request : cloud.Requests()) {
    // Renewals are told from other requests by their host. Three from the first call and one from
    // the second make the four expected below.
    if (request.host != "account.box.test") continue;
    ++renewals;
    // Position 0 means that the form starts with these fields, in this order. The spaces in the
    // secret have to appear as %20.
    EXPECT_EQ(request.body.find("grant_type=refresh_token&client_id="), 0u) << request.body;
    EXPECT_NE(request.body.find("client_secret=fixture%20client%20secret"), std::string::npos)
        << "the form is percent-encoded";
    EXPECT_EQ(request.headers.count("authorization"), 0u) << "no bearer to the web host";
  }
  EXPECT_EQ(renewals, 4);
}

TEST_F(BoxClient, ARefusedRenewalSaysTheSignInHasExpired) {
  ASSERT_TRUE(Connect());
  // Keeps the working access token and replaces only the refresh token, so nothing fails until the
  // fault below makes the access token expire and a renewal is tried.
  client.SetAccount(Service(), client.AccessToken(), "spent");
  cloud.Control(R"("faults": [{"kind": "expire"}])");
  EXPECT_FALSE(client.GetUserInfo());
  EXPECT_TRUE(client.RenewalRefused());
  EXPECT_NE(client.GetLastErrorText().find("Authentication data has expired"), std::string::npos);
  // The refresh token itself must not show up in the text given to the user.
  EXPECT_EQ(client.GetLastErrorText().find("spent"), std::string::npos);
}

TEST_F(BoxClient, DownloadsFollowTheRedirectWithoutTheToken) {
  WriteFile(served / "doc", "contents");
  ASSERT_TRUE(Connect());
  // Asked for as "DOC" and stored as "doc": a download finds its file whatever the letter case.
  ASSERT_TRUE(client.GetFile("DOC", local / "got", nullptr, nullptr)) << client.GetLastErrorText();
  EXPECT_EQ(ReadFile(local / "got"), "contents");
  const auto requests = cloud.Requests();
  ASSERT_GE(requests.size(), 2u);
  // The last request is the one to the download host, and it is there that the bearer header has
  // to be absent.
  EXPECT_EQ(requests.back().host, "dl.box.test");
  EXPECT_EQ(requests.back().headers.count("authorization"), 0u);
  EXPECT_FALSE(client.GetFile("missing", local / "got", nullptr, nullptr));
}

TEST_F(BoxClient, AnUploadWhoseReplyIsCutCountsOnlyANewItemOfTheFilesSize) {
  // The old file has 9 bytes and the new contents 10, so size alone tells whether the item under
  // this name is the upload.
  WriteFile(served / "same", "old bytes");
  ASSERT_TRUE(Connect());
  WriteFile(local / "in", "new bytes!");
  // The service stores the file; its reply is cut short.
  cloud.Control(R"("faults": [{"kind": "short", "match": "/files/content"}])");
  EXPECT_TRUE(client.PutFile(local / "in", "new", nullptr, nullptr)) << client.GetLastErrorText();
  EXPECT_EQ(ReadFile(served / "new"), "new bytes!");
  // The connection drops before the service stores anything: the old file
  // stays, under its own name.
  cloud.Control(R"("faults": [{"kind": "drop", "match": "/files/content"}])");
  EXPECT_FALSE(client.PutFile(local / "in", "same", nullptr, nullptr));
  EXPECT_EQ(ReadFile(served / "same"), "old bytes");
  // The exact list of names also shows that the failed upload left no extra item behind under
  // another name.
  EXPECT_EQ(served.Names(), (std::vector<std::string>{"new", "same"}));
}

// ---- Replies no service should give, from a scripted API host ----

class BoxBadPeer : public testing::Test {
 protected:
  using Script = std::function<std::string(const std::string&)>;

  void SetUp() override {
    if (!authority.Made()) GTEST_SKIP() << "openssl cannot make a test authority";
    // One certificate carries both host names, so a redirect from one to the other passes the name
    // check on the same server.
    ASSERT_TRUE(authority.Issue(std::vector<std::string>{"api.box.test", "other.test"}, false,
                                certificate));
  }

  bool Start(Script script) {
    server = std::make_unique<LoopbackHttpServer>(
        [script](const std::string& request) {
          return LoopbackHttpServer::Answer{script(request)};
        },
        &certificate);
    if (!server->Started()) return false;
    const std::string port = std::to_string(server->Port());
    connectTo.Set("api.box.test:443:127.0.0.1:" + port + ";other.test:443:127.0.0.1:" + port);
    caFile.Set(authority.CertificateFile());
    Client().SetAccount(
        {"box",
         {{"api", "api.box.test"}, {"content", "api.box.test"}, {"token", "api.box.test"}},
         "",
         ""},
        "AT");
    return Client().OpenInternetSession() && Client().Start("api.box.test");
  }

  // The order of these members matters: the authority is built from scratch's path, and the server
  // is handed the address of certificate. Members are destroyed in reverse, so the engine goes
  // first, then the server, and the certificate outlives both.
  ScratchFolder scratch;
  TestCertificateAuthority authority{scratch.Path()};
  LoopbackHttpServer::Certificate certificate;
  ScopedEnvironment caFile{"QUELVAR_CA_FILE", std::nullopt};
  ScopedEnvironment connectTo{"QUELVAR_CONNECT_TO", std::nullopt};
  std::unique_ptr<LoopbackHttpServer> server;
  // Held by pointer so that a test can put a new engine in place for each case; Client() reaches
  // whichever is current.
  std::unique_ptr<CBoxEngine> engine = std::make_unique<CBoxEngine>();
  CBoxEngine& Client() { return *engine; }
};

// The raw strings end at the first )" so the quote just before it belongs to the JSON value. The
// name is put in without escaping, so it must hold no quote or backslash.
std::string Entry(const std::string& name, int id) {
  return R"({"type":"file","id":")" + std::to_string(id) + R"(","name":")" + name +
         R"(","size":1,"modified_at":"2020-01-02T03:04:05Z"})";
}

TEST_F(BoxBadPeer, ListingsThatCannotBeWholeFail) {
  struct Case {
    const char* name;
    Script script;
  } cases[] = {
      {"a total_count never reached",
       [](const std::string& request) {
         // A request without an offset gets one entry of a promised five; a later page gets none.
         // A client that only waited for the total would ask forever.
         const bool first = request.find("offset=") == std::string::npos;
         return HttpAnswer(200, {},
                           first
                               ? R"({"total_count":5,"offset":0,"entries":[)" + Entry("a", 1) + "]}"
                               : R"({"total_count":5,"offset":1,"entries":[]})");
       }},
      {"an offset that does not advance",
       [](const std::string&) {
         // The same page, at offset 0, answers each request, so the entries never add up to more
         // than a repeat of the first.
         return HttpAnswer(200, {},
                           R"({"total_count":5,"offset":0,"entries":[)" + Entry("a", 1) + "]}");
       }},
      {"no entries at all",
       [](const std::string&) { return HttpAnswer(200, {}, R"({"total_count":1})"); }},
      {"an entry without an id",
       [](const std::string&) {
         return HttpAnswer(200, {},
                           R"({"total_count":1,"entries":[{"type":"file","name":"x","size":1,)"
                           R"("modified_at":"2020-01-02T03:04:05Z"}]})");
       }},
  };
  for (const Case& which : cases) {
    // A new engine for each case, so that nothing learned from the previous script can answer in
    // place of this one.
    engine = std::make_unique<CBoxEngine>();
    ASSERT_TRUE(Start(which.script)) << which.name;
    std::vector<CBoxEngine::Entry> entries;
    EXPECT_FALSE(Client().ListFolder("0", entries)) << which.name;
    EXPECT_FALSE(Client().GetLastErrorText().empty()) << which.name;
    FindData found;
    std::unique_ptr<InternetListing> listing;
    // FindFirst has to look for "x" through the same broken listing. The result must be E_FAIL, as
    // an incomplete listing cannot prove that a name is absent.
    EXPECT_EQ(Client().FindFirst("x", found, listing), E_FAIL) << which.name;
  }
}

TEST_F(BoxBadPeer, EmptyNamesAreSkippedAndErrorsAreNeverBlank) {
  ASSERT_TRUE(Start([](const std::string& request) {
    if (request.find("/items") != std::string::npos)
      return HttpAnswer(200, {},
                        R"({"total_count":2,"offset":0,"entries":[)" + Entry("", 1) + "," +
                            Entry("kept", 2) + "]}");
    return HttpAnswer(502, "Content-Type: text/html\r\n", "<html>Bad Gateway</html>");
  }));
  std::vector<CBoxEngine::Entry> entries;
  ASSERT_TRUE(Client().ListFolder("0", entries));
  // The nameless entry is dropped without making the listing fail, although total_count says 2 and
  // only one entry is kept.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].found.cFileName, "kept");
  EXPECT_FALSE(Client().GetUserInfo());
  EXPECT_FALSE(Client().GetLastErrorText().empty()) << "a body that is no JSON keeps the status";
}

TEST_F(BoxBadPeer, DownloadRedirectsGoOnlyToHttpsAndNeverWithTheToken) {
  struct Case {
    const char* name;
    std::string location;
    bool fetched;
  } cases[] = {
      {"to http", "http://other.test/d/1", false},
      {"to another https host", "https://other.test/d/1", true},
      {"in a loop", "https://other.test/loop", false},
  };
  for (const Case& which : cases) {
    engine = std::make_unique<CBoxEngine>();
    // The script plays three parts: it lists "f" with id 7, redirects that file's content to the
    // case's location, and answers /loop with a redirect to itself. Other requests get the
    // contents, so a redirect followed correctly yields "content".
    ASSERT_TRUE(Start([&](const std::string& request) {
      if (request.find("/items") != std::string::npos)
        return HttpAnswer(200, {},
                          R"({"total_count":1,"offset":0,"entries":[)" + Entry("f", 7) + "]}");
      if (request.find("GET /2.0/files/7/content") == 0)
        return HttpAnswer(302, "Location: " + which.location + "\r\n", "");
      if (request.find("GET /loop") == 0)
        return HttpAnswer(302, "Location: https://other.test/loop\r\n", "");
      return HttpAnswer(200, {}, "content");
    })) << which.name;
    ScratchFolder into;
    WriteFile(into / "got", "before");
    EXPECT_EQ(Client().GetFile("f", into / "got", nullptr, nullptr), which.fetched) << which.name;
    // The file held "before" at the start. After a refused redirect it is expected to be empty:
    // neither the old contents nor a piece of a redirect's reply.
    EXPECT_EQ(ReadFile(into / "got"), which.fetched ? "content" : "") << which.name;
    // Start made a new server for this case, so the requests looked through are this case's own.
    for (const std::string& request : server->Requests())
      if (request.find("Host: other.test") != std::string::npos) {
        EXPECT_EQ(request.find("Authorization"), std::string::npos) << which.name;
      }
  }
}

TEST_F(BoxBadPeer, AnUnknownAuthorityOrAWrongNameSendsNothing) {
  ASSERT_TRUE(Start([](const std::string&) { return HttpAnswer(200, {}, "{}"); }));
  // Trusted no more: the handshake fails before a byte of a request.
  caFile.Set(std::nullopt);
  CBoxEngine untrusted;
  untrusted.SetAccount({"box", {{"api", "api.box.test"}}, "", ""}, "AT");
  std::string iduntrusted;
  // The three steps are joined because it does not matter which of them reports the failure, only
  // that the chain does not get through and leaves an error text.
  EXPECT_FALSE(untrusted.OpenInternetSession() && untrusted.Start("api.box.test") &&
               untrusted.GetItemIdByPath("x", iduntrusted));
  EXPECT_FALSE(untrusted.GetLastErrorText().empty());
  // Trusted, but the certificate names another host.
  caFile.Set(authority.CertificateFile());
  // Routes a third name to the same server. The certificate lists only api.box.test and
  // other.test, so the authority is accepted and the name alone is wrong.
  connectTo.Set("wrong.test:443:127.0.0.1:" + std::to_string(server->Port()));
  CBoxEngine misnamed;
  misnamed.SetAccount({"box", {{"api", "wrong.test"}}, "", ""}, "AT");
  std::string idmisnamed;
  EXPECT_FALSE(misnamed.OpenInternetSession() && misnamed.Start("wrong.test") &&
               misnamed.GetItemIdByPath("x", idmisnamed));
  EXPECT_FALSE(misnamed.GetLastErrorText().empty());
  // This covers the first client as well: opening a session and starting on a host must not send a
  // request by themselves.
  EXPECT_TRUE(server->Requests().empty()) << "nothing was sent";
}

}  // namespace
}  // namespace qv::test
