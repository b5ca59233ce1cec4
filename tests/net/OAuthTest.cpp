/*
 * Tests the parts of a cloud sign-in from the inside out: the texts of the exchange, the loopback
 * listener, the two joined against an HTTPS token host, and the settings of the services. The
 * exchange tests are tables of inputs and expected texts and use no network. The listener tests
 * connect a BrowserConnection and wait for the listener's done event before they read a result.
 * What a handler recorded on the listener's thread is read only after that thread has ended. Where
 * loopback sockets or openssl are not to be had, the tests that need them are skipped.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/CloudServices.h"
#include "net/OAuthExchanges.h"
#include "net/OAuthListener.h"
#include "tests/net/LoopbackBrowser.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

namespace qv {
namespace {

using std::chrono::milliseconds;
using test::HttpAnswer;
using test::LoopbackHttpServer;

// The space in the id and the slash in the secret make the encoding visible: they must come out as
// "id%201" and "se%2Fcret". The hosts are the same for every tag, so differences between the
// expected texts come from the tag alone.
CloudService Service(const char* tag) {
  CloudService service;
  service.tag = tag;
  service.hosts = {{"authorize", "auth.test"}, {"token", "login.test"}};
  service.clientId = "id 1";
  service.clientSecret = "se/cret";
  return service;
}

// The state is the largest 32-bit value, so a signed conversion would show as -1 instead of
// 4294967295. The address for "box" carries no redirect_uri, and a tag that is not known gives an
// empty address.
TEST(OAuthExchange, AuthorizationAddressesOfTheFourServices) {
  struct Case {
    const char* tag;
    const char* url;
  };
  const Case cases[] = {
      {"gdrive",
       "https://auth.test/o/oauth2/auth?client_id=id%201&scope=https%3A%2F%2Fwww.googleapis.com"
       "%2Fauth%2Fdrive&redirect_uri=http%3A%2F%2Flocalhost%3A5000&response_type=code"
       "&state=4294967295"},
      {"onedrive",
       "https://auth.test/common/oauth2/v2.0/authorize?response_type=code&client_id=id%201"
       "&redirect_uri=http%3A%2F%2Flocalhost%3A5000&scope=files.readwrite.all%20offline_access"
       "%20user.read&state=4294967295"},
      {"dropbox",
       "https://auth.test/oauth2/authorize?client_id=id%201&redirect_uri=http%3A%2F%2Flocalhost"
       "%3A5000&response_type=code&state=4294967295&force_reapprove=true"},
      {"box",
       "https://auth.test/api/oauth2/authorize?client_id=id%201&response_type=code"
       "&state=4294967295"},
      {"other", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AuthorizationUrl(Service(c.tag), 5000, 0xFFFFFFFFu), c.url) << c.tag;
}

// The code arrives from the browser already encoded and is passed on untouched; encoding it again
// would turn "a%2Fb" into "a%252Fb". As in its address, "box" sends no redirect_uri.
TEST(OAuthExchange, TokenBodiesCarryTheCodeAsItCameAndTheRestEncoded) {
  struct Case {
    const char* tag;
    const char* body;
  };
  const Case cases[] = {
      {"gdrive",
       "code=a%2Fb&client_id=id%201&client_secret=se%2Fcret&redirect_uri=http%3A%2F%2F"
       "localhost%3A7&grant_type=authorization_code"},
      {"onedrive",
       "code=a%2Fb&client_id=id%201&client_secret=se%2Fcret&redirect_uri=http%3A%2F%2F"
       "localhost%3A7&grant_type=authorization_code"},
      {"dropbox",
       "client_id=id%201&client_secret=se%2Fcret&code=a%2Fb&redirect_uri=http%3A%2F%2F"
       "localhost%3A7&grant_type=authorization_code"},
      {"box", "client_id=id%201&client_secret=se%2Fcret&code=a%2Fb&grant_type=authorization_code"},
  };
  for (const Case& c : cases) EXPECT_EQ(TokenRequestBody(Service(c.tag), "a%2Fb", 7), c.body);
}

// Blanks and tabs around the colon are accepted. The value ends at the first quote, even an
// escaped one, so a\"b gives a and a backslash. A missing colon, a missing end quote or a missing
// name gives an empty text.
TEST(OAuthExchange, TokensAreReadFromTheReplyText) {
  struct Case {
    const char* reply;
    const char* token;
  };
  const Case cases[] = {
      {R"({"access_token":"AT","refresh_token":"RT"})", "AT"},
      {"{\"access_token\" \t: \t\"A T\"}", "A T"},
      {R"({"access_token":"unclosed)", ""},
      {R"({"access_token" "AT"})", ""},
      {R"({"token_type":"bearer"})", ""},
      {R"({"access_token":"a\"b"})", "a\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractToken(c.reply, "access_token"), c.token) << c.reply;
}

// A name matches only right after the question mark or an ampersand, so "session_state" is not
// "state" and "xcode" is not "code". An empty value counts as found, while another method than
// GET, or a line without the blank after the address, finds nothing.
TEST(OAuthExchange, QueryParametersAreMatchedByTheirWholeName) {
  struct Case {
    const char* request;
    const char* name;
    std::optional<std::string> value;
  };
  // As long as the limit passed at the end of this test.
  const std::string longValue(4096, 'v');
  const Case cases[] = {
      {"GET /?code=C1&state=9 HTTP/1.1\r\n", "code", "C1"},
      {"  GET /?state=9&code=C%2F1 HTTP/1.1", "code", "C%2F1"},
      {"GET /?session_state=5&state=9 HTTP/1.1", "state", "9"},
      {"GET /?session_state=5 HTTP/1.1", "state", std::nullopt},
      {"GET /?xcode=1 HTTP/1.1", "code", std::nullopt},
      {"GET /?code= HTTP/1.1", "code", ""},
      {"GET /favicon.ico HTTP/1.1", "code", std::nullopt},
      {"POST /?code=C HTTP/1.1", "code", std::nullopt},
      {"GET /?code=C", "code", std::nullopt},
      {"GET /?error=access_denied HTTP/1.1", "error", "access_denied"},
  };
  for (const Case& c : cases) {
    std::string value;
    const bool found = GetQueryParameter(c.request, c.name, value);
    EXPECT_EQ(found, c.value.has_value()) << c.request;
    if (c.value) {
      EXPECT_EQ(value, *c.value) << c.request;
    }
  }
  std::string value;
  // A value of 4096 characters is refused under a limit of 4096, not cut down to fit.
  EXPECT_FALSE(GetQueryParameter("GET /?code=" + longValue + " HTTP/1.1", "code", value, 4096));
}

// The state is compared as a whole number of 32 bits: digits followed by a letter, an empty value
// and a missing parameter all fail.
TEST(OAuthExchange, TheStateMustBeTheOneSent) {
  // Its numeric value is 7, the expected state, yet it must fail: 64 characters are more than a
  // state may have.
  const std::string long64 = std::string(63, '0') + "7";
  struct Case {
    std::string request;
    bool passes;
  };
  const Case cases[] = {
      {"GET /?code=C&state=7 HTTP/1.1", true},
      {"GET /?code=C&state=8 HTTP/1.1", false},
      {"GET /?code=C&state=4294967303 HTTP/1.1", false},  // 7 beyond 32 bits
      {"GET /?code=C&state=7x HTTP/1.1", false},
      {"GET /?code=C&state= HTTP/1.1", false},
      {"GET /?code=C&session_state=7 HTTP/1.1", false},
      {"GET /?code=C&state=" + long64 + " HTTP/1.1", false},
      {"GET /?code=C HTTP/1.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckState(7, c.request), c.passes) << c.request;
}

// Waits up to 30 s for the listener to finish. A timeout (0) and a poll error (-1) both give
// false. It says only that the listener is done; the outcome is read separately.
bool WaitDone(COAuthListenerThread& listener) {
  pollfd done{listener.DoneEvent().WaitFd(), POLLIN, 0};
  return poll(&done, 1, 30000) == 1;
}

// A handler that records what it saw and the outcome it is given.
struct RecordingHandler {
  // Filled on the listener's thread, so a test reads it after StopAndJoin() or after the listener
  // is destroyed.
  std::vector<std::string> seen;
  OAuthOutcome outcome;
  OAuthRedirectHandler Get() {
    // The function keeps a pointer to this object, so the tests declare the handler before the
    // listener, which is then destroyed first.
    return [this](COAuthListenerThread& listener, const std::string& request) {
      seen.push_back(request);
      listener.SetOutcome(outcome);
      return true;
    };
  }
};

// An empty result leads to "result=success" in the page address and any other text to
// "result=fail". The second case splits the request line over three sends, to show that the
// handler is called once, with the line put together.
TEST(OAuthListener, TheBrowserGetsTheResultPageAndTheRequestLineIsGathered) {
  struct Case {
    std::vector<std::string> pieces;
    const char* result;  // the outcome the handler records
    const char* answer;
  };
  const Case cases[] = {
      {{"GET /?code=C&state=1 HTTP/1.1\r\nHost: localhost\r\n\r\n"}, "",
       "HTTP/1.1 301 Moved Permanently\nLocation: https://site.test/oauth.html?device=dropbox"
       "&result=success"},
      {{"GET /?co", "de=C&sta", "te=1 HTTP/1.1\r\n"}, "",
       "HTTP/1.1 301 Moved Permanently\nLocation: https://site.test/oauth.html?device=dropbox"
       "&result=success"},
      {{"GET /favicon.ico HTTP/1.1\r\n"}, "unknown error",
       "HTTP/1.1 301 Moved Permanently\nLocation: https://site.test/oauth.html?device=dropbox"
       "&result=fail"},
  };
  for (const Case& c : cases) {
    RecordingHandler handler;
    handler.outcome.result = c.result;
    // Port 0 lets the system choose a free port, which Port() reports after Listen(). The long
    // wait of 60 s keeps a timeout from deciding the case.
    auto listener = std::make_unique<COAuthListenerThread>(0, milliseconds(60000), "dropbox",
                                                           handler.Get(), "site.test");
    if (!listener->Listen()) GTEST_SKIP() << "no loopback port could be had";
    ASSERT_NE(listener->Port(), 0);
    test::BrowserConnection browser(AF_INET, listener->Port());
    ASSERT_TRUE(browser.Connected());
    for (const std::string& piece : c.pieces) {
      ASSERT_TRUE(browser.Send(piece));
      // Each piece arrives by itself before the next is sent.
      if (&piece != &c.pieces.back()) {
        // A poll result of 0 means that 50 ms passed without the done event. The pause also keeps
        // the pieces apart, so that they do not arrive as one.
        pollfd done{listener->DoneEvent().WaitFd(), POLLIN, 0};
        EXPECT_EQ(poll(&done, 1, 50), 0) << "the line is not whole yet";
      }
    }
    ASSERT_TRUE(WaitDone(*listener));
    EXPECT_EQ(listener->GetResult(), c.result);
    // The listener is gone before the answer is read. Bytes it has sent stay readable in the
    // browser's socket, and its close lets ReadToEnd() return without waiting for its time limit.
    listener.reset();
    EXPECT_EQ(browser.ReadToEnd(), c.answer);
    ASSERT_EQ(handler.seen.size(), 1u);
    EXPECT_TRUE(handler.seen[0].starts_with("GET /")) << handler.seen[0];
  }
}

// The request is 3022 bytes long and its line end comes last. The handler still gets a text of
// exactly kRequestLimit bytes, so a line that does not end within the limit is examined and not
// waited for.
TEST(OAuthListener, ARequestLongerThanTheLimitIsExaminedUpToIt) {
  RecordingHandler handler;
  COAuthListenerThread listener(0, milliseconds(60000), "box", handler.Get(), "site.test");
  if (!listener.Listen()) GTEST_SKIP() << "no loopback port could be had";
  test::BrowserConnection browser(AF_INET, listener.Port());
  ASSERT_TRUE(browser.Connected());
  ASSERT_TRUE(browser.Send("GET /?code=" + std::string(3000, 'c') + " HTTP/1.1\r\n"));
  ASSERT_TRUE(WaitDone(listener));
  listener.StopAndJoin();
  ASSERT_EQ(handler.seen.size(), 1u);
  EXPECT_EQ(handler.seen[0].size(), CLoopbackServerThread::kRequestLimit);
}

// The browser is sent to "localhost", which may resolve to either loopback address, so the same
// port has to answer on both. A failed IPv6 connection is taken as a system without it and skips
// the test.
TEST(OAuthListener, ItAnswersOnIpv6LoopbackToo) {
  RecordingHandler handler;
  COAuthListenerThread listener(0, milliseconds(60000), "gdrive", handler.Get(), "site.test");
  if (!listener.Listen()) GTEST_SKIP() << "no loopback port could be had";
  test::BrowserConnection browser(AF_INET6, listener.Port());
  if (!browser.Connected()) GTEST_SKIP() << "this system has no IPv6 loopback";
  ASSERT_TRUE(browser.Send("GET /?code=C HTTP/1.1\r\n"));
  ASSERT_TRUE(WaitDone(listener));
  listener.StopAndJoin();  // what the handler saw is read once its thread has ended
  EXPECT_EQ(handler.seen.size(), 1u);
}

// Nothing connects, so the wait of 100 ms runs out. The handler is not called, and "timeout" comes
// from the listener itself.
TEST(OAuthListener, NoRequestWithinTheWaitEndsItWithTimeout) {
  RecordingHandler handler;
  COAuthListenerThread listener(0, milliseconds(100), "onedrive", handler.Get(), "site.test");
  if (!listener.Listen()) GTEST_SKIP() << "no loopback port could be had";
  ASSERT_TRUE(WaitDone(listener));
  EXPECT_EQ(listener.GetResult(), "timeout");
  EXPECT_TRUE(handler.seen.empty());
}

// The result is read without waiting for the done event, so Stop() must have recorded its text by
// the time it returns.
TEST(OAuthListener, AStopFromOutsideEndsItWithItsText) {
  RecordingHandler handler;
  COAuthListenerThread listener(0, milliseconds(60000), "onedrive", handler.Get(), "site.test");
  if (!listener.Listen()) GTEST_SKIP() << "no loopback port could be had";
  listener.Stop("recreate OAuth");
  EXPECT_EQ(listener.GetResult(), "recreate OAuth");
}

// The second listener asks for the port the first one was given; the first stays alive to the end
// of the test and keeps it taken.
TEST(OAuthListener, APortInUseCannotBeListenedOn) {
  RecordingHandler handler;
  COAuthListenerThread first(0, milliseconds(60000), "dropbox", handler.Get(), "site.test");
  if (!first.Listen()) GTEST_SKIP() << "no loopback port could be had";
  COAuthListenerThread second(first.Port(), milliseconds(60000), "dropbox", handler.Get(),
                              "site.test");
  EXPECT_FALSE(second.Listen());
}

// Five connections may be open at a time. Each sends only "G", an unfinished request line, which
// keeps it open without completing the sign-in.
TEST(OAuthListener, ASixthConnectionIsClosedAtOnce) {
  RecordingHandler handler;
  COAuthListenerThread listener(0, milliseconds(60000), "box", handler.Get(), "site.test");
  if (!listener.Listen()) GTEST_SKIP() << "no loopback port could be had";
  std::vector<std::unique_ptr<test::BrowserConnection>> held;
  for (int i = 0; i < 5; ++i) {
    held.push_back(std::make_unique<test::BrowserConnection>(AF_INET, listener.Port()));
    ASSERT_TRUE(held.back()->Connected());
    ASSERT_TRUE(held.back()->Send("G"));
  }
  test::BrowserConnection sixth(AF_INET, listener.Port());
  // connect() succeeds even for the refused one, because the system completes the handshake before
  // the listener gets to see the connection. The refusal shows only in the close that follows.
  ASSERT_TRUE(sixth.Connected());
  EXPECT_EQ(sixth.ReadToEnd(), "") << "closed without an answer";
  // The five held ones are still served.
  ASSERT_TRUE(held[0]->Send("ET /?code=C HTTP/1.1\r\n"));
  ASSERT_TRUE(WaitDone(listener));
  listener.StopAndJoin();
  EXPECT_EQ(handler.seen.size(), 1u);
}

// A sign-in against a token host of the test's own over HTTPS.
class OAuthSignIn : public ::testing::Test {
 protected:
  // The certificate is issued for login.test, the token host that Service() gives to each tag.
  void SetUp() override {
    if (!authority.Made()) GTEST_SKIP() << "openssl cannot make a test authority";
    ASSERT_TRUE(authority.Issue("login.test", false, certificate));
  }

  // The service with its token host on the server.
  CloudService Serve(const char* tag, const LoopbackHttpServer& server) {
    // Both variables have to be set before the exchange opens its connection: one makes the test
    // authority trusted, the other leads login.test:443 to the server's port.
    caFile.Set(authority.CertificateFile());
    connectTo.Set("login.test:443:127.0.0.1:" + std::to_string(server.Port()));
    return Service(tag);
  }

  // One sign-in: the browser's return with the code and the state.
  OAuthOutcome SignIn(const CloudService& service, bool rightState = true) {
    // OnOAuthRedirect checks the request, exchanges the code and stores the outcome in the
    // listener. The service is captured by reference, which holds because the listener ends with
    // this call.
    COAuthListenerThread listener(
        0, milliseconds(60000), service.tag,
        [&service](COAuthListenerThread& self, const std::string& request) {
          return OnOAuthRedirect(service, self, request);
        },
        "site.test");
    if (!listener.Listen()) return {};
    // The state has to be made before the browser returns, since the request is checked against
    // it.
    const uint32_t state = listener.MakeState();
    test::BrowserConnection browser(AF_INET, listener.Port());
    // Unsigned arithmetic wraps, so state + 1 is another value even at the top: 4294967295 becomes
    // 0.
    const std::string sent = std::to_string(rightState ? state : state + 1);
    browser.Send("GET /?code=C%2F1&state=" + sent + " HTTP/1.1\r\n\r\n");
    if (!WaitDone(listener)) return {};
    return listener.GetOutcome();
  }

  test::ScratchFolder scratch;
  test::TestCertificateAuthority authority{scratch.Path()};
  LoopbackHttpServer::Certificate certificate;
  test::ScopedEnvironment caFile{"QUELVAR_CA_FILE", std::nullopt};
  test::ScopedEnvironment connectTo{"QUELVAR_CONNECT_TO", std::nullopt};
};

// A refresh token is required for "gdrive" but not for "dropbox". The padded reply is 49 + 4094 +
// 2 = 4145 characters long and fails although both tokens stand at its start. Error statuses and
// replies that are not JSON end in the same "invalid request".
TEST_F(OAuthSignIn, TheTokenReplyDecidesTheOutcome) {
  struct Case {
    const char* tag;
    int status;
    std::string reply;
    const char* result;
    const char* refresh;
  };
  const Case cases[] = {
      {"onedrive", 200, R"({"access_token":"AT","refresh_token":"RT"})", "", "RT"},
      {"gdrive", 200, R"({"access_token":"AT"})", "invalid request", ""},
      {"dropbox", 200, R"({"access_token" : "AT"})", "", ""},
      {"box", 400, R"({"error":"invalid_grant"})", "invalid request", ""},
      {"onedrive", 200,
       R"({"access_token":"AT","refresh_token":"RT","pad":")" + std::string(4094, 'p') + "\"}",
       "invalid request", ""},
      {"dropbox", 500, "<html>not json</html>", "invalid request", ""},
  };
  for (const Case& c : cases) {
    // A new server for each case, so that the count of one request below belongs to this case
    // alone.
    LoopbackHttpServer server(
        [&](const std::string&) {
          return LoopbackHttpServer::Answer{HttpAnswer(c.status, {}, c.reply)};
        },
        &certificate);
    if (!server.Started()) GTEST_SKIP() << "no loopback socket could be had";
    const OAuthOutcome outcome = SignIn(Serve(c.tag, server));
    EXPECT_EQ(outcome.result, c.result) << c.tag << " " << c.status;
    // The first character of an empty result is the terminator, so success expects "AT" and any
    // failure expects no access token.
    EXPECT_EQ(outcome.accessToken, *c.result ? "" : "AT") << c.tag;
    EXPECT_EQ(outcome.refreshToken, c.refresh) << c.tag;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.tag;
    EXPECT_TRUE(requests[0].starts_with("POST /")) << requests[0];
    EXPECT_NE(requests[0].find("Content-Type: application/x-www-form-urlencoded"),
              std::string::npos);
    EXPECT_NE(requests[0].find("code=C%2F1"), std::string::npos) << "the code as it came";
    EXPECT_NE(requests[0].find("client_secret=se%2Fcret"), std::string::npos);
  }
}

// The server would give tokens to anyone who asks, so the empty request list at the end shows that
// neither attempt got as far as sending its body with the client secret.
TEST_F(OAuthSignIn, AWrongStateOrAnUntrustedHostSendsNoSecret) {
  LoopbackHttpServer server(
      [](const std::string&) {
        return LoopbackHttpServer::Answer{
            HttpAnswer(200, {}, R"({"access_token":"AT","refresh_token":"RT"})")};
      },
      &certificate);
  if (!server.Started()) GTEST_SKIP() << "no loopback socket could be had";
  const CloudService service = Serve("onedrive", server);
  EXPECT_EQ(SignIn(service, false).result, "incorrect state");
  // Without the test authority the server's certificate is not trusted, and the exchange fails
  // before a request is sent, even though the state is right this time.
  caFile.Set(std::nullopt);
  EXPECT_EQ(SignIn(service).result, "invalid request");
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(OAuthSignIn, AServiceWithoutAClientRegistrationFailsPlainly) {
  LoopbackHttpServer server(200, &certificate);
  if (!server.Started()) GTEST_SKIP() << "no loopback socket could be had";
  CloudService service = Serve("box", server);
  // Cleared after Serve(), so the server can be reached and the state is right; the missing id
  // alone stops the exchange.
  service.clientId.clear();
  EXPECT_EQ(SignIn(service).result, "no client registration");
  EXPECT_TRUE(server.Requests().empty());
}

// The file is laid over the built-in settings entry by entry: a host it does not name keeps its
// default, as "authorize" does here, and so does a service it leaves out, such as "dropbox". The
// wait time stands beside the services, not inside one.
TEST(CloudServices, TheOverrideFileReplacesHostsAndRegistration) {
  test::ScratchFolder scratch;
  const std::string file = scratch / "services.json";
  test::WriteFile(file, R"({"onedrive":{"hosts":{"token":"login.test","api":"graph.test"},)"
                        R"("client_id":"ID","client_secret":"S","port":123},)"
                        R"("sign_in_wait_ms":250})");
  {
    test::ScopedEnvironment named{"QUELVAR_CLOUD_SERVICES", file};
    const auto service = FindCloudService("onedrive");
    ASSERT_TRUE(service);
    EXPECT_EQ(service->Host("token"), "login.test");
    EXPECT_EQ(service->Host("api"), "graph.test");
    EXPECT_EQ(service->Host("authorize"), "login.microsoftonline.com");
    EXPECT_EQ(service->clientId, "ID");
    EXPECT_EQ(service->clientSecret, "S");
    EXPECT_EQ(service->port, 123);
    EXPECT_EQ(SignInWaitTime(), milliseconds(250));
    EXPECT_EQ(FindCloudService("dropbox")->port, 40869);
    EXPECT_FALSE(FindCloudService("other"));
  }
  // The inner block has ended, so its value no longer applies. A file that is named but absent
  // yields no service at all, while the wait time falls back to its default of 300000 ms, five
  // minutes.
  test::ScopedEnvironment missing{"QUELVAR_CLOUD_SERVICES", scratch / "none.json"};
  EXPECT_FALSE(FindCloudService("onedrive")) << "a named file that cannot be read is no default";
  EXPECT_EQ(SignInWaitTime(), milliseconds(300000));
}

}  // namespace
}  // namespace qv
