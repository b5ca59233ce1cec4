/*
 * Runs the HTTP client over real sockets against a loopback server whose replies are scripted, and
 * checks both ends: the result, error text and local file on the client's side, and the requests
 * the server recorded on the other. The cases cover failing, short, stalled and oversized replies,
 * cancelling, uploads, repeated requests, logins, headers and certificates. A test starts its
 * server, connects the fixture's client to that port and only then makes its call. A download that
 * fails must leave no content behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "net/HttpEngine.h"
#include "platform/HttpConnection.h"
#include "platform/TransferCancel.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"
#include "tests/support/TestCertificates.h"

namespace qv {
namespace {

using std::chrono::steady_clock;
using test::HttpAnswer;
using test::LoopbackHttpServer;

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. Inside a loop it gives up the remaining rows as well.
#define SKIP_UNLESS_SERVING(server) \
  if (!(server).Started()) GTEST_SKIP() << "no loopback socket could be had"

class HttpTransport : public ::testing::Test {
 protected:
  // The host can be a name instead of the loopback address, provided connectTo leads that name to
  // the server.
  bool Connect(const LoopbackHttpServer& server, bool secure = false,
               const std::string& host = "127.0.0.1") {
    return client.Connect(test::LoopbackServer(server.Port(), secure, host));
  }

  test::ScratchFolder scratch;
  // Both variables start out unset, so a value from the surrounding environment does not decide
  // which authorities or addresses a test uses.
  test::ScopedEnvironment caFile{"QUELVAR_CA_FILE", std::nullopt};
  test::ScopedEnvironment connectTo{"QUELVAR_CONNECT_TO", std::nullopt};
  test::PlainHttpClient client;
};

TEST_F(HttpTransport, AFailingStatusRecordsItsNameAndKeepsItsBodyOutOfTheFile) {
  struct Case {
    int status;
    const char* error;
  };
  // Status 418 has no name and shows the fallback text with the number. The successful row stands
  // last because all rows write to the same local path: its body would otherwise be there for a
  // failing row to find.
  const Case cases[] = {{404, "HTTP_STATUS_NOT_FOUND"},   {418, "Http error code: 418"},
                        {500, "HTTP_STATUS_SERVER_ERROR"}, {302, "HTTP_STATUS_REDIRECT"},
                        {301, "HTTP_STATUS_MOVED"},        {200, ""}};
  for (const Case& c : cases) {
    LoopbackHttpServer server([&](const std::string&) {
      return LoopbackHttpServer::Answer{
          HttpAnswer(c.status, "Location: http://127.0.0.2/\r\n", "the body")};
    });
    SKIP_UNLESS_SERVING(server);
    ASSERT_TRUE(Connect(server));
    const std::string local = scratch / "got";
    const bool got = client.GetFile("/file", local, nullptr, nullptr);
    EXPECT_EQ(got, c.status == 200) << c.status;
    EXPECT_EQ(test::ReadFile(local), got ? "the body" : "") << c.status;
    if (!got) {
      EXPECT_EQ(client.GetLastErrorText(), c.error) << c.status;
    }
    // The status stays readable after a failed call, next to the error text.
    EXPECT_EQ(client.StatusCode(), static_cast<uint32_t>(c.status));
    // The server is new in each row, so a single request means that the Location header was not
    // followed, not even for 301 and 302.
    ASSERT_EQ(server.Requests().size(), 1u) << "nothing follows a redirect";
  }
}

TEST_F(HttpTransport, ABodyShorterThanItsLengthFailsTheDownload) {
  LoopbackHttpServer server([](const std::string&) {
    // The header promises 1000 bytes, nine arrive and the connection closes. The nine must not
    // pass for a complete file.
    return LoopbackHttpServer::Answer{
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nonly this"};
  });
  SKIP_UNLESS_SERVING(server);
  ASSERT_TRUE(Connect(server));
  const std::string local = scratch / "got";
  EXPECT_FALSE(client.GetFile("/file", local, nullptr, nullptr));
  EXPECT_NE(client.GetLastErrorText(), "");
  EXPECT_EQ(test::ReadFile(local), "");
}

// Sends 17 of the 1000 bytes announced and then holds the connection open, so the client sees
// neither more data nor an end.
LoopbackHttpServer::Answer StalledBody(const std::string&) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nstart of the body", true};
}

TEST_F(HttpTransport, AStalledBodyEndsAtTheIdleLimit) {
  LoopbackHttpServer server(StalledBody);
  SKIP_UNLESS_SERVING(server);
  ASSERT_TRUE(Connect(server));
  // The limit belongs to the connection, so it can be set only after Connect has made one.
  client.Connection()->SetIdleLimit(std::chrono::seconds(1));
  const auto started = steady_clock::now();
  EXPECT_FALSE(client.GetFile("/file", scratch / "got", nullptr, nullptr));
  // The body's first bytes came: a check that averages the speed over the
  // last seconds would end the transfer only some five seconds later.
  EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_NE(client.GetLastErrorText().find("Operation too slow"), std::string::npos)
      << client.GetLastErrorText();
  EXPECT_EQ(test::ReadFile(scratch / "got"), "");
}

TEST_F(HttpTransport, TheCancelOfTheWorkOnTheThreadEndsARunningTransferWithinASecond) {
  LoopbackHttpServer server(StalledBody);
  SKIP_UNLESS_SERVING(server);
  ASSERT_TRUE(Connect(server));
  // The flag is declared before the scope that points to it, so it outlives that scope. The scope
  // is opened on the thread that runs GetFile; the other thread does nothing but set the flag.
  std::atomic<int> cancel{0};
  const ScopedTransferCancel running(&cancel);
  steady_clock::time_point stopped;
  std::thread stopper([&] {
    // The request is under way once the server holds it.
    const auto limit = steady_clock::now() + std::chrono::seconds(30);
    // The time limit lets the thread finish, and the join below return, even if no request ever
    // arrives.
    while (server.Requests().empty() && steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The time is taken before the flag is set, so the measured span includes the whole reaction.
    // The main thread reads it only after the join, which keeps the two accesses apart.
    stopped = steady_clock::now();
    cancel = 1;
  });
  EXPECT_FALSE(client.GetFile("/file", scratch / "got", nullptr, nullptr));
  const auto ended = steady_clock::now();
  stopper.join();
  EXPECT_LT(ended - stopped, std::chrono::seconds(1));
  EXPECT_EQ(test::ReadFile(scratch / "got"), "");
  EXPECT_NE(client.GetLastErrorText(), "");
}

TEST_F(HttpTransport, UploadsAnnounceTheirLengthAndReportProgressPerPiece) {
  LoopbackHttpServer server(201);
  SKIP_UNLESS_SERVING(server);
  ASSERT_TRUE(Connect(server));
  struct Progress {
    int calls = 0;
    uint64_t total = 0;
    uint64_t done = 0;
    uint64_t largestStep = 0;
  } progress;
  // Receives running totals, not the size of a piece, so the step is the difference from the call
  // before. Returning 0 lets the transfer go on.
  const auto record = [](const uint64_t* total, const uint64_t* done, void* context) -> int32_t {
    auto& seen = *static_cast<Progress*>(context);
    seen.largestStep = std::max(seen.largestStep, *done - seen.done);
    ++seen.calls;
    seen.total = *total;
    seen.done = *done;
    return 0;
  };
  test::WriteFile(scratch / "empty", "");
  ASSERT_TRUE(client.PutFile(scratch / "empty", "/a b/empty", record, &progress));
  // An empty file reports no progress at all, but its request still goes out with a length of 0.
  // This also leaves the recorded totals at zero for the second upload.
  EXPECT_EQ(progress.calls, 0);
  const std::string body(200'000, 'q');
  test::WriteFile(scratch / "big", body);
  ASSERT_TRUE(client.PutFile(scratch / "big", "/big?", record, &progress));
  EXPECT_GE(progress.calls, 4);
  EXPECT_EQ(progress.total, body.size());
  EXPECT_EQ(progress.done, body.size());
  EXPECT_LE(progress.largestStep, kHttpPieceSize);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].starts_with("PUT /a%20b/empty HTTP/1.1\r\n")) << requests[0];
  EXPECT_NE(requests[0].find("Content-Length: 0\r\n"), std::string::npos);
  // The "?" belongs to the file's name here, so it is encoded and does not begin a query.
  EXPECT_TRUE(requests[1].starts_with("PUT /big%3F HTTP/1.1\r\n")) << requests[1];
  EXPECT_TRUE(requests[1].ends_with(body));
}

// A server may close a kept-alive connection just as the client sends on
// it, having answered and done nothing. libcurl sends such a request again
// itself unless the reset met its body on the way ("Send failure"), as here:
// an idempotent request whose body starts over then goes once more, on a
// new connection. A POST may have done its work, and a body that cannot
// start over cannot go whole.
TEST_F(HttpTransport, ARequestWhoseKeptConnectionBrokeGoesOnceMoreWhenIdempotent) {
  // In each row a first request leaves a connection open, and the second one meets a reset while
  // its body is being sent. Only the PUT whose body can start over may go again.
  const struct {
    const char* verb;
    bool rewinds;
    bool sentAgain;
  } rows[] = {{"PUT", true, true}, {"POST", true, false}, {"PUT", false, false}};
  for (const auto& row : rows) {
    const std::string what = std::string(row.verb) + (row.rewinds ? "" : " without a rewind");
    LoopbackHttpServer server([](const std::string& request) {
      // The reply to "/first" has no Connection: close, and the last flag tells the server to keep
      // the connection, which gives the second request something to reuse.
      if (!request.starts_with("GET /first ")) return LoopbackHttpServer::Answer{HttpAnswer(201)};
      return LoopbackHttpServer::Answer{"HTTP/1.1 200 Test\r\nContent-Length: 0\r\n\r\n", false,
                                        true};
    });
    SKIP_UNLESS_SERVING(server);
    ASSERT_TRUE(Connect(server));
    HttpConnection& connection = *client.Connection();
    HttpFailure failure;
    ASSERT_TRUE(connection.OpenRequest("GET", "/first")->Send({}, failure)) << failure.text;
    // More than libcurl sends beside the headers, so the body goes after them.
    const std::string body(100'000, 'b');
    size_t given = 0;
    bool reset = false;
    const auto request = connection.OpenRequest(row.verb, "/second");
    request->SetBody(
        body.size(),
        [&](char* into, size_t capacity) {
          // The reset is made while the body is being asked for, so it falls after the start of
          // the request. It is tried until it succeeds once and then left alone; otherwise the
          // repeated request would be broken too.
          if (!reset) reset = server.ResetKeptConnection();
          const size_t piece = std::min(capacity, body.size() - given);
          body.copy(into, piece, given);
          given += piece;
          return piece;
        },
        row.rewinds ? HttpRequest::BodyRewind([&] {
          // Without going back to the beginning, the second try would continue where the first had
          // stopped and send an incomplete body.
          given = 0;
          return true;
        })
                    : HttpRequest::BodyRewind());
    const bool sent = request->Send({}, failure);
    // If the connection was never reset, the row would prove nothing about repeating.
    ASSERT_TRUE(reset) << what;
    EXPECT_EQ(sent, row.sentAgain) << what << ": " << failure.text;
    const auto requests = server.Requests();
    // The broken try is not in the log, since the server never received it whole. That leaves
    // "/first" alone, or "/first" and the repeated request.
    ASSERT_EQ(requests.size(), row.sentAgain ? 2u : 1u) << what;
    if (row.sentAgain) {
      EXPECT_EQ(request->Status(), 201);
      EXPECT_EQ(test::Line(requests[1]), "PUT /second HTTP/1.1");
      // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 100,000
      // characters.
      EXPECT_TRUE(test::Body(requests[1]) == body) << "the body goes whole";
    } else {
      EXPECT_EQ(failure.code, 12030u) << what << ": " << failure.text;
    }
  }
}

// A request lost on a connection of its own was refused by the server that
// read it: it does not go again.
TEST_F(HttpTransport, ARequestDroppedOnANewConnectionIsNotSentAgain) {
  LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::Answer{}; });
  SKIP_UNLESS_SERVING(server);
  ASSERT_TRUE(Connect(server));
  EXPECT_FALSE(client.GetFile("/file", scratch / "got", nullptr, nullptr));
  EXPECT_NE(client.GetLastErrorText(), "");
  // A GET is idempotent, so its verb would allow a second try; it is the new connection that rules
  // it out.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpTransport, TheLoginAnswersAChallengeAndNeverGoesInTheAddress) {
  // The first request without the login gets the challenge, and only one with the expected header
  // gets the body. The download therefore succeeds only if the client answers the 401 itself.
  LoopbackHttpServer server([](const std::string& request) {
    if (request.find("Authorization: Basic dXNlcjpzM2NyZXQ=") == std::string::npos)
      return LoopbackHttpServer::Answer{
          HttpAnswer(401, "WWW-Authenticate: Basic realm=\"test\"\r\n")};
    return LoopbackHttpServer::Answer{HttpAnswer(200, {}, "ok")};
  });
  SKIP_UNLESS_SERVING(server);
  HttpServer login = test::LoopbackServer(server.Port());
  login.user = "user";
  login.password = "s3cret";
  ASSERT_TRUE(client.Connect(login));
  ASSERT_TRUE(client.GetFile("/x", scratch / "got", nullptr, nullptr)) << client.GetLastErrorText();
  EXPECT_EQ(test::ReadFile(scratch / "got"), "ok");
  // The search covers the whole text of a request, so the plain password would be found in the
  // target as well as in a header.
  for (const std::string& request : server.Requests())
    EXPECT_EQ(request.find("s3cret"), std::string::npos);
}

TEST_F(HttpTransport, RequestHeadersKeepTheFirstOfEachName) {
  LoopbackHttpServer server(200);
  SKIP_UNLESS_SERVING(server);
  ASSERT_TRUE(Connect(server));
  const auto request = client.OpenRequestVerb("PROPFIND", "/f/");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->AddHeader("Depth: 1"));
  // Names are compared without regard to case. The second header is dropped, yet the call returns
  // true, so the result does not tell whether the header was taken.
  EXPECT_TRUE(request->AddHeader("depth: 0"));
  EXPECT_FALSE(request->AddHeader(": no name"));
  HttpFailure failure;
  ASSERT_TRUE(request->Send({}, failure)) << failure.text;
  const std::string sent = server.Requests().at(0);
  EXPECT_TRUE(sent.starts_with("PROPFIND /f/ HTTP/1.1\r\n"));
  EXPECT_NE(sent.find("Depth: 1\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("depth: 0"), std::string::npos);
  std::map<std::string, std::string> headers;
  ASSERT_TRUE(client.ReadResponseHeaders(*request, &headers));
  // The value keeps the carriage return that ended its line, so code that compares or converts
  // header values has to allow for it.
  EXPECT_EQ(headers["Content-Length"], "0\r");
}

TEST_F(HttpTransport, AnOversizedReplyStopsWithAClearReason) {
  LoopbackHttpServer server([](const std::string&) {
    return LoopbackHttpServer::Answer{HttpAnswer(207, {}, std::string(300'000, 'x'))};
  });
  SKIP_UNLESS_SERVING(server);
  ASSERT_TRUE(Connect(server));
  // The reply has three times this many bytes, so the limit is reached while the body is still
  // arriving.
  client.m_nReplyLimit = 100'000;
  const auto request = client.OpenRequestVerb("PROPFIND", "/");
  auto buffer = test::NewBuffer();
  uint64_t count = 0;
  HttpFailure failure;
  // The reader built by the client is what stops the transfer, and the reason is found in the
  // client's own error text. The count of bytes taken in must not pass the limit.
  EXPECT_FALSE(request->Send(client.InternetFileReadBuffer(buffer.Get(), count), failure));
  EXPECT_NE(client.GetLastErrorText().find("longer"), std::string::npos);
  EXPECT_LE(count, 100'000u);
}

TEST_F(HttpTransport, OnlyATrustedCertificateOfTheRightNameAndTimeIsAccepted) {
  test::TestCertificateAuthority authority(scratch.Path());
  if (!authority.Made()) GTEST_SKIP() << "openssl cannot make a test authority";
  struct Case {
    const char* name;      // the certificate's
    bool trusted;          // the authority is the client's CA file
    bool expired;
    const char* reason;    // a part of the error text; null: accepted
  };
  // Each refused row differs from the accepted one in a single point: the authority, the name or
  // the time. For the wrong name the text must mention the host that was asked for, not the one in
  // the certificate.
  const Case cases[] = {
      {"dav.test", true, false, nullptr},
      {"dav.test", false, false, "certificate"},
      {"other.test", true, false, "dav.test"},
      {"dav.test", true, true, "expired"},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer::Certificate certificate;
    ASSERT_TRUE(authority.Issue(c.name, c.expired, certificate));
    LoopbackHttpServer server(200, &certificate);
    SKIP_UNLESS_SERVING(server);
    // Set in both cases, so that the authority accepted in one row does not carry over into the
    // next.
    caFile.Set(c.trusted ? std::optional(authority.CertificateFile()) : std::nullopt);
    // The client asks for dav.test at the server's own port, and this entry leads that pair to the
    // loopback address, port unchanged.
    connectTo.Set("dav.test:" + std::to_string(server.Port()) + ":127.0.0.1:" +
                  std::to_string(server.Port()));
    // Connect succeeds even in the rows that are refused later: the certificate is judged only
    // when a request is made.
    ASSERT_TRUE(Connect(server, true, "dav.test"));
    const bool got = client.GetFile("/x", scratch / "got", nullptr, nullptr);
    EXPECT_EQ(got, c.reason == nullptr) << c.name;
    if (c.reason) {
      EXPECT_NE(client.GetLastErrorText().find(c.reason), std::string::npos)
          << client.GetLastErrorText();
    }
    EXPECT_EQ(server.Requests().size(), got ? 1u : 0u) << "no request without a trusted peer";
    // The byte 0x16 opens a TLS handshake record, so these connections began with a handshake and
    // not with plain text.
    for (const char first : server.FirstBytes()) EXPECT_EQ(first, 0x16);
  }
}

}  // namespace
}  // namespace qv
