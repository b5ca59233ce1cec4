#include "platform/PageHost.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/HttpClient.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::HttpCall;
using test::HttpResult;

// Small, so that a body one byte too long is only 1025 bytes.
constexpr size_t kBodyLimit = 1024;

// Serves the host on this thread, as the program's loop does, while clients
// run on their own threads.
class PageHostTest : public ::testing::Test {
 protected:
  using Answerer = std::function<std::optional<PageReply>(const PageRequest&)>;

  // Lays out two skins that overlap on purpose. Both hold sub/page.js with different text, while
  // about.htm is a real file only in the default one. Of the links, inside.htm stays within its
  // skin; out.htm, up.htm and linked.htm lead out of theirs, by an absolute path, a relative one,
  // and into the other skin.
  void SetUp() override {
    skin_ = scratch_ / "skin";
    mkdir(skin_.c_str(), 0700);
    mkdir((skin_ + "/sub").c_str(), 0700);
    chosen_ = scratch_ / "chosen";
    mkdir(chosen_.c_str(), 0700);
    mkdir((chosen_ + "/sub").c_str(), 0700);
    test::WriteFile(chosen_ + "/sub/page.js", "var chosen = 1;");
    symlink((skin_ + "/about.htm").c_str(), (chosen_ + "/linked.htm").c_str());
    test::WriteFile(skin_ + "/about.htm", "<p>About</p>");
    test::WriteFile(skin_ + "/sub/page.js", "var x = 1;");
    test::WriteFile(scratch_ / "outside.txt", "outside the skin");
    symlink("about.htm", (skin_ + "/inside.htm").c_str());
    symlink((scratch_ / "outside.txt").c_str(), (skin_ + "/out.htm").c_str());
    symlink("../outside.txt", (skin_ + "/up.htm").c_str());
    PageHostLimits limits;
    limits.maxBodyBytes = kBodyLimit;
    // Keeps the test of a connection that stops halfway short, since it has to sit through this
    // timeout.
    limits.idleTimeoutSeconds = 1;
    StartHost(limits);
  }

  // May be called again by a test that wants other limits. The port, session, tokens and keys
  // belong to one host, so Enter has to come after the last call. The folders are given in search
  // order, the chosen skin first.
  void StartHost(const PageHostLimits& limits) {
    host_.reset();
    host_.emplace(std::vector<std::string>{chosen_, skin_}, limits);
    if (host_->Start() < 0) GTEST_SKIP() << "the page host could not listen on 127.0.0.1";
    host_->AddWindow("1");
  }

