// The SFTP backend against sshd on loopback: the session's information, the
// login's refusal, the location's port, a move onto an existing file, what
// counts as gone and a session process that dies.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "RemoteBackendSupport.h"
#include "SftpTestSupport.h"
#include "remote/sftp/SftpBackend.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SshdServer.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv::test {
namespace {

// A test calls Serve first, which fills m_Location, and then makes backends from it. The location
// is read each time a backend is made, so a test can change one credential between two backends
// and leave the first as it was.
class SftpBackend : public ::testing::Test {
 protected:
  void Serve() {
    m_pServer = std::make_unique<SshdServer>(m_Served.Path());
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
    TrustHostKey(m_Home / "known_hosts", m_pServer->Port(), m_pServer->PublicHostKey());
    m_Location.port = m_pServer->Port();
    m_Location.login = SshdServer::kUser;
    m_Location.password = SshdServer::kPassword;
  }

  ComPtr<ISyncPhysicalSystem> Open(std::string* information = nullptr) {
    return Opened(NewSftpBackend(m_Location), information);
  }

  // The order of these members matters: the two variables take their values from m_Home, so it has
  // to be built before them. Destruction runs the other way round, so the server ends before the
  // folder it serves.
  ScratchFolder m_Home;
  ScopedEnvironment m_HomeVariable{"HOME", m_Home.Path()};
  ScopedEnvironment m_KnownHosts{"QUELVAR_KNOWN_HOSTS", m_Home / "known_hosts"};
  ScratchFolder m_Served;
  std::unique_ptr<SshdServer> m_pServer;
  SftpLocation m_Location;
};

TEST_F(SftpBackend, TheSessionTellsTheServersMethodsAndFingerprint) {
  Serve();
  std::string information;
  const auto system = Open(&information);
  // The fingerprint follows this text directly, so cutting head.size() characters off leaves
  // nothing but the bytes.
  const std::string head =
      "Sftp Server. Supported authentication methods: publickey,password. Server fingerprint: ";
  ASSERT_TRUE(information.starts_with(head)) << information;
  // Twenty bytes, each as two upper-case digits and a blank.
  const std::string bytes = information.substr(head.size());
  // Twenty groups of three make 60. The loop's index runs 0, 3, … 57, so bytes[at + 2] reaches 59
  // at most; this has to be an ASSERT, since a shorter text would be read past its end.
  ASSERT_EQ(bytes.size(), 60u) << bytes;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    // The ctype functions take an int in the range of unsigned char, so a char that may be
    // negative is cast first.
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(bytes[at])) &&
                !std::islower(static_cast<unsigned char>(bytes[at])));
    EXPECT_EQ(bytes[at + 2], ' ');
  }
}

TEST_F(SftpBackend, AWrongPasswordIsRefusedUnderTheStartsLabel) {
  Serve();
  m_Location.password = "wrong one";
  // NewSftpBackend makes the backend without opening a session, which leaves OpenSession's own
  // result for the test to look at.
  auto refused = NewSftpBackend(m_Location);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->OpenSession(nullptr, nullptr), E_FAIL);
  const PublishedError error = TakePublishedError();
  EXPECT_EQ(error.label, "sftp::OpenSession::Start");
  EXPECT_TRUE(error.description.starts_with(
      "Authentication failed (username/password) (__CODE:LIBSSH2_ERROR_AUTHENTICATION_FAILED; "
      "__FUNC:sftp::GetSftpSession::libssh2_userauth_password)\r\nSftp Server. Supported"))
      << error.description;
  EXPECT_EQ(error.description.find("wrong one"), std::string::npos);
}

TEST_F(SftpBackend, APortOutsideItsRangeIsRefused) {
  // Zero is not negative, so LocationMembers passes it on and it reaches the backend as a real
  // port. The last value, 65558, would become 22 if it were cut to 16 bits, so the range has to be
  // checked before any narrowing.
  for (const int64_t port : {int64_t{0}, int64_t{65536}, int64_t{65536 + 22}}) {
    SftpLocation location;
    location.port = port;
    auto system = NewSftpBackend(location);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->OpenSession(nullptr, nullptr), E_UNEXP_NET_ERR) << port;
    // The label shows that the refusal comes while the parameters are set, which is why this test
    // needs no server.
    EXPECT_EQ(TakePublishedError().label, "sftp::OpenSession::SetParameters");
  }
}

TEST_F(SftpBackend, AMoveOntoAnExistingFileReplacesIt) {
  Serve();
  const auto system = Open();
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"new"}).Get(), BufferOf("new one").Get()), S_OK)
      << PublishedDescription();
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"old"}).Get(), BufferOf("old").Get()), S_OK);
  ASSERT_EQ(system->MoveItem(Path(system.Get(), {"new"}).Get(), Path(system.Get(), {"old"}).Get()),
            S_OK)
      << PublishedDescription();
  EXPECT_EQ(ReadFile(m_Served / "old"), "new one");
  EXPECT_FALSE(std::filesystem::exists(m_Served / "new"));
  // A temporary or backup file left beside the target would make this count 2.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_Served.Path()))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  // Writing over an existing file goes the same way: whole, under its name.
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"old"}).Get(), BufferOf("third").Get()), S_OK);
  // The new text is shorter than the old one: writing "third" over "new one" without dropping the
  // rest would leave "thirdne".
  EXPECT_EQ(ReadFile(m_Served / "old"), "third");
}

