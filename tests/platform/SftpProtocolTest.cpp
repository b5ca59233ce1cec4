// The SFTP session against sshd on loopback: the host key known or not, a
// changed key, logins by password and by a passphrase-protected ed25519 key,
// the operations, a session process that dies, and a server that goes silent
// while the session opens or after it opened.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/SftpProtocol.h"
#include "platform/TransferCancel.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SshdServer.h"

namespace qv {
namespace {

using test::ReadFile;
using test::ScopedEnvironment;
using test::ScratchFolder;
using test::SshdServer;
using test::WriteFile;

// Gives each test its own home folder, known-hosts file and served folder, so no test sees the
// keys or settings of another or of the user running it. Serve() must come before Client(),
// TrustTheServer() or Fingerprint(), since they use the server it creates.
class Sftp : public ::testing::Test {
 protected:
  void Serve(const std::string& authorizedKeys = {}) {
    m_pServer = std::make_unique<SshdServer>(m_Served.Path(), authorizedKeys);
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
  }

  // Only builds the client; the connection is made by GetSftpSession() or by the first operation.
  // When a key file is given, the password serves as its passphrase.
  std::unique_ptr<SftpProtocol> Client(const std::string& password = SshdServer::kPassword,
                                       const std::string& key = {}) {
    return std::make_unique<SftpProtocol>("127.0.0.1", m_pServer->Port(), SshdServer::kUser,
                                          password, key);
  }

  // Known the way a user accepts it: what the client saw, stored.
  void TrustTheServer() {
    // The first attempt has to be refused, because the refusal is what carries the key to store. A
    // later client then finds the key in the file.
    auto client = Client();
    ASSERT_FALSE(client->GetSftpSession());
    ASSERT_EQ(client->LastRefusal().kind, SftpRefusal::Kind::kUnknownHostKey);
    ASSERT_TRUE(SftpProtocol::TrustHostKey(client->LastRefusal().key));
  }

  // The host key's SHA-256 fingerprint as OpenSSH shows it.
  std::string Fingerprint() {
    ScratchFolder keys;
    WriteFile(keys / "host.pub", m_pServer->PublicHostKey());
    // ssh-keygen prints the key length, the fingerprint and more, separated by spaces; the second
    // field is taken. The value thus comes from OpenSSH and not from the client under test.
    return test::ToolOutput("ssh-keygen -l -E sha256 -f '" + keys / "host.pub" + "' | cut -d' ' -f2");
  }

