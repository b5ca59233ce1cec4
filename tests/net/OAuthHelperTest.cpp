/*
 * Checks a cloud sign-in from StartCloudSignIn to the pairs its requester receives, with a
 * recorded address in place of a real browser window. A test reads the port and the state out of
 * that address, plays the browser's return to the listener over loopback, and runs the message
 * loop until the expected answers have come. The fixture first prepares a services file, a test
 * certificate and the environment, and afterwards drops the global helper object so that no test
 * inherits a running sign-in. Token hosts are loopback HTTPS servers reached through
 * QUELVAR_CONNECT_TO.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/ClassRegistry.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/StdFunc.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "net/OAuthExchanges.h"
#include "net/OAuthServerHelper.h"
#include "tests/net/LoopbackBrowser.h"
#include "tests/support/Files.h"
#include "platform/HttpConnection.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Programs.h"
#include "tests/support/ServerHost.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

namespace {

// Counts answers over all requesters of a test, not per requester; RunUntilAnswered compares it
// with a running total.
std::atomic<int> gAnswers{0};
int gAnswersAwaited = 0;

// The wizard's side: keeps what "M_OnGetOAuthTokens" brought.
class CTokenRequester : public CStdFunc {
  QV_DECLARE_CLASS(CTokenRequester, CStdFunc)
 public:
  std::vector<std::pair<std::string, std::string>> m_Received;  // key name, text

  void MOnGetOAuthTokens(DaValueList& in, DaValueList&) {
    // The list holds key and value in turn. The bound i + 1 < Count() leaves out a last key
    // without a value: with three entries only the pair 0 and 1 is read.
    for (uint32_t i = 0; i + 1 < in.Count(); i += 2) {
      std::string text;
      GetStringObjectText(in[i + 1], text);
      const char* name = in[i] == DaValue(PR_Key)       ? "PR_Key"
                         : in[i] == DaValue(PR_Value)   ? "PR_Value"
                         : in[i] == DaValue(ATTR_ERROR) ? "ATTR_ERROR"
                                                        : "other";
      m_Received.emplace_back(name, text);
    }
    // Equality, not >=, posts the quit once, at the awaited answer. With two awaited, the first
    // answer leaves the loop running.
    if (++gAnswers == gAnswersAwaited) CMessageLoop::Instance().Queue().PostQuit(0);
  }
};

QV_REGISTER_METHOD(CTokenRequester, OnGetOAuthTokens)

using Received = std::vector<std::pair<std::string, std::string>>;

// The port and the state the authorisation address carries.
bool ReadAddress(const std::string& url, int& port, std::string& state) {
  // The redirect address is itself a percent-encoded parameter, so the colon before the port
  // appears as %3A.
  const std::string portMark = "localhost%3A";
  const size_t at = url.find(portMark);
  if (at == std::string::npos) return false;
  // stoi stops at the first character that is no digit: "5000&response_type=code" gives 5000.
  port = std::stoi(url.substr(at + portMark.size()));
  // GetQueryParameter reads request lines, not addresses, so the query is dressed up as one:
  // "?a=1&state=9" becomes "GET /?a=1&state=9 HTTP/1.1".
  std::string request = "GET /" + url.substr(url.find('?')) + " HTTP/1.1";
  return qv::GetQueryParameter(request, "state", state);
}

class OAuthHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    gAnswers = 0;
    if (!authority.Made()) GTEST_SKIP() << "openssl cannot make a test authority";
    ASSERT_TRUE(authority.Issue("login.test", false, certificate));
    // "onedrive" gets test hosts and a full registration, "box" an empty client_id, which
    // NoSignInStartsWithoutAClientRegistration relies on.
    qv::test::WriteFile(servicesFile,
                        R"({"onedrive":{"hosts":{"authorize":"auth.test","token":"login.test"},)"
                        R"("client_id":"ID","client_secret":"SECRET"},)"
                        R"("box":{"client_id":""}})");
    // Records the address and reports success, so no window opens. LastOpened() reads the list
    // under the same mutex.
    COAuthServerHelper::SetBrowserOpener([this](const std::string& url) {
      const std::lock_guard lock(mutex);
      opened.push_back(url);
      return true;
    });
  }
  // The opener captures this fixture and must not outlive it. Dropping the helper object makes the
  // next test begin with a new one.
  void TearDown() override {
    COAuthServerHelper::SetBrowserOpener({});
    CThreadGlobals::Instance().DropGlobalObject(COAuthServerHelper::ClassKey());
  }

  // Runs the message loop until `answers` requesters were told (at most 30 s).
  void RunUntilAnswered(int answers) {
    gAnswersAwaited = answers;
    // When the answers are already in, the counter will not reach the awaited value again and no
    // further quit would come, so the loop must not be entered.
    if (gAnswers >= answers) return;
    std::mutex stopMutex;
    std::condition_variable stopped;
    bool done = false;
    std::thread watchdog([&] {
      std::unique_lock lock(stopMutex);
      // wait_for returns the value of done. Checking the predicate covers a finish that comes
      // before the wait begins as well as spurious wake-ups; only 30 s without done post the quit
      // with code 1.
      if (!stopped.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
        CMessageLoop::Instance().Queue().PostQuit(1);
    });
    CMessageLoop::Instance().Run();
    {
      // Setting done under the lock keeps it from falling between the watchdog's check and its
      // sleep, where the notification would be lost.
      const std::lock_guard lock(stopMutex);
      done = true;
    }
    stopped.notify_all();
    // The watchdog uses the mutex, the condition and the flag by reference, so it has to end
    // before these locals do.
    watchdog.join();
  }

  std::string LastOpened() {
    const std::lock_guard lock(mutex);
    return opened.empty() ? std::string() : opened.back();
  }

  // Declaration order matters: servicesFile and authority are built from the scratch folder, and
  // the services variable from servicesFile. Destruction runs the other way, so the folder goes
  // after everything that uses it.
  qv::test::ScratchFolder scratch;
  std::string servicesFile = scratch / "services.json";
  qv::test::TestCertificateAuthority authority{scratch.Path()};
  qv::test::LoopbackHttpServer::Certificate certificate;
  qv::test::ScopedEnvironment services{"QUELVAR_CLOUD_SERVICES", servicesFile};
  qv::test::ScopedEnvironment site{"QUELVAR_SITE", "https://site.test"};
  // These two begin without a value; the tests that reach a token server set them before the
  // sign-in starts.
  qv::test::ScopedEnvironment caFile{"QUELVAR_CA_FILE", std::nullopt};
  qv::test::ScopedEnvironment connectTo{"QUELVAR_CONNECT_TO", std::nullopt};
  std::mutex mutex;
  std::vector<std::string> opened;
};

TEST_F(OAuthHelper, ASignInBringsTheTokensToTheWizardAndTheBrowserToTheResultPage) {
  qv::test::LoopbackHttpServer token(
      [](const std::string&) {
        return qv::test::LoopbackHttpServer::Answer{
            qv::test::HttpAnswer(200, {}, R"({"access_token":"AT","refresh_token":"RT"})")};
      },
      &certificate);
  if (!token.Started()) GTEST_SKIP() << "no loopback socket could be had";
  caFile.Set(authority.CertificateFile());
  // Sends connections meant for login.test:443 to the loopback server's port. The host name stays
  // login.test, the name the certificate was issued for.
  connectTo.Set("login.test:443:127.0.0.1:" + std::to_string(token.Port()));

  CTTPtr<CTokenRequester> requester(new CTokenRequester());
  ASSERT_TRUE(StartCloudSignIn("onedrive", CSPtr(requester.Get())));
  int port = 0;
  std::string state;
  ASSERT_TRUE(ReadAddress(LastOpened(), port, state)) << LastOpened();
  EXPECT_TRUE(LastOpened().starts_with("https://auth.test/common/oauth2/v2.0/authorize?"));
  // The sign-in page sends the browser back with the code.
  qv::test::BrowserConnection browser(AF_INET, port);
  ASSERT_TRUE(browser.Connected());
  // The extra session_state parameter ends in "state" as well, and must not be mistaken for the
  // state that is checked.
  ASSERT_TRUE(browser.Send("GET /?code=C1&state=" + state + "&session_state=x HTTP/1.1\r\n\r\n"));
  RunUntilAnswered(1);
  EXPECT_EQ(requester->m_Received, (Received{{"PR_Key", "AT"}, {"PR_Value", "RT"}}));
  // The comparison covers every byte up to the close: the header lines are parted by a bare line
  // feed, and nothing follows the address.
  EXPECT_EQ(browser.ReadToEnd(),
            "HTTP/1.1 301 Moved Permanently\nLocation: https://site.test/oauth.html?"
            "device=onedrive&result=success");
  ASSERT_EQ(token.Requests().size(), 1u);
  // The secret comes from the services file written in SetUp, which shows that the override
  // reached the exchange.
  EXPECT_NE(token.Requests()[0].find("client_secret=SECRET"), std::string::npos);
}

// Where the sign-in page sends the browser: the Location of its answer to
// the authorisation address; empty when it answers no redirect.
std::string FollowSignInPage(const std::string& url) {
  qv::HttpConnection connection("test browser");
  std::string path;
  qv::HttpFailure failure;
  if (!connection.OpenAddress(url, path, failure)) return {};
  const auto request = connection.OpenRequest("GET", path);
  // The callback accepts the page's body and throws it away; only the status and the headers count
  // here.
  if (!request || !request->Send([](std::string_view) { return true; }, failure)) return {};
  const std::string& head = request->RawHeaders();
  const size_t at = head.find("\nLocation: ");
  if (request->Status() != 302 || at == std::string::npos) return {};
  // Eleven is the length of "\nLocation: ": the line feed, nine characters up to the colon, and a
  // space. The value then runs to the next carriage return or line feed.
  const size_t start = at + 11;
  return head.substr(start, head.find_first_of("\r\n", start) - start);
}

// The whole sign-in against oauth2-mock-server (tests/support/oauth_mock) at
// the service's own paths: the browser is sent to its sign-in page, which
// sends it back to the listener with a code, which the helper exchanges.
TEST_F(OAuthHelper, ARealFlowThroughAnOAuthServerBringsItsTokensOrItsRefusal) {
  const std::string mock = std::string(QUELVAR_SOURCE_DIR) + "/tests/support/oauth_mock";
  if (!qv::test::HasProgram("node")) GTEST_SKIP() << "node is not installed";
  if (!std::filesystem::exists(mock + "/node_modules/oauth2-mock-server"))
    GTEST_SKIP() << "oauth2-mock-server is not installed (the set-up runs npm ci in " << mock << ")";
  // One mock server plays both the sign-in host and the token host, so its certificate has to
  // carry both names.
  qv::test::LoopbackHttpServer::Certificate both;
  ASSERT_TRUE(authority.Issue(std::vector<std::string>{"auth.test", "login.test"}, false, both));
  // The first round ends in tokens. The second starts the mock with --invalid-grant, so the
  // sign-in page still gives a code but the exchange is refused.
  for (const bool refused : {false, true}) {
    std::vector<std::string> arguments = {"--key", both.keyFile, "--cert", both.certificateFile,
                                          "--authorize", "/common/oauth2/v2.0/authorize",
                                          "--token", "/common/oauth2/v2.0/token"};
    if (refused) arguments.push_back("--invalid-grant");
    qv::test::HostedServer server(qv::test::ServerHost::Node(), "oauth_mock/oauth_mock.mjs",
                                  arguments);
    ASSERT_TRUE(server.IsRunning()) << "oauth2-mock-server did not start";
    caFile.Set(authority.CertificateFile());
    // The first line the server prints is used as its port; two mappings, parted by a semicolon,
    // lead both host names to it.
    connectTo.Set("auth.test:443:127.0.0.1:" + server.FirstLine() + ";login.test:443:127.0.0.1:" +
                  server.FirstLine());
    // SetUp zeroes the counter once per test, but each round awaits one answer of its own.
    gAnswers = 0;
    CTTPtr<CTokenRequester> requester(new CTokenRequester());
    ASSERT_TRUE(StartCloudSignIn("onedrive", CSPtr(requester.Get())));
    int port = 0;
    std::string state;
    ASSERT_TRUE(ReadAddress(LastOpened(), port, state)) << LastOpened();
    const std::string back = FollowSignInPage(LastOpened());
    const std::string listener = "http://localhost:" + std::to_string(port) + "/";
    ASSERT_TRUE(back.starts_with(listener + "?code=")) << back;
    qv::test::BrowserConnection browser(AF_INET, port);
    ASSERT_TRUE(browser.Connected());
    ASSERT_TRUE(browser.Send("GET " + back.substr(listener.size() - 1) + " HTTP/1.1\r\n\r\n"));
    RunUntilAnswered(1);
    const std::string answer = browser.ReadToEnd();
    // A refusal brings the single error pair, a success one pair for each token.
    ASSERT_EQ(requester->m_Received.size(), refused ? 1u : 2u);
    if (refused) {
      EXPECT_EQ(requester->m_Received[0].first, "ATTR_ERROR");
      EXPECT_TRUE(answer.ends_with("device=onedrive&result=fail")) << answer;
    } else {
      EXPECT_EQ(requester->m_Received[0].first, "PR_Key");
      // A JWT starts with a base64url-encoded JSON object, and "eyJ" is how its opening brace and
      // quote come out.
      EXPECT_TRUE(requester->m_Received[0].second.starts_with("eyJ")) << "the server's JWT";
      EXPECT_EQ(requester->m_Received[1].first, "PR_Value");
      EXPECT_EQ(requester->m_Received[1].second.size(), 36u) << "the server's refresh token";
      EXPECT_EQ(answer,
                "HTTP/1.1 301 Moved Permanently\nLocation: https://site.test/oauth.html?"
                "device=onedrive&result=success");
    }
    // Ends this round's helper before the next one; TearDown would do so only after both.
    CThreadGlobals::Instance().DropGlobalObject(COAuthServerHelper::ClassKey());
  }
}

TEST_F(OAuthHelper, ANewerSignInReplacesTheRunningOne) {
  CTTPtr<CTokenRequester> first(new CTokenRequester());
  CTTPtr<CTokenRequester> second(new CTokenRequester());
  ASSERT_TRUE(StartCloudSignIn("onedrive", CSPtr(first.Get())));
  const std::string firstUrl = LastOpened();
  ASSERT_TRUE(StartCloudSignIn("onedrive", CSPtr(second.Get())));
  // The first requester is answered by the mere start of the second sign-in; no browser has
  // connected yet.
  RunUntilAnswered(1);
  EXPECT_EQ(first->m_Received, (Received{{"ATTR_ERROR", "recreate OAuth"}}));
  const std::string secondUrl = LastOpened();
  ASSERT_NE(secondUrl, firstUrl) << "a new browser window for the new sign-in";
  int port = 0;
  std::string state;
  ASSERT_TRUE(ReadAddress(secondUrl, port, state));
  qv::test::BrowserConnection browser(AF_INET, port);
  // One more digit makes the state differ whatever it was: 57 becomes 571. The single line end is
  // enough, since the listener needs only the request line.
  ASSERT_TRUE(browser.Send("GET /?code=C1&state=" + state + "1 HTTP/1.1\r\n"));
  // Two, because the first requester's answer is still in the count.
  RunUntilAnswered(2);
  EXPECT_EQ(second->m_Received, (Received{{"ATTR_ERROR", "incorrect state"}}));
  EXPECT_TRUE(browser.ReadToEnd().ends_with("device=onedrive&result=fail"));
}

// A registration with an empty client_id and a service name that is not known are both refused at
// the start, before an address is opened.
TEST_F(OAuthHelper, NoSignInStartsWithoutAClientRegistration) {
  CTTPtr<CTokenRequester> requester(new CTokenRequester());
  EXPECT_FALSE(StartCloudSignIn("box", CSPtr(requester.Get())));
  EXPECT_FALSE(StartCloudSignIn("unknown", CSPtr(requester.Get())));
  EXPECT_EQ(LastOpened(), "") << "no browser opens";
}

TEST_F(OAuthHelper, TheEndOfTheApplicationStopsASignInUntold) {
  CTTPtr<CTokenRequester> requester(new CTokenRequester());
  ASSERT_TRUE(StartCloudSignIn("onedrive", CSPtr(requester.Get())));
  // Taken while the sign-in runs, so the count includes the handle that the sign-in registered
  // with the message loop.
  const size_t handles = CMessageLoop::Instance().RegisteredCount();
  CFunc* helper = LookupGlobalObject(COAuthServerHelper::ClassKey()).GetPtr();
  ASSERT_NE(helper, nullptr);
  // Invokes the notice directly instead of destroying the helper. It has to take exactly one
  // handle out of the loop and send the requester no error pair, unlike a replaced sign-in, which
  // is answered with "recreate OAuth".
  InvokeNoParams(helper, M_OnBeforeDestruct);
  EXPECT_EQ(CMessageLoop::Instance().RegisteredCount(), handles - 1);
  EXPECT_TRUE(requester->m_Received.empty());
}

}  // namespace
