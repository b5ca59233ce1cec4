// The FTP backend against vsftpd on loopback: the commands that start a
// session, folders made level by level, the login, a server without UTF-8
// refused where the location asks for it and its names carried as UTF-8
// bytes where not, names no command may carry, what counts as gone and a
// folder listed anew after it was removed or moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "FtpTestSupport.h"
#include "RemoteBackendSupport.h"
#include "remote/ftp/FtpBackend.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/SyncBufferSupport.h"
#include "tests/support/VsftpdServer.h"

namespace qv::test {
namespace {

// Runs the backend's public calls against a real vsftpd process and checks both ends: the result
// and published error on the client side, the served folder and the server's protocol log on the
// other. Serve starts the server on the scratch folder and fills in the location; Open then builds
// a backend from that location and opens its session. A test that needs another setting changes
// m_Location between the two, since the backend is built from the values it holds at that moment.
// Files put straight into the scratch folder bypass the backend, so it has to learn of them from
// the server.
class FtpBackend : public ::testing::Test {
 protected:
  void Serve(const VsftpdServer::Options& options = {}) {
    m_pServer = std::make_unique<VsftpdServer>(m_Served.Path(), options);
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
    m_Location.port = m_pServer->Port();
    m_Location.login = VsftpdServer::kUser;
    m_Location.password = VsftpdServer::kPassword;
  }

  ComPtr<ISyncPhysicalSystem> Open(std::string* information = nullptr) {
    return Opened(NewFtpBackend(m_Location), information);
  }

  // Declared before the server, so it is destroyed after it: members go in reverse order, and the
  // server object must not outlive the folder it serves.
  ScratchFolder m_Served;
  std::unique_ptr<VsftpdServer> m_pServer;
  FtpLocation m_Location;
};

TEST_F(FtpBackend, ASessionStartsWithTheUtf8CommandsInOrder) {
  Serve();
  std::string information;
  const auto system = Open(&information);
  EXPECT_EQ(information, " Login successful. (UTF8)");
  const std::string log = m_pServer->ProtocolLog();
  const size_t feat = log.find("\"FEAT\"");
  const size_t client = log.find("\"CLNT ");
  const size_t utf8 = log.find("\"OPTS UTF8 ON\"");
  // The searches must be known to have hit before offsets are compared: npos is the largest
  // size_t, so a missing CLNT would still pass as "after FEAT".
  ASSERT_NE(feat, std::string::npos) << log;
  ASSERT_NE(client, std::string::npos) << log;
  ASSERT_NE(utf8, std::string::npos) << log;
  EXPECT_LT(feat, client);
  EXPECT_LT(client, utf8);
  EXPECT_EQ(log.find(VsftpdServer::kPassword), std::string::npos);
}

TEST_F(FtpBackend, FoldersAreMadeLevelByLevelWithFullPaths) {
  Serve();
  const auto system = Open();
  // The served folder starts empty, so this one write has to create three parents before it can
  // store the file.
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"a", "b", "c", "f"}).Get(), BufferOf("x").Get()),
            S_OK)
      << PublishedDescription();
  EXPECT_EQ(ReadFile(m_Served / "a/b/c/f"), "x");
  const std::string log = m_pServer->ProtocolLog();
  // The closing quote is part of the search: without it "MKD /a" would also match the command for
  // /a/b.
  const size_t a = log.find("\"MKD /a\"");
  const size_t b = log.find("\"MKD /a/b\"");
  const size_t c = log.find("\"MKD /a/b/c\"");
  ASSERT_NE(a, std::string::npos) << log;
  ASSERT_NE(b, std::string::npos) << log;
  ASSERT_NE(c, std::string::npos) << log;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

TEST_F(FtpBackend, AServerWithoutUtf8IsRefusedUnlessTheLocationAsksForNone) {
  Serve(VsftpdServer::Options{.utf8 = false});
  auto refused = NewFtpBackend(m_Location);
  ASSERT_TRUE(refused);
  // The location has no UTF8Mode member here (utf8 is -1), and that counts as asking for UTF-8, so
  // the open fails.
  EXPECT_EQ(refused->OpenSession(nullptr, nullptr), E_UNEXP_NET_ERR);
  const PublishedError error = TakePublishedError();
  EXPECT_EQ(error.label, "ftp::OpenSession::Start");
  EXPECT_EQ(error.description,
            "FTP server doesn't support UTF-8. Some characters may display incorrectly.");
  // An explicit 0 accepts such a server. It reaches a backend only through the new one Open
  // builds; the information text then lacks the "(UTF8)" suffix.
  m_Location.utf8 = 0;
  std::string information;
  const auto system = Open(&information);
  EXPECT_EQ(information, " Login successful.");
}

