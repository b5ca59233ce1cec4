/*
 * Checks how a client finds its server, agrees on TLS and logs in, and how options reach the
 * session. The table of logins pairs a server setup with client settings and compares the status
 * and the start of the error text; separate tests cover what must not be sent, certificates that
 * must be refused and a server that stays silent. The dispatcher tests call CorvanelResolveServer
 * themselves and, where it succeeds, connect to the address it returns. The option tests need no
 * server and look at the session's settings directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/corvanel/CorvanelSession.h"
#include "tests/net/corvanel/CorvanelClientSupport.h"
#include "tests/support/CorvanelTestServer.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using namespace corvanel;
using test::ClientSettings;
using test::CorvanelClient;
using test::CorvanelServerOptions;
using test::CorvanelTestServer;

class CorvanelLogin : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::MakeCorvanelCertificate(certificates_.Path(), "server", "IP:127.0.0.1"))
      GTEST_SKIP() << "openssl cannot make a certificate";
  }
  std::string Certificate() const { return certificates_ / "server.pem"; }
  std::string Key() const { return certificates_ / "server-key.pem"; }
  // Takes and returns a copy, so the rows of kLogins stay unchanged. The certificate alone does
  // not switch TLS on; that depends on the tls option.
  CorvanelServerOptions WithCertificate(CorvanelServerOptions options) const {
    options.certificate = Certificate();
    options.key = Key();
    return options;
  }

  test::ScratchFolder certificates_;
};

struct LoginCase {
  const char* name;
  CorvanelServerOptions server;
  ClientSettings client;
  CorvanelStatus status;
  // Compared as a prefix, so an empty text matches whatever the login reports and such a row
  // checks the status alone.
  const char* text;  // the start of the error text
};

// Found by the test library through the argument's namespace; without it a failure would print the
// raw bytes of the struct.
void PrintTo(const LoginCase& login, std::ostream* out) { *out << login.name; }

// Starts from a server that accepts bob with "secret". Client starts from the same pair, so a row
// changes only what it is about.
CorvanelServerOptions Server(std::function<void(CorvanelServerOptions&)> change) {
  CorvanelServerOptions options;
  options.user = "bob";
  options.password = "secret";
  change(options);
  return options;
}

ClientSettings Client(std::function<void(ClientSettings&)> change) {
  ClientSettings settings;
  settings.user = "bob";
  settings.password = "secret";
  change(settings);
  return settings;
}

const char kNewer[] =
    "Your client application does not support this version of Corvanel. Please download a new "
    "version of the client application";

// Client settings left alone use SSL "otherwise", which works with plain and with TLS servers
// alike. The buffer rows stand just outside the accepted range: 26 bytes are exactly the overhead
// of a put piece and leave no room for data, and (16 << 20) + 1 is one byte above 16 MiB.
const LoginCase kLogins[] = {
    {"PlainAccepted", Server([](auto&) {}), Client([](auto& c) { c.ssl = "never"; }), kSuccess, ""},
    {"TlsAfterTheGreeting", Server([](auto& s) { s.tls = "greeting"; }), Client([](auto&) {}),
     kSuccess, ""},
    {"TlsAfterTheVerdict", Server([](auto& s) {
       s.tls = "verdict";
       // Verdict 2 also accepts the login, here with TLS starting only after the answer.
       s.verdict = 2;
     }),
     Client([](auto&) {}), kSuccess, ""},
    {"RequiredAndTlsAfterTheGreeting", Server([](auto& s) { s.tls = "greeting"; }),
     Client([](auto& c) { c.ssl = "required"; }), kSuccess, ""},
    {"AcceptedWithAMessage", Server([](auto& s) { s.verdictMessage = "Welcome back"; }),
     Client([](auto&) {}), kSuccess, "Welcome back"},
    {"RefusedWithAMessage", Server([](auto& s) {
       s.verdict = 0;
       s.verdictMessage = "Account locked";
     }),
     Client([](auto&) {}), kAuthRefused, "Account locked"},
    {"RefusedWithoutAMessage", Server([](auto& s) { s.verdict = 0; }), Client([](auto&) {}),
     kAuthRefused, ""},
    {"WrongPassword", Server([](auto&) {}), Client([](auto& c) { c.password = "guess"; }),
     kAuthRefused, ""},
    {"EmptyPassword", Server([](auto& s) { s.password = ""; }),
     Client([](auto& c) { c.password = ""; }), kSuccess, ""},
    {"NoLoginAtAll", Server([](auto& s) { s.user.reset(); }), Client([](auto& c) {
       // The user and password are removed on both sides, so this login must succeed without
       // sending either.
       c.user.reset();
       c.password.reset();
     }),
     kSuccess, ""},
    {"NewerServer", Server([](auto& s) { s.version = 3; }), Client([](auto&) {}),
     kVersionNotSupported, kNewer},
    {"OlderServer", Server([](auto& s) { s.version = 1; }), Client([](auto&) {}),
     kVersionNotSupported, "Corvanel is outdated. Please download a new version of Corvanel"},
    {"GreetingAndChallengeInOneWrite", Server([](auto& s) { s.together = true; }),
     Client([](auto&) {}), kSuccess, ""},
    {"GreetingInTwoPieces", Server([](auto& s) { s.splitGreeting = true; }), Client([](auto&) {}),
     kSuccess, ""},
    {"BufferTooSmallForAPiece", Server([](auto& s) { s.bufferSize = 26; }), Client([](auto&) {}),
     kInvalidArgument, "Internal buffer isn't created"},
    {"BufferAbove16MiB", Server([](auto& s) { s.bufferSize = (16 << 20) + 1; }),
     Client([](auto&) {}), kInvalidArgument, "Internal buffer isn't created"},
    {"PublicKeyIsNotCarriedOut", Server([](auto&) {}), Client([](auto& c) { c.publicKey = "key"; }),
     kAuthRefused, ""},
};

class CorvanelLogins : public CorvanelLogin, public testing::WithParamInterface<LoginCase> {};

TEST_P(CorvanelLogins, AnswerTheirStatusAndText) {
  CorvanelTestServer server(WithCertificate(GetParam().server));
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  ClientSettings settings = GetParam().client;
  // Set for each row, also where no TLS is used, because the path exists only once SetUp has made
  // the certificate.
  settings.caFile = Certificate();
  CorvanelClient client;
  std::string error;
  EXPECT_EQ(client.Login(server.Port(), settings, &error), GetParam().status);
  // Cuts the error to the length of the expected text: for "Account locked" the first 14
  // characters are compared.
  EXPECT_EQ(error.substr(0, std::string(GetParam().text).size()), GetParam().text) << error;
  if (!GetParam().server.user) {
    // With no login on either side, the default user must not appear in the traffic.
    EXPECT_FALSE(server.Received("bob"));
  }
}

INSTANTIATE_TEST_SUITE_P(Corvanel, CorvanelLogins, testing::ValuesIn(kLogins),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CorvanelLogin, RequiredTlsAgainstAPlainServerSendsNoCredential) {
  // With together set, the challenge arrives in the same write as the greeting and is already at
  // hand when the client finds that TLS is not offered. It still must not answer it.
  for (const bool together : {false, true}) {
    CorvanelTestServer server(Server([&](auto& s) { s.together = together; }));
    if (!server.Started()) GTEST_SKIP() << server.SkipReason();
    CorvanelClient client;
    std::string error;
    EXPECT_EQ(client.Login(server.Port(), Client([](auto& c) {
                             // Values that occur nowhere else in the exchange, so finding them in
                             // the server's record can only mean that the client sent them.
                             c.user = "carol-the-user";
                             c.password = "hunter2-secret";
                             c.ssl = "required";
                           }),
                           &error),
              kAccessDenied);
    // The error names the host, so a user can tell which server refused TLS.
    EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
    EXPECT_FALSE(server.Received("carol-the-user"));
    EXPECT_FALSE(server.Received("hunter2-secret"));
  }
}

TEST_F(CorvanelLogin, TlsAfterTheGreetingCarriesTheLogin) {
  CorvanelTestServer server(WithCertificate(Server([](auto& s) { s.tls = "greeting"; })));
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  CorvanelClient client;
  ClientSettings settings = Client([](auto&) {});
  // The certificate is its own authority, so trusting this one file is enough for the handshake.
  settings.caFile = Certificate();
  ASSERT_EQ(client.Login(server.Port(), settings), kSuccess);
  // The server records what it decrypted: the answer carried the user.
  EXPECT_TRUE(server.Received("bob"));
}

TEST_F(CorvanelLogin, EmptyPasswordIsAnsweredWithACountOfZero) {
  CorvanelTestServer server(Server([](auto& s) { s.password = ""; }));
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  CorvanelClient client;
  ASSERT_EQ(client.Login(server.Port(), Client([](auto& c) { c.password = ""; })), kSuccess);
  // 'i' the password, then 'd' with a count of 0 and no byte.
  const std::string ending("\x10\x69\x70\x20\x64\0\0\0\0", 9);
  bool found = false;
  // The field is looked for at the end of each received message, as the data comes last. The size
  // test comes first so that the subtraction cannot wrap below zero.
  for (const auto& entry : server.Record())
    if (entry.direction == '<' && entry.bytes.size() > ending.size() &&
        entry.bytes.compare(entry.bytes.size() - ending.size(), ending.size(), ending) == 0)
      found = true;
  EXPECT_TRUE(found);
}

TEST_F(CorvanelLogin, ACertificateOfAnotherAuthorityIsRefused) {
  // The address in this certificate is right, so only the unknown authority can be the reason for
  // the refusal.
  ASSERT_TRUE(test::MakeCorvanelCertificate(certificates_.Path(), "stranger", "IP:127.0.0.1"));
  CorvanelServerOptions options = Server([](auto& s) { s.tls = "greeting"; });
  options.certificate = certificates_ / "stranger.pem";
  options.key = certificates_ / "stranger-key.pem";
  CorvanelTestServer server(options);
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  CorvanelClient client;
  ClientSettings settings = Client([](auto&) {});
  settings.caFile = Certificate();
  std::string error;
  EXPECT_EQ(client.Login(server.Port(), settings, &error), kAccessDenied);
  EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
  // The handshake fails before the challenge is answered, so the password stays on the client.
  EXPECT_FALSE(server.Received("secret"));
}

TEST_F(CorvanelLogin, ACertificateForAnotherHostIsRefused) {
  ASSERT_TRUE(test::MakeCorvanelCertificate(certificates_.Path(), "other", "DNS:other.test"));
  CorvanelServerOptions options = Server([](auto& s) { s.tls = "greeting"; });
  options.certificate = certificates_ / "other.pem";
  options.key = certificates_ / "other-key.pem";
  CorvanelTestServer server(options);
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  CorvanelClient client;
  ClientSettings settings = Client([](auto&) {});
  settings.caFile = certificates_ / "other.pem";
  std::string error;
  EXPECT_EQ(client.Login(server.Port(), settings, &error), kAccessDenied);
  EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
  EXPECT_FALSE(server.Received("secret"));
}

TEST_F(CorvanelLogin, ASilentServerEndsTheLoginAfterTheIdleLimit) {
  CorvanelTestServer server(Server([](auto& s) { s.silent = true; }));
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  CorvanelClient client;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Login(server.Port(), Client([](auto& c) { c.idleSeconds = 1; })), kClosed);
  // A wide margin over the one-second limit for slow machines, yet below the default of 60
  // seconds, so the test fails if the option has no effect.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(client.LogLines().find("client: server is terminated\r\n"), std::string::npos);
}

// Kept apart from the login fixture because these tests need no certificate.
class CorvanelDispatcher : public testing::Test {};

TEST_F(CorvanelDispatcher, FindsTheServerAndIgnoresAnswersFromElsewhere) {
  CorvanelServerOptions options = Server([](auto&) {});
  // The server answers lookups on one address and sends answers from a second, the decoy, which
  // the client has to ignore.
  options.dispatcher = test::RandomLoopbackAddress();
  options.dispatcherDecoy = test::RandomLoopbackAddress();
  options.dispatcherId = "account";
  options.dispatcherPassword = "dispatch-pw";
  CorvanelTestServer server(options);
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  CorvanelClient client;
  // Applied without a port, so the port used below can only come from the dispatcher.
  client.Apply(Client([](auto&) {}));
  CorvanelSession* session = client.Session();
  CorvanelSetOptionString(session, "IPDispatcherID", "account");
  CorvanelSetOptionString(session, "IPDispatcherPasswd", "dispatch-pw");
  CorvanelSetOptionString(session, "DispatcherHost", options.dispatcher.c_str());
  CorvanelResolveRequest request;
  ASSERT_EQ(CorvanelResolveServer(session, &request), kSuccess);
  EXPECT_EQ(request.address, 0x7F000001u);
  EXPECT_EQ(request.port, server.Port());
  EXPECT_EQ(client.Connect(request.address, request.port, nullptr), kSuccess);
  // The lookup carries the account and its password in clear, as the peer reads them.
  EXPECT_TRUE(server.Received(std::string("dispatch-pw\0", 12)));
}

TEST_F(CorvanelDispatcher, WithoutAHostTheLookupCannotBeMade) {
  CorvanelClient client;
  std::string log;
  CorvanelSetOptionString(client.Session(), "IPDispatcherID", "account");
  CorvanelSetOptionString(client.Session(), "IPDispatcherPasswd", "dispatch-pw");
  CorvanelResolveRequest request;
  request.log = [&](int, std::string_view line) { log += line; };
  // With an ID but no DispatcherHost there is nowhere to send the lookup. It fails at once and the
  // request keeps its zero address.
  EXPECT_EQ(CorvanelResolveServer(client.Session(), &request), kAccessDenied);
  EXPECT_EQ(log, "Could not create request to IP Dispatcher\r\n");
  EXPECT_EQ(request.address, 0u);
}

TEST_F(CorvanelDispatcher, SilenceEndsWithTheLoginText) {
  CorvanelServerOptions options;
  options.dispatcher = test::RandomLoopbackAddress();
  options.dispatcherSilent = true;
  CorvanelTestServer server(options);
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  CorvanelClient client;
  std::string log;
  CorvanelSetOptionString(client.Session(), "IPDispatcherID", "account");
  CorvanelSetOptionString(client.Session(), "DispatcherHost", options.dispatcher.c_str());
  CorvanelResolveRequest request;
  request.log = [&](int, std::string_view line) { log += line; };
  const auto start = std::chrono::steady_clock::now();
  // A dispatcher that says nothing gives the same status and text as one that rejects the account.
  EXPECT_EQ(CorvanelResolveServer(client.Session(), &request), kAccessDenied);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(log, "IP Dispatcher: login or password incorrect\r\n");
  // The client has to keep waiting for an answer for at least nine seconds, which is also how long
  // this test takes.
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(60));
}

TEST(CorvanelOptions, AreSetByNameAndKind) {
  CorvanelClient client;
  CorvanelSession* session = client.Session();
  // HostName is a text option, so a number is refused and nothing is stored.
  EXPECT_EQ(CorvanelSetOptionInt(session, "HostName", 5), kInvalidArgument);
  EXPECT_FALSE(session->settings.hostName);
  // The reverse is allowed: a number option takes text and parses it.
  EXPECT_EQ(CorvanelSetOptionString(session, "Port", "8030"), kSuccess);
  EXPECT_EQ(session->settings.port, 8030);
  EXPECT_EQ(CorvanelSetOptionString(session, "SSL", "required"), kSuccess);
  EXPECT_EQ(session->settings.ssl, 2);
  EXPECT_EQ(CorvanelSetOptionString(session, "SSL", "never"), kSuccess);
  EXPECT_EQ(session->settings.ssl, 1);
  // A text other than "never" (1) and "required" (2) is accepted and stored as 3.
  EXPECT_EQ(CorvanelSetOptionString(session, "SSL", "sometimes"), kSuccess);
  EXPECT_EQ(session->settings.ssl, 3);
  // A single "-" succeeds but stands for no value, so the user stays unset.
  EXPECT_EQ(CorvanelSetOptionString(session, "User", "-"), kSuccess);
  EXPECT_FALSE(session->settings.user);
  // Option names are case-sensitive: "User" is known, "user" is not.
  EXPECT_EQ(CorvanelSetOptionString(session, "user", "x"), kInvalidArgument);
  EXPECT_EQ(CorvanelSetOptionString(nullptr, "User", "x"), kInvalidArgument);
}

TEST(CorvanelOptions, ASettingsFileSetsKnownOptionsAndSkipsTheRest) {
  test::ScratchFolder folder;
  // Each line has its own difficulty: a comment, a CRLF ending with spaces around the value, a tab
  // and a trailing word after the number, an unknown name, a name without a value, and an indented
  // last line with no line end.
  test::WriteFile(folder / "settings",
                  "# the server\r\nHostName   files.test  \nPort 9000\tcomment\nNoSuch 1\nUser\n"
                  "  SSL never");
  CorvanelClient client;
  CorvanelResolveRequest request;
  request.settingsFile = folder / "settings";
  // The status is not checked, since files.test need not resolve; the settings have to be stored
  // either way.
  CorvanelResolveServer(client.Session(), &request);
  const CorvanelSettings& settings = client.Session()->settings;
  EXPECT_EQ(settings.hostName.value_or(""), "files.test");
  EXPECT_EQ(settings.port, 9000);
  EXPECT_FALSE(settings.user);
  EXPECT_EQ(settings.ssl, 1);
}

TEST(CorvanelOptions, WithoutAHostNameTheServerIsNotFound) {
  CorvanelClient client;
  std::string log;
  CorvanelResolveRequest request;
  request.log = [&](int level, std::string_view line) {
    EXPECT_EQ(level, 2);
    log += line;
  };
  // Neither a host name nor a dispatcher ID is set, so there is nothing to resolve.
  EXPECT_EQ(CorvanelResolveServer(client.Session(), &request), kAccessDenied);
  EXPECT_EQ(log, "host name isn't specified\r\n");
}

}  // namespace
}  // namespace qv