TEST_F(SftpBackend, OnlyWhatTheServerSaysIsNotThereIsGone) {
  Serve();
  const auto system = Open();
  ComPtr<ISyncItemCharacteristics> item;
  // The parent folder is missing too, and the result is still the plain "path not found", Win32
  // error 3 as an HRESULT.
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"none", "deeper"}).Get(), item.Out()),
            static_cast<HRESULT>(0x80070003));
  // Deleting what is already gone counts as done, and no error is published for it.
  EXPECT_EQ(system->DeleteItem(Path(system.Get(), {"nothing"}).Get(), nullptr), S_OK);
  EXPECT_EQ(TakePublishedError().label, "");
  // From here the same two calls for the same name cannot get an answer. They must fail as network
  // errors: a caller that took them for "not there" would treat an unreachable item as deleted.
  m_pServer.reset();
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"nothing"}).Get(), item.Out()),
            E_UNEXP_NET_ERR);
  EXPECT_EQ(TakePublishedError().label, "sftp::getitemchar");
  EXPECT_EQ(system->DeleteItem(Path(system.Get(), {"nothing"}).Get(), nullptr), E_UNEXP_NET_ERR);
  EXPECT_EQ(TakePublishedError().label, "sftp::DeleteItem");
}

// A folder the server says is not there fails its listing as a missing
// local folder does; an empty one lists nothing.
TEST_F(SftpBackend, AFolderThatIsNotThereFailsAsMissingAndAnEmptyOneListsNothing) {
  std::filesystem::create_directories(m_Served / "empty");
  Serve();
  const auto system = Open();
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  // Unlike an empty folder, a missing one is a failure with a label, so a caller can tell the two
  // apart by the result alone.
  EXPECT_EQ(system->FindFirstItem(Path(system.Get(), {"missing", "deeper"}).Get(), &handle, item.Out()),
            E_PATH_NOT_FOUND);
  EXPECT_FALSE(item);
  EXPECT_EQ(TakePublishedError().label, "sftp::findfirstitem");
  EXPECT_EQ(system->FindFirstItem(Path(system.Get(), {"empty"}).Get(), &handle, item.Out()), S_OK);
  // Success with a null item is how a listing says that it has nothing, so a caller has to test
  // the item as well as the result.
  EXPECT_FALSE(item);
  EXPECT_EQ(TakePublishedError().label, "");
}

// Why an opening was refused, for a window to word it.
TEST_F(SftpBackend, ARefusedOpeningSaysWhetherTheHostKeyOrTheLoginWasRefused) {
  Serve();
  // A good opening leaves kNone, so the kinds seen below come from what the test changes. The
  // temporary backend lives until the end of the full expression, which keeps its pointer valid
  // for the call.
  EXPECT_EQ(StartRefusalOf(Open().Get()).kind, SftpRefusal::Kind::kNone);
  m_Location.password = "wrong one";
  auto refused = NewSftpBackend(m_Location);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->OpenSession(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(StartRefusalOf(refused.Get()).kind, SftpRefusal::Kind::kLoginRefused);
  EXPECT_EQ(TakePublishedError().label, "sftp::OpenSession::Start");
  // The password is still the wrong one here, yet the refusal below names the host key: the key is
  // judged before any login is sent.
  std::filesystem::remove(m_Home / "known_hosts");
  auto unknown = NewSftpBackend(m_Location);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->OpenSession(nullptr, nullptr), E_FAIL);
  const SftpRefusal refusal = StartRefusalOf(unknown.Get());
  EXPECT_EQ(refusal.kind, SftpRefusal::Kind::kUnknownHostKey);
  // KnownAs gives the same spelling that TrustHostKey writes, brackets and port included.
  EXPECT_EQ(refusal.key.KnownAs(), "[127.0.0.1]:" + std::to_string(m_pServer->Port()));
  EXPECT_TRUE(refusal.key.fingerprint.starts_with("SHA256:")) << refusal.key.fingerprint;
  // The description stays the session's text, for the trace and the runs.
  EXPECT_TRUE(TakePublishedError().description.starts_with("The host key of "));
}

TEST_F(SftpBackend, AKilledSessionIsOpenedAgainByTheNextCall) {
  Serve();
  const auto system = Open();
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"a"}).Get(), BufferOf("one").Get()), S_OK);
  // Only the sessions end; the server goes on listening, so a new login can succeed.
  m_pServer->KillSessions();
  ComPtr<ISyncItemCharacteristics> item;
  // The call that finds the session dead may fail; the next one works.
  if (Failed(system->GetItemCharacteristics(Path(system.Get(), {"a"}).Get(), item.Out())))
    SetErrorInfo(nullptr);
  // This call must work whether or not the one before it failed. The error cleared above cannot
  // show up in the text printed here.
  EXPECT_EQ(system->GetItemCharacteristics(Path(system.Get(), {"a"}).Get(), item.Out()), S_OK)
      << PublishedDescription();
}

}  // namespace
}  // namespace qv::test