// The system's code page is UTF-8: without the server's UTF-8 mode names
// still go and come as their UTF-8 bytes, and a name the server keeps in
// bytes that are no UTF-8 is left out of the listing.
TEST_F(FtpBackend, WithoutUtf8ModeNamesTravelAsTheirUtf8Bytes) {
  Serve(VsftpdServer::Options{.utf8 = false});
  m_Location.utf8 = 0;
  // Written directly to disk. 0xC4 opens a two-byte UTF-8 sequence, but the "r" after it (0x72) is
  // no continuation byte, so the name cannot be decoded.
  WriteFile(m_Served / "\xC4rger", "CP1252 bytes");
  const auto system = Open();
  const std::string name = "\xC3\x84rger \xE2\x82\xAC \xE2\x9C\x93";  // "Ärger € ✓"
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {name}).Get(), BufferOf("x").Get()), S_OK)
      << PublishedDescription();
  EXPECT_EQ(ReadFile(m_Served / name), "x");
  ComPtr<ISyncPathAttribute> root;
  ASSERT_EQ(system->GetSpecialPath(0, root.Out()), S_OK);
  // Equality with a one-name set checks two things: the written name comes back byte for byte, and
  // the undecodable one does not appear.
  EXPECT_EQ(List(system.Get(), root.Get()), std::set<std::string>{name});
  EXPECT_EQ(m_pServer->ProtocolLog().find("\"OPTS UTF8 ON\""), std::string::npos);
}

TEST_F(FtpBackend, AWrongPasswordIsTheServersRefusal) {
  Serve();
  // Set after Serve, which would otherwise overwrite it with the right password.
  m_Location.password = "not the one";
  auto refused = NewFtpBackend(m_Location);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->OpenSession(nullptr, nullptr), E_UNEXP_NET_ERR);
  const PublishedError error = TakePublishedError();
  EXPECT_EQ(error.label, "ftp::OpenSession::Start");
  EXPECT_EQ(error.description, "530 Login incorrect.");
  EXPECT_EQ(error.description.find("not the one"), std::string::npos);
}

TEST_F(FtpBackend, NamesThatWouldEndACommandAreNeverSent) {
  Serve();
  const auto system = Open();
  // Left empty on purpose of the check: RMD would succeed on it, so a smuggled command would show
  // as a missing folder.
  std::filesystem::create_directories(m_Served / "keep");
  // FTP commands end at a line break, so such a name sent as it stands could be read as one
  // command followed by "RMD /keep". CRLF, a bare LF and a bare CR are tried in turn.
  for (const char* name : {"a\r\nRMD /keep", "b\nRMD /keep", "c\rRMD /keep"}) {
    EXPECT_TRUE(Failed(system->WriteItem(Path(system.Get(), {name}).Get(), BufferOf("x").Get())));
    // Drops the error the failed write may have left on this thread, so it does not carry over to
    // the next name.
    SetErrorInfo(nullptr);
  }
  EXPECT_TRUE(std::filesystem::exists(m_Served / "keep"));
  EXPECT_EQ(m_pServer->ProtocolLog().find("RMD"), std::string::npos);
}

TEST_F(FtpBackend, ALookUpTakesOnlyTheNameAsked) {
  // The contents have different lengths (3, 5 and 4 bytes), so the size alone tells which file a
  // look-up found.
  WriteFile(m_Served / "ab", "two");
  WriteFile(m_Served / "a b", "three");
  WriteFile(m_Served / "a*", "four");
  Serve();
  const auto system = Open();
  // Gives the size of a name in the root, or -1 when the backend says path not found (Win32 error
  // 3 as an HRESULT). Another failure is recorded by the EXPECT and ends as 0, which no caller
  // expects.
  const auto sizeOf = [&](const std::string& name) -> int64_t {
    ComPtr<ISyncItemCharacteristics> item;
    const HRESULT result = system->GetItemCharacteristics(Path(system.Get(), {name}).Get(), item.Out());
    if (result == static_cast<HRESULT>(0x80070003)) return -1;
    EXPECT_EQ(result, S_OK) << PublishedDescription();
    ComPtr<ISyncAttribute> size;
    uint64_t bytes = 0;
    if (item && Succeeded(item->GetSize(size.Out())) && size)
      static_cast<ISyncNumberAttribute*>(size.Get())->Get(&bytes);
    return static_cast<int64_t>(bytes);
  };
  EXPECT_EQ(sizeOf("ab"), 3);
  EXPECT_EQ(sizeOf("a b"), 5);
  // Read as a pattern, "a*" would also match "ab" and "a b"; 4 bytes proves the literal file was
  // taken.
  EXPECT_EQ(sizeOf("a*"), 4);
  // As a pattern "a?" would match "ab" and "a*". The next line covers "a", which a look-up cut at
  // the space of "a b", or one matching prefixes, would wrongly find.
  EXPECT_EQ(sizeOf("a?"), -1);
  EXPECT_EQ(sizeOf("a"), -1);
  EXPECT_EQ(TakePublishedError().label, "");
}

