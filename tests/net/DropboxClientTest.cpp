/*
 * Drives CDropboxEngine over real TLS against two scripted loopback servers that stand for the API
 * host and the content host. Each test gives Start one script per host; Start brings up the
 * servers, points the client's connections at them through the environment and opens the session.
 * The test then calls the client and compares its result, its error text and the requests the
 * servers recorded. Tests with several cases call Start again for each one, which replaces both
 * servers and so begins with empty request lists. Certificates come from an authority made for the
 * test, and without openssl the tests are skipped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/DropboxEngine.h"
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

// The header's value, or "-" without it.
std::string HeaderOf(const std::string& request, const std::string& name) {
  // The line end in front keeps the name from matching the tail of a longer header's name. The
  // match is exact in case, so the tests also fix how the client spells its headers.
  const size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "-";
  // The match begins at the line end, so two characters for it and two for the colon and blank are
  // added to the name's length.
  const size_t start = at + name.size() + 4;
  return request.substr(start, request.find("\r\n", start) - start);
}

// The API and content hosts of the test, scripted, with certificates of
// their names.
class DropboxClient : public ::testing::Test {
 protected:
  using Script = std::function<std::string(const std::string& request)>;
  // The order counts: scripts, servers and certificates are all matched to these names by index, 0
  // for the API and 1 for content.
  static constexpr const char* kHosts[] = {"api.test", "content.test"};

  void SetUp() override {
    if (!authority.Made()) GTEST_SKIP() << "openssl cannot make a test authority";
    caFile.Set(authority.CertificateFile());
    // Both certificates are in the vector before Start hands out pointers to its elements; growing
    // it later could move them and leave such a pointer dangling.
    for (const char* name : kHosts)
      ASSERT_TRUE(authority.Issue(name, false, certificates.emplace_back()));
  }

  // Returns false when a server or the session does not start. It may be called repeatedly within
  // a test: the client stays the same while the servers, and with them the recorded requests, are
  // new.
  bool Start(Script api, Script content = {}) {
    std::string map;
    Script scripts[] = {std::move(api), std::move(content)};
    std::unique_ptr<LoopbackHttpServer>* servers[] = {&apiServer, &contentServer};
    for (size_t i = 0; i < 2; ++i) {
      // A host the test gave no script answers 500, so a call that strays to it fails instead of
      // passing unnoticed.
      Script script = scripts[i] ? scripts[i] : [](const std::string&) { return HttpAnswer(500); };
      *servers[i] = std::make_unique<LoopbackHttpServer>(
          [script, stall = &stallAnswers](const std::string& request) {
            // The script is held by copy because the server outlives this loop, but the stall flag
            // is read through a pointer at each answer, so a test can change it between cases.
            return LoopbackHttpServer::Answer{script(request), *stall};
          },
          &certificates[i]);
      if (!(*servers[i])->Started()) return false;
      map += std::string(kHosts[i]) + ":443:127.0.0.1:" + std::to_string((*servers[i])->Port()) + ";";
    }
    connectTo.Set(map);
    client.SetAccount(Service(), "AT");
    return client.OpenInternetSession() && client.Start(false);
  }

  static CloudService Service() {
    return {"dropbox", {{"api", "api.test"}, {"content", "content.test"}}, "", ""};
  }

  // The order of these members matters. The authority writes into the scratch folder, so the
  // folder must exist first. Destruction runs backwards: the client goes before the servers, and
  // the servers before the certificates and the flag they point to.
  test::ScratchFolder scratch;
  test::TestCertificateAuthority authority{scratch.Path()};
  test::ScopedEnvironment caFile{"QUELVAR_CA_FILE", std::nullopt};
  test::ScopedEnvironment connectTo{"QUELVAR_CONNECT_TO", std::nullopt};
  std::vector<LoopbackHttpServer::Certificate> certificates;
  bool stallAnswers = false;  // the answers stay open and silent after their bytes
  std::unique_ptr<LoopbackHttpServer> apiServer, contentServer;
  CDropboxEngine client;
};

// Each of these characters needs its own treatment in JSON, and the emoji lies beyond the 16-bit
// range, so that an ASCII form of it takes two escapes.
const char* const kOddName = "q\"b\\\xF0\x9F\x98\x80";  // a quote, a backslash, an emoji

TEST_F(DropboxClient, CallsNameItemsByTheirPathInEscapedJson) {
  START_OR_SKIP(
      [](const std::string&) { return HttpAnswer(200, {}, R"({"entries":[],"has_more":false})"); },
      [](const std::string&) { return HttpAnswer(200, {}, "bytes"); });
  FindData found;
  std::unique_ptr<InternetListing> listing;
  EXPECT_EQ(client.FindFirst("", found, listing), S_OK);
  EXPECT_TRUE(client.CreateDir(std::string("a/") + kOddName));
  EXPECT_TRUE(client.CreateDir("")) << "the root is there without a request";
  // One path comes without a leading slash and one with it; both must be sent with exactly one.
  EXPECT_TRUE(client.MoveFile("a", "/b"));
  EXPECT_EQ(client.RemoveFile("a"), S_OK);
  EXPECT_TRUE(client.GetFile(std::string("d/") + kOddName, scratch / "got", nullptr, nullptr));
  EXPECT_EQ(test::ReadFile(scratch / "got"), "bytes");
  const auto api = apiServer->Requests();
  // Five calls went to the API but only four requests arrived, since creating the root sends none.
  // The download is counted at the content host.
  ASSERT_EQ(api.size(), 4u);
  EXPECT_EQ(Line(api[0]), "POST /2/files/list_folder HTTP/1.1");
  EXPECT_EQ(Body(api[0]), R"({"path": ""})");
  EXPECT_EQ(Line(api[1]), "POST /2/files/create_folder_v2 HTTP/1.1");
  // A body may carry UTF-8, so the quote and the backslash are escaped and the emoji's four bytes
  // stay as they are.
  EXPECT_EQ(Body(api[1]), "{\"path\": \"/a/q\\\"b\\\\\xF0\x9F\x98\x80\"}");
  EXPECT_EQ(Body(api[2]), R"({"from_path": "/a", "to_path": "/b", "autorename": false})");
  EXPECT_EQ(Line(api[3]), "POST /2/files/delete_v2 HTTP/1.1");
  for (const std::string& request : api) {
    EXPECT_EQ(HeaderOf(request, "Authorization"), "Bearer AT");
    EXPECT_EQ(HeaderOf(request, "Content-Type"), "application/json");
  }
  const auto content = contentServer->Requests();
  ASSERT_EQ(content.size(), 1u);
  EXPECT_EQ(Line(content[0]), "POST /2/files/download HTTP/1.1");
  EXPECT_EQ(HeaderOf(content[0], "Dropbox-API-Arg"),
            R"({"path": "/d/q\"b\\\ud83d\ude00"})");
}

TEST_F(DropboxClient, UploadsGoInPiecesOfASessionAndEndWithItsCommit) {
  const uint64_t piece = CDropboxEngine::kPieceSize;
  struct Case {
    uint64_t size;
    std::vector<std::string> steps;  // path, the cursor's offset, the bytes
  };
  // The start request carries the first piece, appends carry what follows at the offset reached so
  // far, and finish commits without bytes. One byte over a piece gives an append of 1 at 4194304.
  // A file of exactly one piece needs no append, while two full pieces are followed by an empty
  // one at 8388608.
  const Case cases[] = {
      {0, {"start - 0", "finish 0 0"}},
      {1, {"start - 1", "finish 1 0"}},
      {piece, {"start - 4194304", "finish 4194304 0"}},
      {piece + 1, {"start - 4194304", "append_v2 4194304 1", "finish 4194305 0"}},
      {2 * piece,
       {"start - 4194304", "append_v2 4194304 4194304", "append_v2 8388608 0",
        "finish 8388608 0"}},
  };
  for (const Case& c : cases) {
    // The start request must be answered with a session id, which the later requests need; the
    // others get a bare null.
    START_OR_SKIP({}, [](const std::string& request) {
      if (Line(request).starts_with("POST /2/files/upload_session/start"))
        return HttpAnswer(200, {}, R"({"session_id":"S1"})");
      return HttpAnswer(200, {}, "null");
    });
    const std::string local = scratch / "f.bin";
    test::WriteFile(local, std::string(c.size, 'x'));
    ASSERT_TRUE(client.PutFile(local, std::string("d/") + kOddName, nullptr, nullptr))
        << client.GetLastErrorText();
    std::vector<std::string> steps;
    for (const std::string& request : contentServer->Requests()) {
      const std::string line = Line(request);
      // "POST /2/files/upload_session/" is 29 characters long, so the verb runs from there to the
      // blank before the HTTP version.
      const std::string verb = line.substr(29, line.find(' ', 29) - 29);
      const std::string arg = HeaderOf(request, "Dropbox-API-Arg");
      // The key with its colon and blank is 10 characters long. The number is read up to the next
      // closing brace, which works while the offset is the last member of its object. A start
      // request has no offset and shows "-".
      const size_t offset = arg.find("\"offset\": ");
      const std::string at =
          offset == std::string::npos ? "-" : arg.substr(offset + 10, arg.find('}', offset) - offset - 10);
      steps.push_back(verb + " " + at + " " + std::to_string(Body(request).size()));
      EXPECT_EQ(HeaderOf(request, "Content-Type"), "application/octet-stream");
      if (verb == "finish") {
        EXPECT_NE(arg.find(R"("path": "/d/q\"b\\\ud83d\ude00","mode": "overwrite","mute": true)"),
                  std::string::npos)
            << arg;
      }
    }
    // Comparing whole lists also catches a missing, repeated or misplaced request.
    EXPECT_EQ(steps, c.steps) << c.size;
  }
}

TEST_F(DropboxClient, NamesTheServiceIgnoresAreRefusedWithoutARequest) {
  START_OR_SKIP({}, [](const std::string&) { return HttpAnswer(200); });
  const std::string local = scratch / "f";
  test::WriteFile(local, "x");
  // The list applies to the last part of a path, as in a/Desktop.ini, and also to a name in
  // capitals. The carriage return belongs to the name Icon\r.
  for (const char* name : {"THUMBS.DB", "a/Desktop.ini", "Icon\r", ".DS_Store"}) {
    EXPECT_FALSE(client.PutFile(local, name, nullptr, nullptr)) << name;
    EXPECT_EQ(client.GetLastErrorText(),
              "The file could not be uploaded because it is in Dropbox ignore list");
  }
  EXPECT_TRUE(contentServer->Requests().empty());
}

TEST_F(DropboxClient, OnlyTheServicesOwnConflictsCountAsDone) {
  struct Case {
    const char* call;
    int status;
    std::string body;
    bool done;
    const char* error;  // null: not checked
  };
  // Status 409 alone decides nothing; the summary does. Deleting what is gone and creating a
  // folder that exists have reached their goal, but a file in the folder's place has not. Where
  // the reply has a user_message, that is reported instead of the summary. For 401 and 503 the
  // client has texts of its own, whatever the body holds.
  const Case cases[] = {
      {"delete", 409, R"({"error_summary":"path_lookup/not_found/.."})", true, nullptr},
      {"delete", 409, R"({"error_summary":"path_write/conflict/"})", false, "path_write/conflict/"},
      {"delete", 409, R"({"error_summary":"too_many_write_operations/","user_message":"busy"})",
       false, "busy"},
      {"mkdir", 409, R"({"error_summary":"path/conflict/folder/.."})", true, nullptr},
      {"mkdir", 409, R"({"error_summary":"path/conflict/file/.."})", false, nullptr},
      {"list", 409, R"({"error_summary":"path/not_found/"})", true, nullptr},
      {"list", 409, R"({"error_summary":"path/not_folder/"})", false, nullptr},
      {"list", 503, "<html>busy</html>", false,
       "Dropbox service is unavailable at the moment. Please try to synchronize again later"},
      {"delete", 401, "", false,
       "Authentication data has expired. Please authorize synchronizer for access to your "
       "Dropbox account again"},
      {"move", 409, R"({"error_summary":"to/conflict/file/"})", false, "to/conflict/file/"},
  };
  for (const Case& c : cases) {
    START_OR_SKIP([&c](const std::string&) { return HttpAnswer(c.status, {}, c.body); });
    const std::string call = c.call;
    bool done = false;
    if (call == "delete") done = client.RemoveFile("a") == S_OK;
    if (call == "mkdir") done = client.CreateDir("a");
    if (call == "move") done = client.MoveFile("a", "b");
    if (call == "list") {
      FindData found;
      std::unique_ptr<InternetListing> listing;
      done = client.FindFirst("a", found, listing) == S_OK;
      // A missing folder lists as S_OK without a listing object, so callers must test the pointer
      // as well as the result.
      EXPECT_FALSE(listing);
    }
    EXPECT_EQ(done, c.done) << c.call << " " << c.body;
    if (c.error) {
      EXPECT_EQ(client.GetLastErrorText(), c.error) << c.call;
    }
  }
}

TEST_F(DropboxClient, AListingIsWholeOrFails) {
  const std::string file =
      R"({".tag":"file","name":"a.txt","server_modified":"2020-01-02T03:04:05Z","size":5})";
  struct Case {
    const char* what;
    std::vector<std::string> pages;
    HRESULT result;
    std::vector<std::string> names;
  };
  // A partial listing must not pass for a whole one, since items left out would look deleted. An
  // empty first page with a cursor is followed to the next. More entries without a cursor, or a
  // cursor seen before, end in failure, the latter instead of an endless loop. An entry with an
  // empty name is left out, but a file without its time fails the whole listing.
  const Case cases[] = {
      {"a later page holds the entries",
       {R"({"entries":[],"cursor":"C1","has_more":true})",
        R"({"entries":[)" + file + R"(,{".tag":"folder","name":"d","size":9},{".tag":"file","name":""}],"has_more":false})"},
       S_OK,
       {"a.txt", "d"}},
      {"more without a cursor", {R"({"entries":[)" + file + R"(],"has_more":true})"}, E_FAIL, {}},
      {"a repeated cursor",
       {R"({"entries":[],"cursor":"C1","has_more":true})",
        R"({"entries":[],"cursor":"C1","has_more":true})"},
       E_FAIL,
       {}},
      {"a file without its time", {R"({"entries":[{".tag":"file","name":"x","size":1}]})"}, E_FAIL, {}},
  };
  for (const Case& c : cases) {
    // The counter is shared because the script is copied into the server, which lives beyond this
    // round of the loop.
    auto next = std::make_shared<size_t>(0);
    const std::vector<std::string> pages = c.pages;
    START_OR_SKIP([next, pages](const std::string&) {
      // Past the last page that page is repeated, so a client that asks too often gets an answer
      // instead of reading outside the vector.
      return HttpAnswer(200, {}, pages[std::min((*next)++, pages.size() - 1)]);
    });
    FindData found;
    std::unique_ptr<InternetListing> listing;
    EXPECT_EQ(client.FindFirst("", found, listing), c.result) << c.what;
    std::vector<std::string> names;
    if (listing) {
      // FindFirst has already delivered the first entry, so it is recorded before FindNext is
      // asked for more.
      names.push_back(found.cFileName);
      EXPECT_EQ(found.dwFileAttributes, 0x80u);
      while (client.FindNext(*listing, found) == S_OK) names.push_back(found.cFileName);
      // Here found is taken to hold the last entry still, the folder d, whose size of 9 in the
      // reply must be ignored.
      EXPECT_EQ(found.nFileSizeLow, 0u) << "a folder has no size";
    }
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST_F(DropboxClient, BadPeersGiveAClearErrorAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::string answer;
    bool stall;
  };
  const Case cases[] = {
      {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this", false},
      {"a stall", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nstart", true},
      {"a non-JSON error", HttpAnswer(400, {}, "<html>bad</html>"), false},
      {"a redirect to http", HttpAnswer(302, "Location: http://content.test/x\r\n", "moved"),
       false},
      {"a redirect to another host", HttpAnswer(302, "Location: https://api.test/x\r\n", "moved"),
       false},
  };
  // Shortens the wait of the stalled case, whose server sends 5 of 1000 bytes and then keeps the
  // connection open.
  test::ScopedEnvironment idle{"QUELVAR_HTTP_IDLE_SECONDS", "1"};
  for (const Case& c : cases) {
    stallAnswers = c.stall;
    START_OR_SKIP([](const std::string&) { return HttpAnswer(200, {}, "{}"); },
                  [&c](const std::string&) { return c.answer; });
    // Replaces the token given by Start with one that is easy to find, so that the error text can
    // be searched for it.
    client.SetAccount(Service(), "sEcReT-tOkEn");
    const std::string local = scratch / "got";
    // Old content tells the outcomes apart: after a failure neither "before" nor the part of the
    // body that did arrive may remain.
    test::WriteFile(local, "before");
    EXPECT_FALSE(client.GetFile("a", local, nullptr, nullptr)) << c.what;
    EXPECT_EQ(test::ReadFile(local), "") << c.what;
    const std::string error = client.GetLastErrorText();
    EXPECT_NE(error, "") << c.what;
    EXPECT_EQ(error.find("sEcReT"), std::string::npos) << "no token in the error: " << error;
    // Otherwise a broken transfer could be taken for a file that no longer exists.
    EXPECT_FALSE(client.IsNotFoundFailure()) << c.what;
    EXPECT_EQ(contentServer->Requests().size(), 1u) << c.what << ": no redirect is followed";
    // The last case redirects to this very host, which is up and has a valid certificate, so an
    // empty list shows that the client chose not to follow.
    EXPECT_TRUE(apiServer->Requests().empty()) << c.what;
  }
}

TEST_F(DropboxClient, AnUntrustedExpiredOrWronglyNamedHostIsSentNothing) {
  test::ScratchFolder elsewhere;
  // The second authority works in its own folder, so its files stay apart from those of the first,
  // which the client is told to trust.
  test::TestCertificateAuthority stranger{elsewhere.Path()};
  ASSERT_TRUE(stranger.Made());
  struct Case {
    const char* what;
    test::TestCertificateAuthority& issuer;
    const char* name;
    bool expired;
  };
  // Each case spoils one property and keeps the others good, so a failure can be put down to the
  // name, the issuer or the expiry.
  const Case cases[] = {
      {"another name", authority, "other.test", false},
      {"an unknown authority", stranger, "api.test", false},
      {"an expired certificate", authority, "api.test", true},
  };
  for (const Case& c : cases) {
    // Overwrites the API host's certificate in place, before Start makes the server that presents
    // it.
    ASSERT_TRUE(c.issuer.Issue(c.name, c.expired, certificates[0])) << c.what;
    START_OR_SKIP([](const std::string&) { return HttpAnswer(200, {}, "{}"); });
    client.SetAccount(Service(), "sEcReT-tOkEn");
    FindData found;
    EXPECT_FALSE(client.GetFileCharacteristicsByPath("a", found)) << c.what;
    const std::string error = client.GetLastErrorText();
    EXPECT_NE(error, "") << c.what;
    EXPECT_EQ(error.find("sEcReT"), std::string::npos) << c.what << ": " << error;
    // The handshake has to fail before the request goes out, because the request would carry the
    // token.
    EXPECT_TRUE(apiServer->Requests().empty()) << c.what;
  }
}

}  // namespace
}  // namespace qv