  // Runs the clients to their end, serving the host meanwhile; requests for
  // the program go to `answer` (recorded and answered "{}" without one), and
  // one it leaves unanswered is offered again on the next pass.
  void ServeWhile(const std::vector<std::function<void()>>& clients, const Answerer& answer = {}) {
    std::atomic<size_t> running{clients.size()};
    // Each client that ends makes it poll ready, so the loop looks again.
    const int ended = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(ended, 0);
    std::vector<std::thread> threads;
    for (const auto& client : clients) {
      threads.emplace_back([&, client] {
        client();
        // Counted down before the write, so that the loop woken by it already sees the lower
        // number.
        --running;
        const uint64_t one = 1;
        EXPECT_EQ(write(ended, &one, sizeof one), static_cast<ssize_t>(sizeof one));
      });
    }
    // Requests taken from the host but not yet answered. They live across passes, because
    // TakeRequest hands each one out only once.
    std::vector<PageRequest> held;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
      // Asked anew on each pass, since serving can change which deadline of the host comes next.
      const WaitTimeout next = host_->NextTimeout();
      // No wake is missed: a long wait here would show one as a slow test.
      const int wait = next == kWaitForever ? 10000 : static_cast<int>(std::min<long long>(next.count(), 10000));
      pollfd ready[] = {{host_->WaitFd(), POLLIN, 0}, {ended, POLLIN, 0}};
      poll(ready, 2, wait);
      // Called whatever ended the poll, a timeout included, because the host also has to end
      // connections whose time is up.
      host_->Serve();
      while (auto request = host_->TakeRequest()) held.push_back(std::move(*request));
      std::vector<PageRequest> still;
      for (PageRequest& request : held) {
        // Recorded before the answerer sees it and taken back when that declines, so a request
        // offered on many passes is in received_ once, when it has been answered.
        received_.push_back(request);
        const std::optional<PageReply> reply = answer ? answer(request) : PageReply{200, "application/json", "{}"};
        if (reply) {
          host_->Answer(request.exchange, *reply);
        } else {
          received_.pop_back();
          still.push_back(std::move(request));
        }
      }
      held = std::move(still);
    }
    // Joined before the descriptor is closed, since a client's last act is to write to it.
    for (std::thread& thread : threads) thread.join();
    close(ended);
    ASSERT_EQ(running, 0u) << "a client did not finish in time";
  }

  // Makes one request from start to finish. The result is written on the client's thread and read
  // only after ServeWhile has joined it, so it needs no lock.
  HttpResult Send(const HttpCall& call, const Answerer& answer = {}) {
    HttpResult result;
    ServeWhile({[&] { result = test::SendHttp(host_->Port(), call); }}, answer);
    return result;
  }

  // For the requests written by hand to a raw socket, which must bring their own Host line.
  std::string HostHeader() const { return "Host: 127.0.0.1:" + std::to_string(host_->Port()); }
  std::string OriginHeader() const { return "Origin: " + host_->Origin(); }
  // The header of the window's key, which the last entry address handed out.
  std::string KeyHeader() const { return std::string(PageHost::kKeyHeader) + ": " + key_; }
  // A new entry address, without our origin and without its fragment, which
  // a browser keeps to itself: the window's key, kept in key_.
  std::string EntryPath(const std::string& window = "1") {
    // Each call makes a new token, while the key stays the same for as long as the window exists.
    // The address is the origin, the path with the token, the fragment marker and the key; an
    // unknown window gives an empty address and so an empty path.
    const std::string address = host_->EntryAddress(window, "about.htm");
    const size_t fragment = address.find(PageHost::kKeyFragment);
    if (fragment == std::string::npos) return {};
    key_ = address.substr(fragment + PageHost::kKeyFragment.size());
    return address.substr(host_->Origin().size(), fragment - host_->Origin().size());
  }
  static std::string TokenOf(const std::string& path) {
    // In "/open?t=AB&to=/x" the "t=" is found at 6, so the token starts at 8 and ends before the &
    // at 10, which gives "AB".
    const size_t start = path.find("t=") + 2;
    return path.substr(start, path.find('&') - start);
  }

  // Swaps a new entry token (kept in usedToken_) for the session cookie; the
  // Cookie header that carries it.
  std::string Enter() {
    // EntryPath also sets key_, so after Enter the KeyHeader is the one of window "1". The result
    // is empty when the host did not let the client in, which the tests check before they go on.
    const std::string path = EntryPath();
    usedToken_ = TokenOf(path);
    const HttpResult entered = Send({"GET", path, {}, {}});
    const std::optional<std::string> cookie = test::HeaderOf(entered, "Set-Cookie");
    if (entered.status != 200 || !cookie) return {};
    // Only the name and value go back to the host; what follows the first semicolon are attributes
    // meant for the browser.
    return "Cookie: " + cookie->substr(0, cookie->find(';'));
  }

  test::ScratchFolder scratch_;
  std::string skin_;
  std::string chosen_;  // the chosen skin, before the default one
  std::optional<PageHost> host_;
  std::vector<PageRequest> received_;
  std::string usedToken_;
  std::string key_;
};

TEST_F(PageHostTest, TheEntryTokenIsSwappedOnceForAnHttpOnlyStrictCookie) {
  const std::string path = EntryPath();
  const std::string token = TokenOf(path);
  ASSERT_EQ(token.size(), 64u);
  const HttpResult entered = Send({"GET", path, {}, {}});
  ASSERT_EQ(entered.status, 200);
  const std::string cookie = test::HeaderOf(entered, "Set-Cookie").value_or("");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  // The session has a value of its own, so knowing the token does not give away the cookie.
  EXPECT_EQ(cookie.find(token), std::string::npos);
  // The token is answered with a page that links on to the window's page, and the token is not
  // repeated in it.
  EXPECT_NE(entered.body.find("href=\"/w/1/about.htm\""), std::string::npos) << entered.body;
  EXPECT_EQ(entered.body.find(token), std::string::npos);

  // The same address a second time: the token was spent by the first request.
  EXPECT_EQ(Send({"GET", "/open?t=" + token + "&to=/w/1/about.htm", {}, {}}).status, 403);
  const std::string session = "Cookie: " + cookie.substr(0, cookie.find(';'));
  const HttpResult page = Send({"GET", "/w/1/about.htm", {session}, {}});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<p>About</p>");
  EXPECT_EQ(test::HeaderOf(page, "Content-Type").value_or(""), "text/html; charset=utf-8");
  EXPECT_EQ(Send({"GET", "/entry.js", {session}, {}}).status, 200);
}