TEST_F(FtpBackend, OnlyWhatTheServerListsNotIsGone) {
  Serve();
  const auto system = Open();
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"none", "deeper"}).Get(),
                                           item.Out()),
            static_cast<HRESULT>(0x80070003));
  // Deleting what is already gone counts as done, and neither this nor the look-up above publishes
  // an error.
  EXPECT_EQ(system->DeleteItem(Path(system.Get(), {"nothing"}).Get(), nullptr), S_OK);
  EXPECT_EQ(TakePublishedError().label, "");
  // Takes the server away under the open session. The same calls must now fail as network errors,
  // because a lost connection says nothing about whether the item exists.
  m_pServer.reset();
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"nothing"}).Get(), item.Out()),
            E_UNEXP_NET_ERR);
  EXPECT_EQ(TakePublishedError().label, "ftp::getitemchar");
  EXPECT_EQ(system->DeleteItem(Path(system.Get(), {"nothing"}).Get(), nullptr), E_UNEXP_NET_ERR);
  EXPECT_EQ(TakePublishedError().label, "ftp::DeleteItem");
}

TEST_F(FtpBackend, AFolderIsDeletedWithItsContents) {
  // Files sit at three depths. A folder can be removed by RMD only once it is empty, so the
  // deletion has to work from the inside out: b before two, two before one, one before tree.
  std::filesystem::create_directories(m_Served / "tree/one/two");
  WriteFile(m_Served / "tree/one/a", "1");
  WriteFile(m_Served / "tree/one/two/b", "2");
  WriteFile(m_Served / "tree/c", "3");
  Serve();
  const auto system = Open();
  EXPECT_EQ(system->DeleteCollection(Path(system.Get(), {"tree"}).Get()), S_OK)
      << PublishedDescription();
  EXPECT_FALSE(std::filesystem::exists(m_Served / "tree"));
}

TEST_F(FtpBackend, AFolderListedAgainAfterItWasRemovedOrMovedIsListedAnew) {
  std::filesystem::create_directories(m_Served / "f");
  WriteFile(m_Served / "f/old", "1");
  Serve();
  const auto system = Open();
  const auto folder = Path(system.Get(), {"f"});
  // Lists the folder once so that anything the backend keeps from a listing is in place before the
  // folder changes.
  ASSERT_EQ(List(system.Get(), folder.Get()), std::set<std::string>{"old"});
  // Removed and made again: the listing is the new folder's, not the gone one's.
  ASSERT_EQ(system->DeleteCollection(folder.Get()), S_OK) << PublishedDescription();
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(system->CreateCollection(nullptr, folder.Get(), created.Out()), S_OK);
  // Put on disk behind the backend's back: a remembered listing would show "old" or nothing, a new
  // one shows "new".
  WriteFile(m_Served / "f/new", "2");
  EXPECT_EQ(List(system.Get(), folder.Get()), std::set<std::string>{"new"});
  // Moved away: its old name is missing, not empty.
  ASSERT_EQ(system->MoveItem(folder.Get(), Path(system.Get(), {"g"}).Get()), S_OK)
      << PublishedDescription();
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  // The move must also drop what was known of the old name, or this would return an item or an
  // empty folder.
  EXPECT_EQ(system->FindFirstItem(folder.Get(), &handle, item.Out()), E_PATH_NOT_FOUND);
  SetErrorInfo(nullptr);
  EXPECT_EQ(List(system.Get(), Path(system.Get(), {"g"}).Get()), std::set<std::string>{"new"});
}

TEST_F(FtpBackend, AFolderThatIsNotThereIsMissingAndARefusedOneFails) {
  std::filesystem::create_directories(m_Served / "closed");
  Serve();
  // Root's own folder the test user may not enter.
  [[maybe_unused]] const int owned = chown((m_Served / "closed").c_str(), 0, 0);
  // Mode 0700 leaves group and others no access, so a user other than the owner cannot list the
  // folder.
  std::filesystem::permissions(m_Served / "closed", std::filesystem::perms::owner_all);
  const auto system = Open();
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(system->FindFirstItem(Path(system.Get(), {"missing"}).Get(), &handle, item.Out()),
            E_PATH_NOT_FOUND);
  EXPECT_FALSE(item);
  // Unlike GetItemCharacteristics on a missing path, FindFirstItem publishes an error here too;
  // the result code is what separates missing from refused.
  EXPECT_EQ(TakePublishedError().label, "ftp::findfirstitem");
  EXPECT_EQ(system->FindFirstItem(Path(system.Get(), {"closed"}).Get(), &handle, item.Out()),
            E_UNEXP_NET_ERR);
  EXPECT_EQ(TakePublishedError().label, "ftp::findfirstitem");
}

}  // namespace
}  // namespace qv::test
