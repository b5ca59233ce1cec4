/*
 * Checks how COneDriveEngine talks to OneDrive by running it against three scripted TLS servers on
 * the loopback interface that stand for the Graph, sign-in and upload hosts. Each test hands its
 * scripts to the fixture's Start, which brings up the servers, maps the host names to their ports
 * and opens the client's session. The test then calls one or more client methods and compares
 * their results, the error text and the local files with the requests the servers recorded. Tests
 * that loop over cases start the hosts again for each case, so the request counts belong to that
 * case alone, while the client object lives on through the whole test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/OneDriveEngine.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

namespace qv {
namespace {

using test::Body;
using test::HttpAnswer;
using test::Line;
using test::LoopbackHttpServer;

// The search begins at a line break and has no end mark, so the header matches as a prefix.
// "Authorization:" finds that header with any value, and a caller that must pin the whole value
// adds the closing "\r\n" itself. The request line is not preceded by a line break and so cannot
// match.
bool HasHeader(const std::string& request, const std::string& header) {
  return request.find("\r\n" + header) != std::string::npos;
}

// Graph, sign-in and upload hosts of the test, each a scripted server with a
// certificate of its name.
class OneDriveClient : public ::testing::Test {
 protected:
  using Script = std::function<std::string(const std::string& request)>;

  // Issues one certificate per name in the order of kHosts, because Start picks a server's
  // certificate by the same index. The reference from emplace_back is used only until the next one
  // is added, since growth of the vector may move the elements.
  void SetUp() override {
    if (!authority.Made()) GTEST_SKIP() << "openssl cannot make a test authority";
    caFile.Set(authority.CertificateFile());
    for (const char* name : kHosts) {
      LoopbackHttpServer::Certificate& certificate = certificates.emplace_back();
      ASSERT_TRUE(authority.Issue(name, false, certificate));
    }
  }

  // The position is the host's number in Start: 0 for Graph, 1 for sign-in, 2 for upload.
  static constexpr const char* kHosts[] = {"graph.test", "login.test", "upload.test"};

  // Starts the three hosts; false when a socket cannot be had.
  bool Start(Script graph, Script login = {}, Script upload = {}) {
    // Gathers one entry for each host while the servers start. The ports are known only then, so
    // the mapping can be set only after the third server is up.
    std::string map;
    // Starts one host and adds its entry to the map. Assigning to the unique_ptr drops the server
    // of an earlier Start together with the requests it recorded.
    const auto serve = [&](size_t host, Script script,
                           std::unique_ptr<LoopbackHttpServer>& server) {
      // A host the test gave no script fails whatever it is asked, so an unexpected request to it
      // shows up as a failure of the client's call.
      if (!script) script = [](const std::string&) { return HttpAnswer(500); };
      const std::string name = kHosts[host];
      // The flag is passed by address and read at each answer, so a test may change stallAnswers
      // between cases. The certificate is passed by address too, which is why the vector must not
      // grow once servers are running.
      server = std::make_unique<LoopbackHttpServer>(
          [script, stall = &stallAnswers](const std::string& request) {
            return LoopbackHttpServer::Answer{script(request), *stall};
          },
          &certificates[host]);
      if (!server->Started()) return false;
      // Sends connections for the host's name and port 443 to the port this server got. The client
      // can thus use its ordinary https addresses, and the certificate is still checked against
      // the real host name.
      map += name + ":443:127.0.0.1:" + std::to_string(server->Port()) + ";";
      return true;
    };
    if (!serve(0, graph, graphServer) || !serve(1, login, loginServer) ||
        !serve(2, upload, uploadServer))
      return false;
    // The mapping is in place before the client opens its session and connects. SetAccount puts
    // back the tokens AT and RT, which an earlier case in the same test may have replaced with
    // renewed ones.
    connectTo.Set(map);
    client.SetAccount(Service(), "AT", "RT");
    return client.OpenInternetSession() && client.Reconnect("graph.test");
  }

  static CloudService Service() {
    // The space in the secret is there to show that the sign-in form escapes it; the renewal test
    // expects SE%20CRET.
    return {"onedrive", {{"api", "graph.test"}, {"token", "login.test"}}, "ID", "SE CRET"};
  }

  // The order of these members matters. The authority is made from the scratch folder's path, and
  // members are destroyed in reverse, so the client goes first, then the servers, and only then
  // the flag and certificates the servers point to.
  test::ScratchFolder scratch;
  test::TestCertificateAuthority authority{scratch.Path()};
  test::ScopedEnvironment caFile{"QUELVAR_CA_FILE", std::nullopt};
  test::ScopedEnvironment connectTo{"QUELVAR_CONNECT_TO", std::nullopt};
  std::vector<LoopbackHttpServer::Certificate> certificates;
  bool stallAnswers = false;  // the answers stay open and silent after their bytes
  std::unique_ptr<LoopbackHttpServer> graphServer, loginServer, uploadServer;
  COneDriveEngine client;
};

// Builds the JSON of one drive item. A folder is told from a file by the "folder" or "file"
// member, and only a file has a size. The name goes in unescaped, so it must not contain quotes or
// backslashes.
std::string Item(const std::string& name, bool folder) {
  return R"({"name":")" + name + R"(","lastModifiedDateTime":"2020-01-02T03:04:05Z",)" +
         (folder ? R"("folder":{}})" : R"("size":5,"file":{}})");
}

TEST_F(OneDriveClient, RequestsNameItemsByTheirPathAndEscapeNamesInBodies) {
  // One answer serves for the whole test: an empty listing for the two searches, and a plain
  // success for the requests that create, move and delete.
  START_OR_SKIP([](const std::string&) { return HttpAnswer(200, {}, R"({"value":[]})"); });
  FindData found;
  std::unique_ptr<InternetListing> listing;
  EXPECT_EQ(client.FindFirst("", found, listing), S_OK);
  EXPECT_EQ(client.FindFirst("a b/c", found, listing), S_OK);
  EXPECT_FALSE(listing) << "an empty folder has no listing";
  EXPECT_TRUE(client.CreateDir("a/b"));
  // The new name holds a quote, a backslash and a four-byte UTF-8 character. In the JSON body the
  // first two must be escaped, while the last is expected to pass through byte for byte.
  EXPECT_TRUE(client.MoveItem("x", "d/q\"b\\\xF0\x9F\x98\x80"));
  EXPECT_TRUE(client.RemoveDirectory("a b"));
  const auto requests = graphServer->Requests();
  // Five calls make six requests, because CreateDir("a/b") creates "a" in the root and then "b"
  // inside "a". The assertion comes before the indexing below, which needs all six.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(Line(requests[0]), "GET /v1.0/me/drive/root/children HTTP/1.1");
  EXPECT_EQ(Line(requests[1]), "GET /v1.0/me/drive/root:/a%20b/c:/children HTTP/1.1");
  EXPECT_EQ(Line(requests[2]), "POST /v1.0/me/drive/root/children HTTP/1.1");
  EXPECT_EQ(Body(requests[2]),
            R"({"name":"a","folder": { },"@microsoft.graph.conflictBehavior":"fail"})");
  EXPECT_EQ(Line(requests[3]), "POST /v1.0/me/drive/root:/a:/children HTTP/1.1");
  EXPECT_EQ(Line(requests[4]), "PATCH /v1.0/me/drive/root:/x HTTP/1.1");
  EXPECT_EQ(Body(requests[4]),
            "{\"parentReference\":{\"path\":\"/drive/root:/d\"},\"name\":\"q\\\"b\\\\"
            "\xF0\x9F\x98\x80\"}");
  EXPECT_EQ(Line(requests[5]), "DELETE /v1.0/me/drive/root:/a%20b HTTP/1.1");
  for (const std::string& request : requests)
    EXPECT_TRUE(HasHeader(request, "Authorization: Bearer AT")) << Line(request);
}

TEST_F(OneDriveClient, UploadsGoWholeWhenEmptyAndInChunksOtherwise) {
  struct Case {
    uint64_t size;
    std::vector<std::string> ranges;  // of the chunks; none: one plain PUT
  };
  // The ranges below are written out for a chunk of 8388608 bytes, so a change of kChunkSize needs
  // them changed too. The sizes sit on the edges: nothing, one byte, exactly one chunk, and one
  // byte more, which needs a second chunk of a single byte.
  const uint64_t chunk = COneDriveEngine::kChunkSize;
  const Case cases[] = {
      {0, {}},
      {1, {"bytes 0-0/1"}},
      {chunk, {"bytes 0-8388607/8388608"}},
      {chunk + 1, {"bytes 0-8388607/8388609", "bytes 8388608-8388608/8388609"}},
  };
  for (const Case& c : cases) {
    START_OR_SKIP(
        [](const std::string& request) {
          if (Line(request).starts_with("POST /v1.0/me/drive/root:/f.bin:/createUploadSession"))
            return HttpAnswer(200, {}, R"({"uploadUrl":"https://upload.test/up/1?k=1"})");
          return HttpAnswer(201, {}, "{}");
        },
        {}, [](const std::string& request) {
          // More is expected until the range reaches the file's end.
          const std::string mark = "Content-Range: bytes ";
          // Reads the last byte and the total out of the range. For "0-8388607/8388609" the last
          // byte plus one is 8388608, short of the total, so the answer is 202; for
          // "8388608-8388608/8388609" the two are equal and the answer is 201.
          const size_t dash = request.find('-', request.find(mark) + mark.size());
          const size_t slash = request.find('/', dash);
          const uint64_t last = std::stoull(request.substr(dash + 1, slash - dash - 1));
          const uint64_t total = std::stoull(request.substr(slash + 1));
          return last + 1 == total ? HttpAnswer(201, {}, "{}") : HttpAnswer(202, {}, "{}");
        });
    const std::string local = scratch / "f.bin";
    test::WriteFile(local, std::string(c.size, 'x'));
    ASSERT_TRUE(client.PutFile(local, "f.bin", nullptr, nullptr)) << client.GetLastErrorText();
    const auto graph = graphServer->Requests();
    const auto upload = uploadServer->Requests();
    // There is one Graph request either way: the plain PUT of an empty file, or the creation of
    // the upload session whose chunks then go to the upload host.
    ASSERT_EQ(graph.size(), 1u) << c.size;
    if (c.ranges.empty()) {
      EXPECT_EQ(Line(graph[0]), "PUT /v1.0/me/drive/root:/f.bin:/content HTTP/1.1");
      EXPECT_TRUE(upload.empty());
      continue;
    }
    EXPECT_EQ(Body(graph[0]), R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})");
    ASSERT_EQ(upload.size(), c.ranges.size()) << c.size;
    for (size_t i = 0; i < upload.size(); ++i) {
      EXPECT_EQ(Line(upload[i]), "PUT /up/1?k=1 HTTP/1.1");
      EXPECT_TRUE(HasHeader(upload[i], "Content-Range: " + c.ranges[i])) << upload[i].substr(0, 300);
      EXPECT_FALSE(HasHeader(upload[i], "Authorization:")) << "the upload address authorises itself";
    }
  }
}

TEST_F(OneDriveClient, ADenialRenewsTheTokensAtMostThreeTimesInARow) {
  struct Case {
    int denials;
    std::string renewal;
    bool passes;
    const char* error;
  };
  const Case cases[] = {
      {1, R"({"access_token":"AT2","refresh_token":"RT2"})", true, ""},
      {4, R"({"access_token":"AT2","refresh_token":"RT2"})", false, "the service's message"},
      {1, R"({"error":"invalid_grant"})", false,
       "Authentication data has expired. Please authorize synchronizer for access to your "
       "OneDrive storage again."},
  };
  for (const Case& c : cases) {
    // The count is shared through a pointer because the script is copied on its way to the server,
    // and each copy must go on with the same count. It starts anew for each case.
    auto denied = std::make_shared<int>(0);
    const int denials = c.denials;
    START_OR_SKIP(
        [denied, denials](const std::string&) {
          if ((*denied)++ < denials)
            return HttpAnswer(401, {}, R"({"error":{"code":"InvalidAuthenticationToken","message":"the service's message"}})");
          return HttpAnswer(200, {}, Item("a.txt", false));
        },
        [&c](const std::string&) {
          // A refused grant comes with status 400 and a renewal with 200, so the status agrees
          // with the body the case gives.
          return HttpAnswer(c.renewal.find("invalid_grant") == std::string::npos ? 200 : 400, {},
                            c.renewal);
        });
    FindData found;
    EXPECT_EQ(client.GetFileCharacteristicsByPath("a.txt", found), c.passes) << c.denials;
    if (!c.passes) {
      EXPECT_EQ(client.GetLastErrorText(), c.error);
    }
    // The count is back at zero once the call is over, whether it passed or failed, so the next
    // call starts with its full allowance of renewals.
    EXPECT_EQ(client.RenewalsInARow(), 0u);
    // This holds for the case with four denials as well: its call fails, yet the renewals
    // themselves worked, so the new tokens stay in the client.
    if (c.renewal.find("AT2") != std::string::npos) {
      EXPECT_EQ(client.AccessToken(), "AT2");
      EXPECT_EQ(client.RefreshToken(), "RT2");
      const auto login = loginServer->Requests();
      ASSERT_FALSE(login.empty());
      // Only the first renewal's body is compared, as it is the one sent while the refresh token
      // is still RT.
      EXPECT_EQ(Body(login[0]),
                "client_id=ID&redirect_uri=&client_secret=SE%20CRET&refresh_token=RT&grant_type="
                "refresh_token");
      // One denial leads to one renewal. Four denials lead to min(4, 3) = 3, after which the call
      // gives up and reports the service's own message.
      EXPECT_EQ(login.size(), static_cast<size_t>(std::min(c.denials, 3)));
    } else {
      EXPECT_EQ(client.AccessToken(), "AT") << "a failed renewal keeps the tokens";
    }
    const auto graph = graphServer->Requests();
    // The last Graph request of a passing case must carry the new token. For a failing case it is
    // enough that an Authorization header is there, since the token depends on how far the
    // renewals got.
    EXPECT_TRUE(HasHeader(graph.back(), c.passes ? "Authorization: Bearer AT2" : "Authorization:"));
  }
}

TEST_F(OneDriveClient, ARenewalThatGivesAnEmptyAccessTokenHasRenewedNothing) {
  START_OR_SKIP(
      [](const std::string&) {
        return HttpAnswer(401, {},
                          R"({"error":{"code":"InvalidAuthenticationToken","message":"no"}})");
      },
      [](const std::string&) {
        // The status is a success and a refresh token is present, so only the empty access token
        // can tell the client that the renewal failed.
        return HttpAnswer(200, {}, R"({"access_token":"","refresh_token":"RT2"})");
      });
  FindData found;
  EXPECT_FALSE(client.GetFileCharacteristicsByPath("a.txt", found));
  EXPECT_EQ(client.GetLastErrorText(), "onedrive::RefreshOAuthAccessToken::NoToken");
  EXPECT_EQ(loginServer->Requests().size(), 1u);
  EXPECT_EQ(client.AccessToken(), "AT");
  // The closing line break in the searched text limits the match to a bearer header with no token
  // after it. An empty token taken over from the reply would show up here as a retried request.
  for (const std::string& request : graphServer->Requests())
    EXPECT_FALSE(HasHeader(request, "Authorization: Bearer \r\n")) << Line(request);
}

// The requests an upload makes on the way (the folders, the session) pass
// and do not start the count of its renewals anew.
TEST_F(OneDriveClient, AnUploadAddressThatRefusesEveryTokenEndsAfterThreeRenewals) {
  auto renewals = std::make_shared<int>(0);
  START_OR_SKIP(
      [](const std::string& request) {
        if (Line(request).find("createUploadSession") != std::string::npos)
          return HttpAnswer(200, {}, R"({"uploadUrl":"https://upload.test/up/1"})");
        return HttpAnswer(201, {}, Item("dir", true));
      },
      [renewals](const std::string&) {
        // Past ten renewals the sign-in is refused, so that an upload that
        // renews without end ends here.
        return ++*renewals <= 10
                   ? HttpAnswer(200, {}, R"({"access_token":"AT2","refresh_token":"RT2"})")
                   : HttpAnswer(400, {}, R"({"error":"invalid_grant"})");
      },
      [](const std::string&) {
        return HttpAnswer(401, {}, R"({"error":{"code":"unauthenticated","message":"no"}})");
      });
  const std::string local = scratch / "f";
  test::WriteFile(local, "abc");
  EXPECT_FALSE(client.PutFile(local, "dir/f", nullptr, nullptr));
  // Between the denials the Graph host keeps answering with success. If those successes reset the
  // count, the renewals would go on until the script refuses the eleventh, and this number would
  // be 11 instead of 3.
  EXPECT_EQ(loginServer->Requests().size(), 3u);
  EXPECT_EQ(client.RenewalsInARow(), 0u);
}

// What an earlier reply said is never taken for a later request's answer.
TEST_F(OneDriveClient, AFolderWhoseRequestGetsNoAnswerIsNotTakenForOneThatExists) {
  // The request for "a" goes to "/root/children" and gets a 409 that says the folder exists, which
  // lets the client go on. The request for "b" goes to "/root:/a:/children", does not match, and
  // gets no answer. If the error code of the first reply were still held, "b" would pass as
  // existing and CreateDir would return true.
  START_OR_SKIP([](const std::string& request) {
    if (Line(request).find("/root/children") != std::string::npos)
      return HttpAnswer(409, {}, R"({"error":{"code":"nameAlreadyExists","message":"exists"}})");
    // The connection closes before any byte of an answer.
    return std::string();
  });
  EXPECT_FALSE(client.CreateDir("a/b"));
  EXPECT_EQ(graphServer->Requests().size(), 2u);
}

TEST_F(OneDriveClient, AListingIsWholeOrFails) {
  // Of the three items only "a.txt" may be listed: the second is marked as deleted and the third
  // has an empty name. The text stops after the comma that follows the array, so each user must
  // add the next-page link and the closing brace.
  const std::string pageOne = R"({"value":[)" + Item("a.txt", false) + "," +
                              R"({"name":"gone","deleted":{},"lastModifiedDateTime":"2020-01-02T03:04:05Z"},)" +
                              R"({"name":"","lastModifiedDateTime":"2020-01-02T03:04:05Z"}],)";
  struct Case {
    const char* what;
    std::vector<std::string> pages;  // answered in turn
    HRESULT result;
    std::vector<std::string> names;
  };
  // The failures over links are expected from FindFirst itself, so the further pages have to be
  // followed before the first item is handed out. A 404 counts as an empty folder only with the
  // code itemNotFound; one with an HTML page in its body is an error.
  const Case cases[] = {
      {"two pages",
       {HttpAnswer(200, {},
                   pageOne + R"("@odata.nextLink":"https://graph.test/v1.0/me/drive/root/children?$skiptoken=K"})"),
        HttpAnswer(200, {}, R"({"value":[)" + Item("d", true) + "]}")},
       S_OK,
       {"a.txt", "d"}},
      {"a link to another host",
       {HttpAnswer(200, {}, pageOne + R"("@odata.nextLink":"https://elsewhere.test/v1.0/x"})")},
       E_FAIL,
       {}},
      {"a link loop",
       {HttpAnswer(200, {},
                   pageOne + R"("@odata.nextLink":"https://graph.test/v1.0/me/drive/root/children"})")},
       E_FAIL,
       {}},
      {"a missing folder",
       {HttpAnswer(404, {}, R"({"error":{"code":"itemNotFound","message":"nope"}})")},
       S_OK,
       {}},
      {"another 404", {HttpAnswer(404, {}, "<html>gateway</html>")}, E_FAIL, {}},
      {"an unavailable service", {HttpAnswer(503, {}, "")}, E_FAIL, {}},
      {"no listing", {HttpAnswer(200, {}, R"({"value":{}})")}, E_FAIL, {}},
  };
  for (const Case& c : cases) {
    auto next = std::make_shared<size_t>(0);
    const std::vector<std::string> pages = c.pages;
    START_OR_SKIP([next, pages](const std::string&) {
      // Past its end the list repeats its last page. In the loop case the single page, which links
      // to its own address, is thus served again and again, and the client has to notice the loop
      // by itself.
      return pages[std::min((*next)++, pages.size() - 1)];
    });
    FindData found;
    std::unique_ptr<InternetListing> listing;
    EXPECT_EQ(client.FindFirst("", found, listing), c.result) << c.what;
    std::vector<std::string> names;
    // FindFirst has already put the first item into found, so it is taken before FindNext is asked
    // for the rest. Without a listing found holds nothing to read, and the names stay empty.
    if (listing) {
      names.push_back(found.cFileName);
      while (client.FindNext(*listing, found) == S_OK) names.push_back(found.cFileName);
    }
    EXPECT_EQ(names, c.names) << c.what;
    if (std::string(c.what) == "an unavailable service") {
      EXPECT_EQ(client.GetLastErrorText(),
                "OneDrive service is unavailable at the moment. Please try to synchronize again "
                "later");
    }
  }
}

TEST_F(OneDriveClient, DeletingAMissingItemIsDoneButAnotherFailureIsNot) {
  struct Case {
    std::string answer;
    bool done;
  };
  // An item that is already gone leaves things as the caller wanted them, so itemNotFound counts
  // as done. A locked item or an unavailable service may still hold the folder, so these must be
  // reported as failures.
  const Case cases[] = {
      {HttpAnswer(204), true},
      {HttpAnswer(404, {}, R"({"error":{"code":"itemNotFound","message":"m"}})"), true},
      {HttpAnswer(409, {}, R"({"error":{"code":"resourceLocked","message":"locked"}})"), false},
      {HttpAnswer(503), false},
  };
  for (const Case& c : cases) {
    START_OR_SKIP([&c](const std::string&) { return c.answer; });
    EXPECT_EQ(client.RemoveDirectory("a"), c.done) << c.answer.substr(0, 20);
  }
}

TEST_F(OneDriveClient, ADownloadKeepsNothingOfAFailedOrRedirectedReply) {
  struct Case {
    std::string answer;
    bool got;
  };
  // The successful case comes first and leaves "bytes" in the local file. The later cases download
  // to the same path, so they also show that a failed download does not leave the earlier content
  // there.
  const Case cases[] = {
      {HttpAnswer(200, {}, "bytes"), true},
      {HttpAnswer(302, "Location: http://content.test/x\r\n", "moved"), false},
      {HttpAnswer(404, {}, R"({"error":{"code":"itemNotFound","message":"m"}})"), false},
  };
  for (const Case& c : cases) {
    START_OR_SKIP([&c](const std::string&) { return c.answer; });
    const std::string local = scratch / "got";
    EXPECT_EQ(client.GetFile("a b.txt", local, nullptr, nullptr), c.got);
    EXPECT_EQ(test::ReadFile(local), c.got ? "bytes" : "");
    EXPECT_EQ(client.IsNotFoundFailure(), c.answer.find("itemNotFound") != std::string::npos);
    // For content the colons around the path are expected escaped as %3A, unlike in the addresses
    // of listings and changes, where they stand as they are.
    EXPECT_EQ(Line(graphServer->Requests().at(0)),
              "GET /v1.0/me/drive/root%3A/a%20b.txt%3A/content HTTP/1.1");
  }
}

TEST_F(OneDriveClient, AnUploadWhoseLastChunkIsAnsweredWithMoreExpectedFails) {
  START_OR_SKIP(
      [](const std::string&) {
        return HttpAnswer(200, {}, R"({"uploadUrl":"https://upload.test/up/1"})");
      },
      {},
      [](const std::string&) {
        // The chunk held the whole file, yet the service wants it from byte 0 again, so nothing
        // was taken. The range itself can be read, which is why the error is UploadIncomplete and
        // not the one for unreadable ranges.
        return HttpAnswer(202, {}, R"({"nextExpectedRanges":["0-"]})");
      });
  const std::string local = scratch / "f.bin";
  test::WriteFile(local, "abc");
  EXPECT_FALSE(client.PutFile(local, "f.bin", nullptr, nullptr));
  EXPECT_EQ(client.GetLastErrorText(), "onedrive::PutFile::UploadIncomplete");
}

// The upload host's answers to a session's chunks in turn.
std::function<std::string(const std::string&)> ChunkAnswers(std::vector<std::string> answers) {
  auto next = std::make_shared<size_t>(0);
  return [answers = std::move(answers), next](const std::string&) {
    return *next < answers.size() ? answers[(*next)++] : HttpAnswer(500);
  };
}

// Takes the ranges as raw JSON, not as a list, so that a test can also pass a value of the wrong
// type or shape.
std::string MoreExpected(const std::string& ranges) {
  return HttpAnswer(202, {}, R"({"nextExpectedRanges":)" + ranges + "}");
}

std::string SessionAnswer(const std::string&) {
  return HttpAnswer(200, {}, R"({"uploadUrl":"https://upload.test/up/1"})");
}

// A file whose every byte tells where it sits.
std::string CountingBytes(uint64_t size) {
  std::string bytes(size, '\0');
  // The pattern repeats after 23 bytes, which does not divide the chunk size: 8388608 % 23 is 2,
  // so the second chunk begins with 'c' where the first began with 'a'. A chunk sent from the
  // wrong offset therefore differs from the expected bytes.
  for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

TEST_F(OneDriveClient, EachChunkSendsWhatTheServiceStillExpects) {
  struct Case {
    const char* what;
    uint64_t size;
    std::vector<std::string> answers;
    std::vector<std::pair<uint64_t, uint64_t>> chunks;  // first and last byte of each
  };
  const uint64_t chunk = COneDriveEngine::kChunkSize;
  // The service's ranges decide what is sent next. After 0-4 of five bytes, "2-" brings 2-4 again.
  // With "3-" and "1-1" the lower range goes first and ends at its own end, so one byte is sent
  // before 3-4. A start of chunk + 3 skips the three bytes before it, and an empty list means
  // going on after the last byte sent.
  const Case cases[] = {
      {"less taken than sent", 5, {MoreExpected(R"(["2-"])"), HttpAnswer(201, {}, "{}")},
       {{0, 4}, {2, 4}}},
      {"the lowest of two ranges first, up to its end",
       5,
       {MoreExpected(R"(["3-", "1-1"])"), MoreExpected(R"(["3-4"])"), HttpAnswer(201, {}, "{}")},
       {{0, 4}, {1, 1}, {3, 4}}},
      {"bytes the service holds already skipped",
       chunk + 5,
       {MoreExpected("[\"" + std::to_string(chunk + 3) + "-\"]"), HttpAnswer(201, {}, "{}")},
       {{0, chunk - 1}, {chunk + 3, chunk + 4}}},
      {"nothing named: the next chunk", chunk + 1, {MoreExpected("[]"), HttpAnswer(201, {}, "{}")},
       {{0, chunk - 1}, {chunk, chunk}}},
  };
  for (const Case& c : cases) {
    START_OR_SKIP(SessionAnswer, {}, ChunkAnswers(c.answers));
    const std::string content = CountingBytes(c.size);
    const std::string local = scratch / "f.bin";
    test::WriteFile(local, content);
    ASSERT_TRUE(client.PutFile(local, "f.bin", nullptr, nullptr))
        << c.what << ": " << client.GetLastErrorText();
    const auto upload = uploadServer->Requests();
    ASSERT_EQ(upload.size(), c.chunks.size()) << c.what;
    for (size_t i = 0; i < upload.size(); ++i) {
      // Both ends are inclusive, as in Content-Range, so the length is last - first + 1: the pair
      // {2, 4} stands for the three bytes "cde".
      const auto [first, last] = c.chunks[i];
      EXPECT_TRUE(HasHeader(upload[i], "Content-Range: bytes " + std::to_string(first) + "-" +
                                           std::to_string(last) + "/" + std::to_string(c.size)))
          << c.what << ": " << upload[i].substr(0, 200);
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both values on a mismatch, and a
      // body here can be 8 MiB long.
      EXPECT_TRUE(Body(upload[i]) == content.substr(first, last - first + 1)) << c.what << " " << i;
    }
  }
}

TEST_F(OneDriveClient, UnreadableExpectedRangesFailTheUpload) {
  // The file has bytes 0 to 4, so "5-" starts and "1-5" ends past its end, and "3-1" runs
  // backwards. The others lack a start, are not numbers, have a part too many or are of the wrong
  // JSON type. In the last one a good range stands beside a bad one, and the whole answer is still
  // refused.
  for (const char* ranges : {R"(["x-"])", R"(["5-"])", R"(["3-1"])", R"(["1-5"])", R"(["-3"])",
                             R"(["1-2-3"])", R"([7])", R"("1-")", R"(["1-", 2])"}) {
    START_OR_SKIP(SessionAnswer, {}, ChunkAnswers({MoreExpected(ranges)}));
    const std::string local = scratch / "f.bin";
    test::WriteFile(local, "abcde");
    EXPECT_FALSE(client.PutFile(local, "f.bin", nullptr, nullptr)) << ranges;
    EXPECT_EQ(client.GetLastErrorText(), "onedrive::PutFile::UnreadableExpectedRanges") << ranges;
    // The upload stops at the bad answer: no further chunk is sent on a guess.
    EXPECT_EQ(uploadServer->Requests().size(), 1u) << ranges;
  }
}

TEST_F(OneDriveClient, ADownloadFollowsOneHttpsRedirectWithoutCredentials) {
  struct Case {
    std::string content;  // the redirect target's answer
    bool got;
  };
  // A second redirect is refused even though it leads to https and to the same host, and a refusal
  // by the content host fails the download too. In both cases the body of the reply must not end
  // up in the local file.
  const Case cases[] = {
      {HttpAnswer(200, {}, "bytes"), true},
      {HttpAnswer(302, "Location: https://upload.test/again\r\n", "moved"), false},
      {HttpAnswer(403, {}, "denied"), false},
  };
  for (const Case& c : cases) {
    START_OR_SKIP(
        [](const std::string&) {
          return HttpAnswer(302, "Location: https://upload.test/dl/a%20b?tempauth=1\r\n", "");
        },
        {}, [&c](const std::string&) { return c.content; });
    const std::string local = scratch / "got";
    EXPECT_EQ(client.GetFile("a b.txt", local, nullptr, nullptr), c.got);
    EXPECT_EQ(test::ReadFile(local), c.got ? "bytes" : "");
    const auto fetched = uploadServer->Requests();
    ASSERT_EQ(fetched.size(), 1u) << "one redirect is followed, never a second";
    // The address is used as it was given, query included. Escaping it again would turn %20 into
    // %2520.
    EXPECT_EQ(Line(fetched[0]), "GET /dl/a%20b?tempauth=1 HTTP/1.1");
    EXPECT_FALSE(HasHeader(fetched[0], "Authorization:")) << fetched[0];
  }
}

// A user name before the host would go to the host as credentials of ours.
TEST_F(OneDriveClient, AContentOrUploadAddressNamingAUserIsRefusedUnasked) {
  START_OR_SKIP(
      [](const std::string& request) {
        if (Line(request).find("createUploadSession") != std::string::npos)
          return HttpAnswer(200, {}, R"({"uploadUrl":"https://me@upload.test/up/1"})");
        return HttpAnswer(302, "Location: https://me@upload.test/dl/1\r\n", "");
      },
      {}, [](const std::string&) { return HttpAnswer(201, {}, "bytes"); });
  const std::string local = scratch / "f.bin";
  EXPECT_FALSE(client.GetFile("a.txt", local, nullptr, nullptr));
  EXPECT_EQ(client.GetLastErrorText(), "onedrive::GetFile::RedirectNotHttps");
  // Has to come before the file is written for the upload, because both calls use the same local
  // path.
  EXPECT_EQ(test::ReadFile(local), "");
  test::WriteFile(local, "abc");
  EXPECT_FALSE(client.PutFile(local, "f.bin", nullptr, nullptr));
  EXPECT_EQ(client.GetLastErrorText(), "onedrive::PutFile::GetUploadURL");
  EXPECT_TRUE(uploadServer->Requests().empty());
}

TEST_F(OneDriveClient, ADenialDuringAChunkStartsANewSessionFromTheFirstByte) {
  auto chunks = std::make_shared<int>(0);
  START_OR_SKIP(
      [](const std::string& request) {
        if (Line(request).find("createUploadSession") != std::string::npos)
          return HttpAnswer(200, {}, R"({"uploadUrl":"https://upload.test/up/1"})");
        return HttpAnswer(201, {}, "{}");
      },
      [](const std::string&) {
        return HttpAnswer(200, {}, R"({"access_token":"AT2","refresh_token":"RT2"})");
      },
      [chunks](const std::string&) { return HttpAnswer(++*chunks == 1 ? 401 : 201, {}, "{}"); });
  const std::string local = scratch / "f.bin";
  test::WriteFile(local, "abc");
  ASSERT_TRUE(client.PutFile(local, "f.bin", nullptr, nullptr)) << client.GetLastErrorText();
  const auto graph = graphServer->Requests();
  ASSERT_EQ(graph.size(), 2u) << "two sessions";
  EXPECT_TRUE(HasHeader(graph[1], "Authorization: Bearer AT2"));
  const auto upload = uploadServer->Requests();
  ASSERT_EQ(upload.size(), 2u);
  for (const std::string& request : upload) {
    EXPECT_TRUE(HasHeader(request, "Content-Range: bytes 0-2/3"));
    EXPECT_EQ(Body(request), "abc");
  }
}

TEST_F(OneDriveClient, BadPeersGiveAClearErrorAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::string answer;
    bool stall;
  };
  // The first two promise 1000 bytes and send only a few. In one the connection closes early; in
  // the other it stays open and silent, so only the idle limit of one second set below can end the
  // download.
  const Case cases[] = {
      {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this", false},
      {"a stall", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nstart", true},
      {"a non-JSON error", HttpAnswer(400, {}, "<html>bad</html>"), false},
      {"a redirect to http", HttpAnswer(302, "Location: http://graph.test/x\r\n", "moved"), false},
  };
  test::ScopedEnvironment idle{"QUELVAR_HTTP_IDLE_SECONDS", "1"};
  for (const Case& c : cases) {
    stallAnswers = c.stall;
    START_OR_SKIP([&c](const std::string&) { return c.answer; });
    // Replaces the token that Start has set with one that is easy to recognise, so that any trace
    // of it in the error text can be found.
    client.SetAccount(Service(), "sEcReT-tOkEn", "RT");
    const std::string local = scratch / "got";
    EXPECT_FALSE(client.GetFile("a", local, nullptr, nullptr)) << c.what;
    EXPECT_EQ(test::ReadFile(local), "") << c.what;
    const std::string error = client.GetLastErrorText();
    EXPECT_NE(error, "") << c.what;
    EXPECT_EQ(error.find("sEcReT"), std::string::npos) << "no token in the error: " << error;
    EXPECT_FALSE(client.IsNotFoundFailure()) << c.what;
  }
}

TEST_F(OneDriveClient, AnUntrustedExpiredOrWronglyNamedHostIsSentNothing) {
  test::ScratchFolder elsewhere;
  // This authority has its own folder, and its certificate is not in the file that SetUp gave to
  // the client. A certificate it issues thus has the right name but no known issuer.
  test::TestCertificateAuthority stranger{elsewhere.Path()};
  ASSERT_TRUE(stranger.Made());
  struct Case {
    const char* what;
    test::TestCertificateAuthority& issuer;
    const char* name;
    bool expired;
    const char* shown;  // in the error, where it names the host
  };
  const Case cases[] = {
      {"another name", authority, "other.test", false, "graph.test"},
      {"an unknown authority", stranger, "graph.test", false, ""},
      {"an expired certificate", authority, "graph.test", true, "expired"},
  };
  for (const Case& c : cases) {
    // The new certificate overwrites the Graph host's entry in place and must be issued before the
    // hosts start, since the server is given this entry when it is made.
    ASSERT_TRUE(c.issuer.Issue(c.name, c.expired, certificates[0])) << c.what;
    START_OR_SKIP([](const std::string&) { return HttpAnswer(200, {}, "{}"); });
    client.SetAccount(Service(), "sEcReT-tOkEn", "RT");
    FindData found;
    EXPECT_FALSE(client.GetFileCharacteristicsByPath("a", found)) << c.what;
    const std::string error = client.GetLastErrorText();
    EXPECT_NE(error, "") << c.what;
    EXPECT_NE(error.find(c.shown), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find("sEcReT"), std::string::npos) << c.what << ": " << error;
    // The server would answer with 200, so an empty record shows that the client broke off at the
    // certificate check, before the request with its token went out.
    EXPECT_TRUE(graphServer->Requests().empty()) << c.what;
  }
}

}  // namespace
}  // namespace qv