TEST_F(PageHostTest, EachWindowsKeyTravelsOnlyInTheFragmentOfItsEntryAddresses) {
  host_->AddWindow("2");
  const std::string path = EntryPath();
  const std::string key = key_;
  EXPECT_EQ(key.size(), 64u);
  // Called for its effect on key_; the path with the new token is not needed.
  EntryPath();
  EXPECT_EQ(key_, key) << "every opening of a window hands the same key";
  EntryPath("2");
  EXPECT_NE(key_, key);
  EXPECT_EQ(host_->EntryAddress("3", "about.htm"), "") << "a window never added has no key";

  const HttpResult entered = Send({"GET", path, {}, {}});
  ASSERT_EQ(entered.status, 200);
  const std::string cookie = test::HeaderOf(entered, "Set-Cookie").value_or("");
  const std::string session = "Cookie: " + cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(cookie.find(key), std::string::npos);
  // What the host serves holds no key: the entry page passes on the fragment
  // the browser kept.
  const HttpResult script = Send({"GET", "/entry.js", {session}, {}});
  EXPECT_NE(script.body.find("location.hash"), std::string::npos) << script.body;
  // Head and body are both searched, so a key in a header or a cookie would show as well as one in
  // a page.
  for (const HttpResult& served : {entered, script, Send({"GET", "/w/1/about.htm", {session}, {}})}) {
    EXPECT_EQ(served.head.find(key), std::string::npos) << served.head;
    EXPECT_EQ(served.body.find(key), std::string::npos) << served.body;
  }
  // A window added again under its name gets a new key.
  host_->RemoveWindow("1");
  host_->AddWindow("1");
  // The old key is refused although the cookie is still good: the session belongs to the host, the
  // key to one life of the window.
  EXPECT_EQ(Send({"POST", "/w/1/call", {session, OriginHeader(), "X-Quelvar-Key: " + key}, "{}"}).status, 403);
  EntryPath();
  EXPECT_NE(key_, key);
  EXPECT_EQ(Send({"POST", "/w/1/call", {session, OriginHeader(), KeyHeader()}, "{}"}).status, 200);
}

TEST_F(PageHostTest, AFileOfTheChosenSkinComesBeforeTheDefaultOne) {
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  // Both skins have this file and the chosen one wins; about.htm below is missing from the chosen
  // skin and comes from the default one.
  EXPECT_EQ(Send({"GET", "/w/1/sub/page.js", {session}, {}}).body, "var chosen = 1;");
  EXPECT_EQ(Send({"GET", "/w/1/about.htm", {session}, {}}).body, "<p>About</p>");
  // A link of one skin into another leads out of its folder.
  EXPECT_EQ(Send({"GET", "/w/1/linked.htm", {session}, {}}).status, 404);
}

TEST_F(PageHostTest, AWrongTokenIsRefusedAndLeavesTheRightOneUsable) {
  const std::string wrong(64, '0');
  // As long as a real token, so it is refused for its value and not for its length.
  EXPECT_EQ(Send({"GET", "/open?t=" + wrong + "&to=/w/1/about.htm", {}, {}}).status, 403);
  EXPECT_EQ(Send({"GET", "/open?to=/w/1/about.htm", {}, {}}).status, 403);
  const std::string first = EntryPath();
  // Window "2" was not added, so the request fails with 404 after the token was found good. That
  // does not spend the token: it still lets in below.
  EXPECT_EQ(Send({"GET", "/open?t=" + TokenOf(first) + "&to=/w/2/about.htm", {}, {}}).status, 404);
  // Each opening's token lets in once, in any order.
  EXPECT_EQ(Send({"GET", EntryPath(), {}, {}}).status, 200);
  EXPECT_EQ(Send({"GET", first, {}, {}}).status, 200);
  EXPECT_EQ(Send({"GET", first, {}, {}}).status, 403);
}

TEST_F(PageHostTest, OnlyTheNewestEntryTokensWait) {
  const std::string oldest = EntryPath();
  // With the oldest one, this makes one token more than the host keeps, and the oldest gives way.
  for (size_t i = 0; i < PageHost::kMaxEntryTokens; ++i) EntryPath();
  EXPECT_EQ(Send({"GET", oldest, {}, {}}).status, 403);
  EXPECT_EQ(Send({"GET", EntryPath(), {}, {}}).status, 200);
}

