// The SFTP session against sshd on loopback: the host key known or not, a
// changed key, logins by password and by a passphrase-protected ed25519 key,
// the operations and a session process that dies.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/SftpProtocol.h"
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

class Sftp : public ::testing::Test {
 protected:
  void Serve(const std::string& authorizedKeys = {}) {
    m_pServer = std::make_unique<SshdServer>(m_Served.Path(), authorizedKeys);
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
  }

  std::unique_ptr<SftpProtocol> Client(const std::string& password = SshdServer::kPassword,
                                       const std::string& key = {}) {
    return std::make_unique<SftpProtocol>("127.0.0.1", m_pServer->Port(), SshdServer::kUser,
                                          password, key);
  }

  // Known the way a user accepts it: what the client saw, stored.
  void TrustTheServer() {
    auto client = Client();
    ASSERT_FALSE(client->GetSftpSession());
    ASSERT_TRUE(client->AcceptSeenHostKey());
  }

  ScratchFolder m_Home;
  ScopedEnvironment m_HomeVariable{"HOME", m_Home.Path()};
  ScopedEnvironment m_KnownHosts{"QUELVAR_KNOWN_HOSTS", m_Home / "known_hosts"};
  ScratchFolder m_Served;
  std::unique_ptr<SshdServer> m_pServer;
};

TEST_F(Sftp, AnUnknownHostKeyEndsTheAttemptBeforeTheLogin) {
  Serve();
  auto client = Client();
  EXPECT_FALSE(client->GetSftpSession());
  ScratchFolder keys;
  WriteFile(keys / "host.pub", m_pServer->PublicHostKey());
  const std::string fingerprint =
      test::ToolOutput("ssh-keygen -l -E sha256 -f '" + keys / "host.pub" + "' | cut -d' ' -f2");
  ASSERT_TRUE(fingerprint.starts_with("SHA256:")) << fingerprint;
  EXPECT_EQ(client->m_StrLastError, "The host key of [127.0.0.1]:" +
                                        std::to_string(m_pServer->Port()) +
                                        " is not known: " + fingerprint);
  const std::string log = m_pServer->Log();
  EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
  EXPECT_EQ(log.find("password"), std::string::npos) << log;
}

TEST_F(Sftp, AnAcceptedKeyIsStoredForItsOwnerOnly) {
  Serve();
  TrustTheServer();
  EXPECT_EQ(std::filesystem::status(m_Home / "known_hosts").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto client = Client();
  ASSERT_TRUE(client->GetSftpSession()) << client->m_StrLastError;
  EXPECT_TRUE(client->m_StrServerInfo.starts_with(
      "Sftp Server. Supported authentication methods: publickey,password. Server fingerprint: "))
      << client->m_StrServerInfo;
}

TEST_F(Sftp, AKeyInTheUsersKnownHostsIsTrustedToo) {
  Serve();
  std::filesystem::create_directories(m_Home / ".ssh");
  WriteFile(m_Home / ".ssh/known_hosts",
            "[127.0.0.1]:" + std::to_string(m_pServer->Port()) + " " + m_pServer->PublicHostKey());
  auto client = Client();
  EXPECT_TRUE(client->GetSftpSession()) << client->m_StrLastError;
}

TEST_F(Sftp, AChangedHostKeyIsRefused) {
  Serve();
  TrustTheServer();
  ASSERT_TRUE(m_pServer->Restart()) << m_pServer->SkipReason();
  auto client = Client();
  EXPECT_FALSE(client->GetSftpSession());
  EXPECT_TRUE(client->m_StrLastError.starts_with(
      "The host key of [127.0.0.1]:" + std::to_string(m_pServer->Port()) + " has changed: SHA256:"))
      << client->m_StrLastError;
  EXPECT_EQ(m_pServer->Log().find("userauth-request"), std::string::npos);
}

TEST_F(Sftp, AWrongPasswordSaysWhichStepFailed) {
  Serve();
  TrustTheServer();
  auto client = Client("not it");
  EXPECT_FALSE(client->GetSftpSession());
  EXPECT_EQ(client->m_StrLastError,
            "Authentication failed (username/password) (__CODE:LIBSSH2_ERROR_AUTHENTICATION_FAILED; "
            "__FUNC:sftp::GetSftpSession::libssh2_userauth_password)\r\n");
  EXPECT_EQ(client->m_StrLastError.find("not it"), std::string::npos);
}

TEST_F(Sftp, APassphraseProtectedEd25519KeyLogsIn) {
  ScratchFolder keys;
  const std::string key = keys / "id_ed25519";
  ASSERT_EQ(test::RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "key phrase", "-f", key}),
            0);
  Serve(ReadFile(key + ".pub"));
  TrustTheServer();
  auto client = Client("key phrase", key);
  EXPECT_TRUE(client->GetSftpSession()) << client->m_StrLastError;
  auto wrong = Client("other phrase", key);
  EXPECT_FALSE(wrong->GetSftpSession());
}

TEST_F(Sftp, FilesAndFoldersGoBothWays) {
  Serve();
  TrustTheServer();
  auto client = Client();
  ScratchFolder local;
  WriteFile(local / "up", std::string(100'000, 'u'));
  ASSERT_TRUE(client->CreatePath("a/b/c")) << client->m_StrLastError;
  ASSERT_TRUE(client->PutFile(local / "up", "a/b/c/file", nullptr, nullptr)) << client->m_StrLastError;
  EXPECT_EQ(ReadFile(m_Served / "a/b/c/file"), std::string(100'000, 'u'));
  ASSERT_TRUE(client->GetFile("a/b/c/file", local / "down"));
  EXPECT_EQ(ReadFile(local / "down"), std::string(100'000, 'u'));
  FindData found;
  ASSERT_TRUE(client->GetFileInfo("a/b/c/file", found));
  EXPECT_EQ(found.nFileSizeLow, 100'000u);
  EXPECT_EQ(found.cFileName, "file");
  ASSERT_TRUE(client->RenameFile("a/b/c/file", "a/moved"));
  std::unique_ptr<std::vector<FindData>> list;
  ASSERT_TRUE(client->GetDirectoryListing("a", list));
  ASSERT_TRUE(list);
  std::set<std::string> names;
  for (const FindData& entry : *list) names.insert(entry.cFileName);
  EXPECT_EQ(names, (std::set<std::string>{"b", "moved"}));
  EXPECT_FALSE(client->GetFileInfo("nothing", found));
  EXPECT_TRUE(client->LastWasNotFound());
  ASSERT_TRUE(client->GetDirectoryListing("nothing", list));
  EXPECT_FALSE(list);
  EXPECT_TRUE(client->RemovePath("a")) << client->m_StrLastError;
  EXPECT_FALSE(std::filesystem::exists(m_Served / "a"));
  EXPECT_TRUE(client->RemovePath("a"));
}

}  // namespace
}  // namespace qv