  // The order of these members matters: the variables below take their paths from m_Home, and the
  // server uses m_Served. Destruction runs in reverse, so the server goes first and the folders
  // outlast what refers to them.
  ScratchFolder m_Home;
  ScopedEnvironment m_HomeVariable{"HOME", m_Home.Path()};
  // Quelvar's own file lies apart from .ssh/known_hosts, which is found through HOME. The tests
  // fill either one to tell the two sources apart.
  ScopedEnvironment m_KnownHosts{"QUELVAR_KNOWN_HOSTS", m_Home / "known_hosts"};
  ScratchFolder m_Served;
  std::unique_ptr<SshdServer> m_pServer;
};

TEST_F(Sftp, AnUnknownHostKeyEndsTheAttemptBeforeTheLogin) {
  Serve();
  auto client = Client();
  EXPECT_FALSE(client->GetSftpSession());
  const std::string fingerprint = Fingerprint();
  ASSERT_TRUE(fingerprint.starts_with("SHA256:")) << fingerprint;
  // Known-hosts files write a host on a port other than 22 as "[host]:port", and the messages use
  // the same form.
  const std::string server = "[127.0.0.1]:" + std::to_string(m_pServer->Port());
  EXPECT_EQ(client->m_StrLastError, "The host key of " + server + " is not known: " + fingerprint);
  const SftpRefusal& refusal = client->LastRefusal();
  EXPECT_EQ(refusal.kind, SftpRefusal::Kind::kUnknownHostKey);
  EXPECT_EQ(refusal.key.fingerprint, fingerprint);
  EXPECT_EQ(refusal.key.KnownAs(), server);
  // Empty because no file held an entry for this server; a changed key names the file here.
  EXPECT_EQ(refusal.knownHosts, "");
  const std::string log = m_pServer->Log();
  // The server's log is the proof that no login request, and so no password, was sent to a host
  // that is not yet trusted.
  EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
  EXPECT_EQ(log.find("password"), std::string::npos) << log;
}

TEST_F(Sftp, AnAcceptedKeyIsStoredForItsOwnerOnly) {
  Serve();
  TrustTheServer();
  // The mask drops bits beyond the ordinary permissions. What must remain is read and write for
  // the owner, 0600.
  EXPECT_EQ(std::filesystem::status(m_Home / "known_hosts").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto client = Client();
  ASSERT_TRUE(client->GetSftpSession()) << client->m_StrLastError;
  EXPECT_TRUE(client->m_StrServerInfo.starts_with(
      "Sftp Server. Supported authentication methods: publickey,password. Server fingerprint: "))
      << client->m_StrServerInfo;
}

// The user's trust goes into Quelvar's own file below what it held, each
// line kept as it was, those the library cannot read too; a key trusted
// already is not added again.
TEST_F(Sftp, ATrustedKeyIsAddedBelowTheLinesTheFileHeld) {
  Serve();
  const std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl";
  // Four kinds of line: a comment, a hashed host name, a host without a key, and a last line
  // without a line end. Appending straight to that last one would join two entries, so the
  // expected text has a line break before the new entry.
  const std::string held = "# hosts of ours\n"
                           "|1|c2FsdHNhbHRzYWx0c2FsdHNhbHQ=|aGFzaGhhc2hoYXNoaGFzaGhhc2g= " + key + "\n"
                           "broken.example\n"
                           "other.example " + key;
  WriteFile(m_Home / "known_hosts", held);
  auto refused = Client();
  ASSERT_FALSE(refused->GetSftpSession());
  // A copy, because the same key is trusted a second time further down.
  const SshHostKey seen = refused->LastRefusal().key;
  ASSERT_TRUE(SftpProtocol::TrustHostKey(seen));
  const std::string stored = ReadFile(m_Home / "known_hosts");
  std::istringstream fields(m_pServer->PublicHostKey());
  std::string type, encoded;
  // A public key file holds the type, the encoded key and perhaps a comment. Only the first two
  // belong in a known-hosts line.
  fields >> type >> encoded;
  EXPECT_EQ(stored, held + "\n[127.0.0.1]:" + std::to_string(m_pServer->Port()) + " " + type + " " +
                        encoded + "\n");
  auto client = Client();
  EXPECT_TRUE(client->GetSftpSession()) << client->m_StrLastError;
  // Trusting a known key again reports success, yet the file must stay the same to the byte.
  EXPECT_TRUE(SftpProtocol::TrustHostKey(seen));
  EXPECT_EQ(ReadFile(m_Home / "known_hosts"), stored);
}

// Also below a line the library cannot read (a host without a key), and on
// a last line without its end.
TEST_F(Sftp, AKeyInTheUsersKnownHostsIsTrustedToo) {
  Serve();
  std::filesystem::create_directories(m_Home / ".ssh");
  std::istringstream fields(m_pServer->PublicHostKey());
  std::string type, encoded;
  fields >> type >> encoded;
  const std::string line = "[127.0.0.1]:" + std::to_string(m_pServer->Port()) + " " + type + " " + encoded;
  // A new client is made for each content, so each one opens its session against the file as just
  // written.
  for (const std::string& known :
       {line + "\n", "broken.example\n" + line}) {
    SCOPED_TRACE(known);
    WriteFile(m_Home / ".ssh/known_hosts", known);
    auto client = Client();
    EXPECT_TRUE(client->GetSftpSession()) << client->m_StrLastError;
  }
}

TEST_F(Sftp, AChangedHostKeyIsRefused) {
  Serve();
  TrustTheServer();
  // The restarted server answers on the same port with a new host key, so the stored entry still
  // matches by name but no longer by key.
  ASSERT_TRUE(m_pServer->Restart()) << m_pServer->SkipReason();
  auto client = Client();
  EXPECT_FALSE(client->GetSftpSession());
  EXPECT_TRUE(client->m_StrLastError.starts_with(
      "The host key of [127.0.0.1]:" + std::to_string(m_pServer->Port()) + " has changed: SHA256:"))
      << client->m_StrLastError;
  EXPECT_EQ(m_pServer->Log().find("userauth-request"), std::string::npos);
  const SftpRefusal& refusal = client->LastRefusal();
  EXPECT_EQ(refusal.kind, SftpRefusal::Kind::kChangedHostKey);
  // Fingerprint() asks for the server's present key, so the refusal must carry the new key, not
  // the stored one.
  EXPECT_EQ(refusal.key.fingerprint, Fingerprint());
  EXPECT_EQ(refusal.knownHosts, m_Home / "known_hosts");
  // Never trusted over the old key.
  const std::string known = ReadFile(m_Home / "known_hosts");
  // A changed key may mean that another machine is answering. Replacing the old entry is therefore
  // refused, and the file stays untouched.
  EXPECT_FALSE(SftpProtocol::TrustHostKey(refusal.key));
  EXPECT_EQ(ReadFile(m_Home / "known_hosts"), known);
}

TEST_F(Sftp, AChangedKeyOfTheUsersKnownHostsNamesThatFile) {
  Serve();
  std::filesystem::create_directories(m_Home / ".ssh");
  // Written before the restart, so the line holds the key that the server is about to give up.
  WriteFile(m_Home / ".ssh/known_hosts", "[127.0.0.1]:" + std::to_string(m_pServer->Port()) + " " +
                                             m_pServer->PublicHostKey());
  ASSERT_TRUE(m_pServer->Restart()) << m_pServer->SkipReason();
  auto client = Client();
  EXPECT_FALSE(client->GetSftpSession());
  EXPECT_EQ(client->LastRefusal().kind, SftpRefusal::Kind::kChangedHostKey);
  EXPECT_EQ(client->LastRefusal().knownHosts, m_Home / ".ssh/known_hosts");
  EXPECT_FALSE(SftpProtocol::TrustHostKey(client->LastRefusal().key));
  // The refusal must not create Quelvar's own file either: an entry there could stand against the
  // one in the user's file.
  EXPECT_FALSE(std::filesystem::exists(m_Home / "known_hosts"));
}

TEST_F(Sftp, AWrongPasswordSaysWhichStepFailed) {
  Serve();
  TrustTheServer();
  auto client = Client("not it");
  EXPECT_FALSE(client->GetSftpSession());
  // Compared whole, with the closing line break, so a change in the wording or in the named step
  // fails here.
  EXPECT_EQ(client->m_StrLastError,
            "Authentication failed (username/password) (__CODE:LIBSSH2_ERROR_AUTHENTICATION_FAILED; "
            "__FUNC:sftp::GetSftpSession::libssh2_userauth_password)\r\n");
  // The password that was tried must not leak into the error text.
  EXPECT_EQ(client->m_StrLastError.find("not it"), std::string::npos);
  EXPECT_EQ(client->LastRefusal().kind, SftpRefusal::Kind::kLoginRefused);
}

TEST_F(Sftp, APassphraseProtectedEd25519KeyLogsIn) {
  ScratchFolder keys;
  const std::string key = keys / "id_ed25519";
  // The key pair has to exist before Serve(), which hands its public half to the server as an
  // authorized key.
  ASSERT_EQ(test::RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "key phrase", "-f", key}),
            0);
  Serve(ReadFile(key + ".pub"));
  TrustTheServer();
  auto client = Client("key phrase", key);
  EXPECT_TRUE(client->GetSftpSession()) << client->m_StrLastError;
  auto wrong = Client("other phrase", key);
  EXPECT_FALSE(wrong->GetSftpSession());
  // With the wrong passphrase the private key cannot be decrypted, so the failure is on the
  // client's side. It is reported apart from a key that was read but that the server turns down,
  // as below.
  EXPECT_EQ(wrong->LastRefusal().kind, SftpRefusal::Kind::kKeyUnreadable) << wrong->m_StrLastError;
  // A key the server does not know for the login.
  const std::string stranger = keys / "id_stranger";
  ASSERT_EQ(test::RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", stranger}), 0);
  auto refused = Client("", stranger);
  EXPECT_FALSE(refused->GetSftpSession());
  EXPECT_EQ(refused->LastRefusal().kind, SftpRefusal::Kind::kKeyRefused) << refused->m_StrLastError;
}

TEST_F(Sftp, FilesAndFoldersGoBothWays) {
  Serve();
  TrustTheServer();
  auto client = Client();
  ScratchFolder local;
  WriteFile(local / "up", std::string(100'000, 'u'));
  // None of the three levels exists yet, so one call has to create them all.
  ASSERT_TRUE(client->CreatePath("a/b/c")) << client->m_StrLastError;
  ASSERT_TRUE(client->PutFile(local / "up", "a/b/c/file", nullptr, nullptr)) << client->m_StrLastError;
  EXPECT_EQ(ReadFile(m_Served / "a/b/c/file"), std::string(100'000, 'u'));
  ASSERT_TRUE(client->GetFile("a/b/c/file", local / "down"));
  EXPECT_EQ(ReadFile(local / "down"), std::string(100'000, 'u'));
  FindData found;
  ASSERT_TRUE(client->GetFileInfo("a/b/c/file", found));
  // The size is split into two 32-bit halves, and 100,000 fits into the low one.
  EXPECT_EQ(found.nFileSizeLow, 100'000u);
  EXPECT_EQ(found.cFileName, "file");
  ASSERT_TRUE(client->RenameFile("a/b/c/file", "a/moved"));
  std::unique_ptr<std::vector<FindData>> list;
  ASSERT_TRUE(client->GetDirectoryListing("a", list));
  ASSERT_TRUE(list);
  // A set, because a server may list entries in any order. The exact comparison also shows that
  // "." and ".." are left out.
  std::set<std::string> names;
  for (const FindData& entry : *list) names.insert(entry.cFileName);
  EXPECT_EQ(names, (std::set<std::string>{"b", "moved"}));
  EXPECT_FALSE(client->GetFileInfo("nothing", found));
  // A false result alone could also mean a broken connection; this tells a missing file from other
  // failures.
  EXPECT_TRUE(client->LastWasNotFound());
  // A missing folder is not an error: the call succeeds and resets the pointer, which still held
  // the listing of "a".
  ASSERT_TRUE(client->GetDirectoryListing("nothing", list));
  EXPECT_FALSE(list);
  // The folder still holds "b" with its subfolder and the moved file, so the removal has to work
  // through the whole tree.
  EXPECT_TRUE(client->RemovePath("a")) << client->m_StrLastError;
  EXPECT_FALSE(std::filesystem::exists(m_Served / "a"));
  // Removing what is already gone counts as success, so the call can be repeated.
  EXPECT_TRUE(client->RemovePath("a"));
}

// The login folder is learnt as the session opens: a new client's first call
// finds its path below it too, whichever call it is.
TEST_F(Sftp, TheFirstCallOfANewClientTakesItsPathBelowTheLoginFolder) {
  Serve();
  TrustTheServer();
  ScratchFolder local;
  WriteFile(local / "up", "first");
  WriteFile(m_Served / "there", "there");
  // None of these opens a session first. A call that formed its path before opening would miss the
  // login folder, and the file would not be found in m_Served.
  const std::function<bool(SftpProtocol&)> kFirstCalls[] = {
      [&](SftpProtocol& client) { return client.PutFile(local / "up", "up", nullptr, nullptr); },
      [&](SftpProtocol& client) { return client.GetFile("there", local / "down"); },
      [&](SftpProtocol& client) {
        FindData found;
        return client.GetFileInfo("there", found);
      },
  };
  for (const auto& call : kFirstCalls) {
    auto client = Client();
    EXPECT_TRUE(call(*client)) << client->m_StrLastError;
  }
  EXPECT_EQ(ReadFile(m_Served / "up"), "first");
  EXPECT_EQ(ReadFile(local / "down"), "there");
}

// A server that stops answering in the middle of a session: the step waiting
// for it ends at the idle limit or on a cancel, with the error that says
// which, and the next call opens a new session rather than going on with the
// unanswered request.
TEST_F(Sftp, AStepOnAServerThatStoppedAnsweringEndsAtTheIdleLimitOrOnCancel) {
  enum class Step { Listing, Download, Upload };
  struct Case {
    const char* name;
    Step step;
    bool cancelled;  // else the idle limit ends it
  };
  static constexpr Case kCases[] = {
      {"a listing at the idle limit", Step::Listing, false},
      {"a download at the idle limit", Step::Download, false},
      {"an upload at the idle limit", Step::Upload, false},
      {"a cancelled listing", Step::Listing, true},
      {"a cancelled download", Step::Download, true},
      {"a cancelled upload", Step::Upload, true},
  };
  Serve();
  TrustTheServer();
  ScratchFolder local;
  WriteFile(m_Served / "there", std::string(1'000'000, 't'));
  // Large enough that the upload is still under way when its progress callback freezes the server.
  WriteFile(local / "up", std::string(32'000'000, 'u'));
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    // For a cancel the idle limit is set to 600 seconds, far beyond the 60 seconds waited below,
    // so only the cancel can end the step in time.
    const ScopedEnvironment idle{"QUELVAR_HTTP_IDLE_SECONDS", test.cancelled ? "600" : "2"};
    auto client = Client();
    ASSERT_TRUE(client->GetSftpSession()) << client->m_StrLastError;
    // Unfreezes the server even when a failed ASSERT leaves the test early; otherwise frozen
    // session processes would stay behind.
    struct Thawed {
      SshdServer& server;
      ~Thawed() { server.FreezeSessions(false); }
    } thawed{*m_pServer};
    std::atomic<int> stop{0};
    std::atomic<bool> frozen{false};
    std::chrono::steady_clock::time_point gone;
    const auto freeze = [&] {
      // The clock is read before the freeze, so the measured time cannot come out too short.
      gone = std::chrono::steady_clock::now();
      m_pServer->FreezeSessions(true);
      frozen = true;
      // The cancel comes from within the callback, but the callback itself still returns 0. It is
      // the flag that has to end the upload, not the callback's answer.
      if (test.cancelled && test.step == Step::Upload) stop = 1;
    };
    // The upload freezes the server once bytes moved, the others before they ask.
    std::function<void()> freezeOnce = [&] {
      // Progress is reported many times; a second freeze would move the starting time.
      if (!frozen) freeze();
    };
    // Without captures the lambda converts to a plain function pointer. What it needs comes
    // through the context pointer, so freezeOnce must outlive the upload.
    const auto progress = [](const uint64_t*, const uint64_t*, void* context) -> int32_t {
      (*static_cast<std::function<void()>*>(context))();
      return 0;
    };
    // The session is open by now, so the silence begins in the middle of it and not during the
    // login.
    if (test.step != Step::Upload) freeze();
    auto running = std::async(std::launch::async, [&] {
      // Lives only as long as the task. The listing at the end of the round runs outside it,
      // although `stop` may still be 1.
      const ScopedTransferCancel cancel(&stop);
      std::unique_ptr<std::vector<FindData>> list;
      switch (test.step) {
        case Step::Listing: return client->GetDirectoryListing("", list);
        case Step::Download: return client->GetFile("there", local / "down");
        case Step::Upload: return client->PutFile(local / "up", "up", progress, &freezeOnce);
      }
      return true;
    });
    if (test.cancelled && test.step != Step::Upload) {
      // The step must still be waiting after 300 ms; otherwise the cancel would come after its end
      // and prove nothing. The time is then measured from the cancel, not from the freeze.
      ASSERT_EQ(running.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
          << "the step ended on a frozen server";
      gone = std::chrono::steady_clock::now();
      stop = 1;
    }
    // The wait has a limit so that a step that hangs becomes a failed test and not a test run that
    // never ends.
    const bool ended = running.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - gone;
    // Comes before the ASSERT because the destructor of a future from std::async waits for its
    // task. A stuck step can finish only once the server answers again.
    m_pServer->FreezeSessions(false);
    ASSERT_TRUE(ended) << "the step still waits for the server";
    EXPECT_FALSE(running.get()) << "a step cut off reported success";
    EXPECT_TRUE(frozen);
    EXPECT_TRUE(client->m_StrLastError.starts_with(test.cancelled
                                                       ? "The operation was cancelled"
                                                       : "The server did not answer for 2 seconds"))
        << client->m_StrLastError;
    // A cancel has to take effect within 3 seconds. The idle limit of 2 seconds gets up to 8,
    // which leaves room for a busy machine.
    EXPECT_LT(took, std::chrono::seconds(test.cancelled ? 3 : 8));
    if (!test.cancelled) {
      // The lower bound shows that the step waited out its limit; 100 ms are allowed for
      // differences in timing.
      EXPECT_GE(took, std::chrono::milliseconds(1900));
    }
    std::unique_ptr<std::vector<FindData>> list;
    // The same client is used again. A late answer to the unfinished request must not be taken for
    // the answer to this listing.
    ASSERT_TRUE(client->GetDirectoryListing("", list)) << client->m_StrLastError;
    ASSERT_TRUE(list);
    std::set<std::string> names;
    for (const FindData& entry : *list) names.insert(entry.cFileName);
    EXPECT_TRUE(names.contains("there"));
  }
}

// The idle limit counts time without progress: a transfer that keeps moving
// runs past it.
TEST_F(Sftp, AnUploadThatKeepsMovingRunsPastTheIdleLimit) {
  Serve();
  TrustTheServer();
  // One second, so an upload of more than two seconds has run for at least twice the limit.
  const ScopedEnvironment idle{"QUELVAR_HTTP_IDLE_SECONDS", "1"};
  ScratchFolder local;
  const std::string bytes(8'000'000, 'm');
  WriteFile(local / "up", bytes);
  auto client = Client();
  auto started = std::chrono::steady_clock::now();
  // A slow link: each confirmation comes a while after the one before.
  const auto slowly = [](const uint64_t*, const uint64_t*, void* context) -> int32_t {
    const auto& since = *static_cast<const std::chrono::steady_clock::time_point*>(context);
    // Each pause of 200 ms stays well below the limit of one second. After 2.5 seconds the pauses
    // stop, and the remaining bytes go at full speed.
    if (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(2500))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
  };
  ASSERT_TRUE(client->PutFile(local / "up", "up", slowly, &started)) << client->m_StrLastError;
  // Makes sure the upload really outlasted the limit; a faster one would pass without testing
  // anything.
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(ReadFile(m_Served / "up"), bytes);
}

// A loopback peer that takes one connection and answers only what the test
// sends: a server that has gone silent.
class SilentPeer {
 public:
  SilentPeer() {
    // The port stays zero, so the system picks a free one, and getsockname then tells which. If a
    // step fails, m_nPort remains 0, which is how the test notices.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listener < 0 || bind(m_Listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(m_Listener, 1) != 0 ||
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_nPort = ntohs(address.sin_port);
  }
  ~SilentPeer() { Close(); }
  // The object owns two descriptors, and a copy would close them a second time.
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  uint16_t Port() const { return m_nPort; }
  // Waits up to a minute for the client to connect, so a client that never comes gives false
  // instead of blocking the test.
  bool Accept() {
    if (!Ready(m_Listener)) return false;
    m_Peer = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_Peer >= 0;
  }
  void Say(const std::string& text) const {
    // With MSG_NOSIGNAL a connection closed by the client gives an error here and not a signal
    // that ends the whole test program. An empty text sends nothing and passes, as 0 equals 0.
    EXPECT_EQ(send(m_Peer, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // Reads what the client sends until `enough` holds of it.
  bool ReadUntil(const std::function<bool(const std::string&)>& enough) {
    // The condition is tried on everything heard so far before more is read, since one read may
    // bring part of a message or several at once. A timeout, an error or a closed connection ends
    // the loop with false.
    while (!enough(m_Heard)) {
      char bytes[4096];
      const ssize_t read = Ready(m_Peer) ? recv(m_Peer, bytes, sizeof bytes, 0) : -1;
      if (read <= 0) return false;
      m_Heard.append(bytes, static_cast<size_t>(read));
    }
    return true;
  }
  // The connection and the listener end: a client still waiting hears the close.
  void Close() {
    if (m_Peer >= 0) close(m_Peer);
    if (m_Listener >= 0) close(m_Listener);
    // Resetting both to -1 lets Close() run twice: once from the test and again from the
    // destructor.
    m_Peer = m_Listener = -1;
  }

 private:
  static bool Ready(int descriptor) {
    pollfd watched{descriptor, POLLIN, 0};
    // Waits at most 60 seconds. For the listener, "readable" means that a connection is waiting; a
    // timeout or an error gives false.
    return poll(&watched, 1, 60'000) == 1;
  }

  int m_Listener = -1;
  int m_Peer = -1;
  uint16_t m_nPort = 0;
  std::string m_Heard;
};

TEST(SftpOnASilentServer, AnOpeningEndsOnACancelOrAtTheIdleLimit) {
  struct Case {
    const char* name;
    const char* banner;  // what the server says before it goes silent
    bool cancelled;      // else the idle limit ends it
  };
  static constexpr Case kCases[] = {
      {"no banner, cancelled", "", true},
      {"banner, then silence in the key exchange, cancelled", "SSH-2.0-Quiet\r\n", true},
      {"no banner, at the idle limit", "", false},
      {"banner, then silence in the key exchange, at the idle limit", "SSH-2.0-Quiet\r\n", false},
  };
  for (const Case& step : kCases) {
    SCOPED_TRACE(step.name);
    SilentPeer server;
    // Without a port there is no listener, and the waits below would only run into their time
    // limits.
    ASSERT_NE(server.Port(), 0) << "no loopback listener";
    const ScopedEnvironment idle{"QUELVAR_HTTP_IDLE_SECONDS", step.cancelled ? "600" : "2"};
    SftpProtocol client("127.0.0.1", server.Port(), "user", "password", {});
    std::atomic<int> stop{0};
    // The opening blocks, so it runs on its own thread while this one plays the server.
    auto opening = std::async(std::launch::async, [&] {
      const ScopedTransferCancel cancel(&stop);
      return client.GetSftpSession() != nullptr;
    });
    EXPECT_TRUE(server.Accept());
    server.Say(step.banner);
    // The client's banner comes first; once the server spoke, its key
    // exchange offer follows: then it waits for the server's.
    const bool spoke = *step.banner != '\0';
    EXPECT_TRUE(server.ReadUntil([spoke](const std::string& heard) {
      const size_t end = heard.find("\r\n");
      // `end + 2` is the length of the client's banner with its line end. If the line end stands
      // at 18, 20 bytes are the banner alone, and the 21st shows that the key exchange has begun.
      return end != std::string::npos && (!spoke || heard.size() > end + 2);
    }));
    // The client may have begun to wait a little before this moment, so the time measured can fall
    // short of the limit. That is why only an upper bound is checked below.
    const auto silent = std::chrono::steady_clock::now();
    if (step.cancelled) stop = 1;
    const bool ended = opening.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - silent;
    EXPECT_TRUE(ended) << "the opening still waits for the server";
    // Ends an opening that is still stuck, so that the get() below returns in any case. For the
    // same reason the check before it is an EXPECT, which does not leave the test.
    server.Close();
    EXPECT_FALSE(opening.get());
    // An opening that ended only through the close would report a different error, so the time and
    // the text are checked only if it ended by itself.
    if (ended) {
      EXPECT_LT(took, std::chrono::seconds(step.cancelled ? 5 : 8));
      EXPECT_TRUE(client.m_StrLastError.starts_with(step.cancelled
                                                        ? "The operation was cancelled"
                                                        : "The server did not answer for 2 seconds"))
          << client.m_StrLastError;
    }
  }
}

}  // namespace
}  // namespace qv