TEST_F(PageHostTest, EveryAnswerForbidsStoringFramingAndOtherOrigins) {
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  // One answer of each sort: a file, a missing file, a refusal, a preflight from another origin
  // and a reply of the program. The headers are set in different places of an exchange, so a
  // success alone would not show them on the others.
  const std::vector<HttpResult> answers = {
      Send({"GET", "/w/1/about.htm", {session}, {}}),
      Send({"GET", "/w/1/missing.htm", {session}, {}}),
      Send({"GET", "/w/1/about.htm", {}, {}}),
      Send({"OPTIONS", "/w/1/call", {session, "Origin: http://evil.test",
                                     "Access-Control-Request-Method: POST"}, {}}),
      Send({"POST", "/w/1/call", {session, OriginHeader(), KeyHeader()}, "{}"}),
  };
  for (const HttpResult& answer : answers) {
    SCOPED_TRACE(answer.head);
    EXPECT_NE(answer.status, 0);
    EXPECT_EQ(test::HeaderOf(answer, "Cache-Control").value_or(""), "no-store");
    const std::string policy = test::HeaderOf(answer, "Content-Security-Policy").value_or("");
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(test::HeaderOf(answer, "X-Frame-Options").value_or(""), "DENY");
    // Without this header a browser does not let a page of another origin read the answer.
    EXPECT_FALSE(test::HeaderOf(answer, "Access-Control-Allow-Origin"));
  }
  // The fourth answer is the preflight: it is refused outright, not merely left without the
  // headers that would allow the call.
  EXPECT_EQ(answers[3].status, 403);
}

TEST_F(PageHostTest, HostileRequestsAreRefusedAndReachNothing) {
  host_->AddWindow("2");
  EntryPath("2");
  // Kept as text at once, because Enter below sets key_ to the key of window "1" again.
  const std::string otherKey = KeyHeader();
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  const std::string token = usedToken_;
  // The bare value after the equals sign, used below to try the cookie in place of the key.
  const std::string cookie = session.substr(session.find('=') + 1);
  const std::string keyName = std::string(PageHost::kKeyHeader) + ": ";
  const std::string port = std::to_string(host_->Port());
  struct Case {
    const char* what;
    HttpCall call;
    long status;
  };
  const std::string big(kBodyLimit + 1, 'x');
  // A case departs from a good request in the point it names. 403 stands for a wrong cookie,
  // token, key, host or origin, 404 for a path, window or verb that names nothing served, 405 for
  // the method and 413 for a body over the bound. The name localhost is refused even with the
  // right port, since the host goes by its numeric address. Decoding %252e once gives %2e and
  // twice a dot, so that case would climb out of the skin if a path were decoded twice.
  const Case cases[] = {
      {"no cookie", {"GET", "/w/1/about.htm", {}, {}}, 403},
      {"no cookie, call", {"POST", "/w/1/call", {OriginHeader(), KeyHeader()}, "{}"}, 403},
      {"wrong cookie", {"GET", "/w/1/about.htm", {"Cookie: quelvar_session=" + std::string(64, 'A')}, {}}, 403},
      {"short cookie", {"GET", "/w/1/about.htm", {"Cookie: quelvar_session=A"}, {}}, 403},
      {"the token as cookie", {"GET", "/w/1/about.htm", {"Cookie: quelvar_session=" + token}, {}}, 403},
      {"used token", {"GET", "/open?t=" + token + "&to=/w/1/about.htm", {}, {}}, 403},
      {"foreign host", {"GET", "/w/1/about.htm", {session, "Host: evil.test:" + port}, {}}, 403},
      {"rebound name", {"GET", "/w/1/about.htm", {session, "Host: localhost:" + port}, {}}, 403},
      {"other port", {"GET", "/w/1/about.htm", {session, "Host: 127.0.0.1:1"}, {}}, 403},
      {"foreign origin", {"GET", "/w/1/about.htm", {session, "Origin: http://evil.test"}, {}}, 403},
      {"foreign origin, call", {"POST", "/w/1/call", {session, "Origin: http://evil.test", KeyHeader()}, "{}"}, 403},
      {"null origin, call", {"POST", "/w/1/call", {session, "Origin: null", KeyHeader()}, "{}"}, 403},
      {"call without origin", {"POST", "/w/1/call", {session, KeyHeader()}, "{}"}, 403},
      // The cookie and our own origin, as any program that read the cookie
      // sends them, without the window's key.
      {"call without key", {"POST", "/w/1/call", {session, OriginHeader()}, "{}"}, 403},
      {"events without key", {"POST", "/w/1/events", {session, OriginHeader()}, "{}"}, 403},
      {"gone without key", {"POST", "/w/1/gone", {session, OriginHeader()}, "{}"}, 403},
      {"wrong key", {"POST", "/w/1/call", {session, OriginHeader(), keyName + std::string(64, '0')}, "{}"}, 403},
      {"short key", {"POST", "/w/1/call", {session, OriginHeader(), keyName + key_.substr(1)}, "{}"}, 403},
      {"the cookie as key", {"POST", "/w/1/call", {session, OriginHeader(), keyName + cookie}, "{}"}, 403},
      {"the token as key", {"POST", "/w/1/call", {session, OriginHeader(), keyName + token}, "{}"}, 403},
      {"another window's key", {"POST", "/w/1/call", {session, OriginHeader(), otherKey}, "{}"}, 403},
      {"the key in the query", {"POST", "/w/1/call?k=" + key_, {session, OriginHeader()}, "{}"}, 403},
      {"other method", {"PUT", "/w/1/about.htm", {session, OriginHeader(), KeyHeader()}, "x"}, 405},
      {"dot dot", {"GET", "/w/1/../outside.txt", {session}, {}}, 404},
      {"dot dot to another window", {"GET", "/w/1/sub/../../3/about.htm", {session}, {}}, 404},
      {"encoded dot dot", {"GET", "/w/1/%2e%2e/outside.txt", {session}, {}}, 404},
      {"encoded slash", {"GET", "/w/1/..%2foutside.txt", {session}, {}}, 404},
      {"encoded backslash", {"GET", "/w/1/..%5coutside.txt", {session}, {}}, 404},
      {"double encoding", {"GET", "/w/1/%252e%252e/outside.txt", {session}, {}}, 404},
      {"dot segment", {"GET", "/w/1/./about.htm", {session}, {}}, 404},
      {"absolute path", {"GET", "/w/1//etc/passwd", {session}, {}}, 404},
      {"control character", {"GET", "/w/1/about%0a.htm", {session}, {}}, 404},
      {"link out of the skin", {"GET", "/w/1/out.htm", {session}, {}}, 404},
      {"link above the skin", {"GET", "/w/1/up.htm", {session}, {}}, 404},
      {"a folder", {"GET", "/w/1/sub", {session}, {}}, 404},
      {"forged window", {"GET", "/w/3/about.htm", {session}, {}}, 404},
      {"forged window, call", {"POST", "/w/3/call", {session, OriginHeader(), KeyHeader()}, "{}"}, 404},
      {"unknown verb", {"POST", "/w/1/quit", {session, OriginHeader(), KeyHeader()}, "{}"}, 404},
      {"outside the windows", {"GET", "/about.htm", {session}, {}}, 404},
      {"oversize body", {"POST", "/w/1/call", {session, OriginHeader(), KeyHeader()}, big}, 413},
      {"oversize length", {"POST", "/w/1/call", {session, OriginHeader(), KeyHeader(), "Content-Length: 99999999999999999999"}, "{}"}, 413},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.what);
    const HttpResult answer = Send(entry.call);
    EXPECT_EQ(answer.status, entry.status);
    // A refusal must neither repeat the token it was sent nor carry the text of the file beside
    // the skin.
    EXPECT_EQ(answer.body.find(token), std::string::npos);
    EXPECT_EQ(answer.body.find("outside the skin"), std::string::npos);
  }
  // Has to come before the good call below, which does reach the program. Entering and reading
  // files leave no trace here, as the host answers those by itself.
  EXPECT_TRUE(received_.empty()) << received_.size() << " refused requests reached the program";
  EXPECT_EQ(Send({"POST", "/w/1/call", {session, OriginHeader(), KeyHeader()}, "{}"}).status, 200);
  // What is allowed still works.
  EXPECT_EQ(Send({"GET", "/w/1/inside.htm", {session}, {}}).body, "<p>About</p>");
  EXPECT_EQ(Send({"GET", "/w/1/sub/page.js", {session}, {}}).status, 200);
  host_->RemoveWindow("1");
  // The session is still good, so the answer is 404 for a missing window and not 403.
  EXPECT_EQ(Send({"GET", "/w/1/about.htm", {session}, {}}).status, 404);
}

TEST_F(PageHostTest, AChunkedBodyPastTheBoundEndsItsConnection) {
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  // A chunked body does not announce its length, so the host can only notice the excess while
  // reading: 4096 bytes here against a bound of 1024.
  const HttpResult answer = Send({"POST", "/w/1/call",
                                  {session, OriginHeader(), KeyHeader(), "Transfer-Encoding: chunked"},
                                  std::string(4 * kBodyLimit, 'x')});
  // No exact status is asked for, because the connection may end before an answer is read.
  EXPECT_NE(answer.status, 200);
  EXPECT_TRUE(received_.empty());
}

// A connection from the source address (all of 127.0.0.0/8 is loopback)
// that has sent the bytes; -1 when it could not be made.
int OpenRaw(uint16_t port, const std::string& bytes, const char* source = "127.0.0.1") {
  // The caller owns the descriptor it gets and closes it.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  // The port of this address stays zero, so the system picks a free one and only the source
  // address is fixed.
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  // Bytes sent only in part count as a failure too. MSG_NOSIGNAL turns a write to a closed
  // connection into an error; the signal it would raise otherwise ends the whole test program.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Whether the host has ended the connection (it reads as closed), waiting
// for that at most `patience`.
bool EndedByTheHost(int fd, std::chrono::milliseconds patience = 0ms) {
  // POLLRDHUP also wakes the poll when the other side has closed its half. With no patience given,
  // this only looks at the present state.
  pollfd ready{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&ready, 1, static_cast<int>(patience.count())) <= 0) return false;
  char byte;
  // Peeking leaves a waiting byte for a later read. Zero means an orderly close and a negative
  // result an error such as a reset; a byte still to be read counts as not ended.
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// What the host sent on the connection until it closed it.
std::string ReadToTheEnd(int fd) {
  std::string answer;
  pollfd ready{fd, POLLIN, 0};
  char buffer[4096];
  ssize_t n;
  // The 30 seconds bound each silence and not the whole answer. A close, an error or a silence
  // that long ends the reading, and what came before is returned.
  while (poll(&ready, 1, 30000) > 0 && (n = read(fd, buffer, sizeof buffer)) > 0) {
    answer.append(buffer, static_cast<size_t>(n));
  }
  return answer;
}

// Raw bytes to the host; what it sent back until it closed the connection.
std::string SendRaw(uint16_t port, const std::string& bytes) {
  // The client does not close first, so the text ends when the host closes. It is empty when the
  // connection failed or the host closed without a word.
  const int fd = OpenRaw(port, bytes);
  if (fd < 0) return {};
  std::string answer = ReadToTheEnd(fd);
  close(fd);
  return answer;
}

TEST_F(PageHostTest, MalformedRequestsAreRefused) {
  const std::string host = HostHeader() + "\r\n";
  // In turn a length that is no number, a header line without a colon, and a chunk whose size is
  // not hexadecimal.
  const std::string malformed[] = {
      "GET /w/1/about.htm HTTP/1.1\r\n" + host + "Content-Length: abc\r\n\r\n",
      "GET /w/1/about.htm HTTP/1.1\r\n" + host + "Bad Header Without Colon\r\n\r\n",
      "POST /w/1/call HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\nxx\r\n0\r\n\r\n",
  };
  for (const std::string& request : malformed) {
    SCOPED_TRACE(request);
    std::string answer;
    ServeWhile({[&] { answer = SendRaw(host_->Port(), request); }});
    // Any status but 200 will do, and so will a connection closed without an answer.
    EXPECT_FALSE(answer.starts_with("HTTP/1.1 200")) << answer;
  }
  EXPECT_TRUE(received_.empty());
}

TEST_F(PageHostTest, AConnectionThatStopsHalfwayIsClosed) {
  // Differs from the empty text expected below, so the check fails if the client never stored a
  // result.
  std::string answer = "unset";
  const auto started = std::chrono::steady_clock::now();
  ServeWhile({[&] { answer = SendRaw(host_->Port(), "GET /w/1/about.htm HTTP/1.1\r\n"); }});
  EXPECT_EQ(answer, "");
  // Below the 30 seconds after which ReadToTheEnd gives up by itself, so passing means that the
  // host closed the connection.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(PageHostTest, APageCallWaitsForTheProgramsAnswer) {
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  const HttpResult answer = Send({"POST", "/w/1/call", {session, OriginHeader(), KeyHeader()}, R"({"member":"GetAppName"})"},
                                 [](const PageRequest& request) {
                                   return PageReply{200, "application/json", R"({"result":"Quelvar"})"};
                                 });
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"result":"Quelvar"})");
  // Only the call is counted; the entry request made by Enter was answered by the host.
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].window, "1");
  EXPECT_EQ(received_[0].verb, "call");
  EXPECT_EQ(received_[0].body, R"({"member":"GetAppName"})");
}

TEST_F(PageHostTest, AnUnansweredCallHoldsUpNoOtherRequest) {
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  std::vector<std::string> finished;
  std::mutex finishedMutex;
  const auto client = [&](std::string verb) {
    // The verb is captured by value, because this function runs on its own thread after the
    // parameter is gone.
    return [&, verb] {
      const HttpResult answer = test::SendHttp(host_->Port(), {"POST", "/w/1/" + verb, {session, OriginHeader(), KeyHeader()}, verb});
      std::lock_guard lock(finishedMutex);
      finished.push_back(verb + ":" + answer.body);
    };
  };
  // The call waits until "loaded", sent beside it, has had its answer.
  ServeWhile({client("call"), client("loaded")}, [&](const PageRequest& request) -> std::optional<PageReply> {
    if (request.verb == "loaded") return PageReply{200, "application/json", "ok"};
    std::lock_guard lock(finishedMutex);
    // Returning nothing keeps the call held until the next pass. The client of "loaded" wakes the
    // loop when it ends, and by then its result is in the list. The lock is needed as the clients
    // write to that list from their threads.
    if (finished.empty()) return std::nullopt;
    return PageReply{200, "application/json", "late"};
  });
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0], "loaded:ok");
  EXPECT_EQ(finished[1], "call:late");
}

TEST_F(PageHostTest, APageThatHangsUpOnARequestTheProgramHoldsIsToldOnce) {
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  // These two are read by the client and set by the answerer on another thread, hence atomic;
  // exchange is used only by the answerer and needs no such care.
  std::atomic<bool> held{false};
  std::atomic<int> dropped{0};
  uint64_t exchange = 0;
  const auto client = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(host_->Port());
    const std::string request = "POST /w/1/events HTTP/1.1\r\n" + HostHeader() + "\r\n" + OriginHeader() + "\r\n" +
                                KeyHeader() + "\r\n" + session + "\r\nContent-Length: 2\r\n\r\n{}";
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!held && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Closed only once the program holds the request, since a hang-up before that would test
    // something else. The client then stays until the notice has come, because ServeWhile stops
    // serving when its last client ends.
    close(fd);
    while (dropped == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  };
  // The held request is never answered: the notice is all the program hears.
  ServeWhile({client}, [&](const PageRequest& request) -> std::optional<PageReply> {
    // The host reports the hang-up as a request with this verb and the same exchange number, which
    // lets the program tell which held request is void.
    if (request.verb == "dropped") {
      EXPECT_EQ(request.exchange, exchange);
      ++dropped;
      // The notice is answered like any request, which takes it off the held list; the page that
      // would read the reply is gone.
      return PageReply{};
    }
    exchange = request.exchange;
    held = true;
    return std::nullopt;
  });
  EXPECT_EQ(dropped, 1);
}

TEST_F(PageHostTest, ClientsHoldingHalfSentRequestsLeaveTheWindowServed) {
  const PageHostLimits limits;  // the program's own
  // Replaces the fixture's host and its one-second idle timeout, which could end the idle
  // connections before they are counted.
  StartHost(limits);
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  // The empty line that ends the headers is missing, so the host keeps waiting for the rest of the
  // request.
  const std::string half = "POST /w/1/call HTTP/1.1\r\n" + HostHeader() + "\r\nContent-Length: 10\r\n";
  std::vector<int> held;
  HttpResult answer;
  std::vector<bool> open;
  ServeWhile({[&] {
    for (int i = 0; i < 64; ++i) held.push_back(OpenRaw(host_->Port(), half));
    // Taken after every one of them: the host has seen them all when it answers.
    answer = test::SendHttp(host_->Port(), {"POST", "/w/1/call", {session, OriginHeader(), KeyHeader()}, "{}"});
    // Looked at before any of them is closed from this side; a connection that could not be made
    // counts as not open.
    for (const int fd : held) open.push_back(fd >= 0 && !EndedByTheHost(fd));
    for (const int fd : held) close(fd);
  }});
  EXPECT_EQ(answer.status, 200);
  ASSERT_EQ(open.size(), 64u);
  EXPECT_TRUE(open.back()) << "the window was answered only once the others had timed out";
  // The newest of them stay, as many as one client may hold.
  const size_t kept = static_cast<size_t>(std::count(open.begin(), open.end(), true));
  // The window's own request comes from the same address and takes one place under the cap, which
  // leaves one fewer for the others.
  EXPECT_EQ(kept, limits.maxConnectionsPerPeer - 1);
  // The list is in the order of opening, so the connections kept must be its last ones; those
  // ended are the ones that had waited longest.
  EXPECT_TRUE(std::all_of(open.end() - static_cast<std::ptrdiff_t>(kept), open.end(), [](bool is) { return is; }));
}

TEST_F(PageHostTest, AClientPastItsCapEndsOnlyItsOwnConnectionsThatWaitedLongest) {
  PageHostLimits limits;
  limits.maxConnectionsPerPeer = 8;
  StartHost(limits);
  const std::string session = Enter();
  ASSERT_FALSE(session.empty());
  const std::string half = "POST /w/1/call HTTP/1.1\r\n" + HostHeader() + "\r\nContent-Length: 10\r\n";
  std::vector<int> flood;
  std::string ours;
  HttpResult window;
  std::vector<bool> open;
  ServeWhile({[&] {
    // The window's own client has begun a request before another client floods the host.
    const int waiting = OpenRaw(host_->Port(), "GET /w/1/about.htm HTTP/1.1\r\n" + HostHeader() + "\r\n");
    // Bound to another loopback address, these count as a second client with a cap of its own.
    for (int i = 0; i < 20; ++i) flood.push_back(OpenRaw(host_->Port(), half, "127.0.0.2"));
    window = test::SendHttp(host_->Port(), {"GET", "/w/1/about.htm", {session}, {}});
    // Completes the request begun before the flood. Asking for the connection to be closed lets
    // ReadToTheEnd stop at the end of the answer instead of waiting out a silence.
    const std::string rest = session + "\r\nConnection: close\r\n\r\n";
    if (send(waiting, rest.data(), rest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(rest.size())) {
      ours = ReadToTheEnd(waiting);
    }
    close(waiting);
    for (const int fd : flood) open.push_back(fd >= 0 && !EndedByTheHost(fd));
    for (const int fd : flood) close(fd);
  }});
  EXPECT_EQ(window.status, 200);
  // The oldest connection of all survived, because room was made among the flooding client's own.
  EXPECT_TRUE(ours.starts_with("HTTP/1.1 200")) << ours;
  ASSERT_EQ(open.size(), 20u);
  // Of 20 connections the first 12 are ended and 8 stay. Unlike in the test before, the window's
  // request takes none of these places, as it comes from another address.
  EXPECT_EQ(std::count(open.begin(), open.end(), true), 8);
  EXPECT_TRUE(std::all_of(open.end() - 8, open.end(), [](bool is) { return is; }));
}

TEST_F(PageHostTest, ARequestThatTricklesInIsEndedAtItsTime) {
  PageHostLimits limits;
  // Bounds the whole time a request may take to arrive, however steadily its bytes come.
  limits.requestSeconds = 1;
  StartHost(limits);
  bool ended = false;
  const auto started = std::chrono::steady_clock::now();
  ServeWhile({[&] {
    // A byte each tenth of a second: never idle, never done.
    const int fd = OpenRaw(host_->Port(), "GET /w/1/about.htm HTTP/1.1\r\n" + HostHeader() + "\r\nX-Slow: ");
    for (int i = 0; fd >= 0 && i < 200 && !ended; ++i) {
      // The wait of up to 100 ms for the end also sets the pace of the sending. A send that fails
      // means the same as a close that was seen.
      ended = EndedByTheHost(fd, 100ms) || send(fd, "a", 1, MSG_NOSIGNAL) != 1;
    }
    if (fd >= 0) close(fd);
  }});
  EXPECT_TRUE(ended);
  // Left alone, the 200 rounds would take about 20 seconds, so a host that did not enforce its
  // limit fails here too, and the test still comes to an end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(PageHostTest, AnExchangeWhoseConnectionIsGoneIsDropped) {
  // No exchange has this number, as after a page has gone away. The answer is dropped without a
  // failure and leaves no request behind for the program.
  host_->Answer(12345, PageReply{});
  EXPECT_FALSE(host_->TakeRequest());
}

}  // namespace
}  // namespace qv
