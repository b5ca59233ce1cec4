// The FTP backend against vsftpd on loopback: the commands that start a
// session, folders made level by level, the login, UTF-8 names refused or
// carried in CP1252, names no command may carry and what counts as gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "../FtpTestSupport.h"
#include "../StorageTestSupport.h"
#include "storage/remote/ftp/FtpBackend.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"
#include "tests/support/VsftpdServer.h"

namespace qv::test {
namespace {

constexpr HRESULT kNetworkError = static_cast<HRESULT>(0x8007003B);

// The served folder is declared before the server, so the server is destroyed first and its folder
// outlives it.
class FtpBackend : public ::testing::Test {
 protected:
  // Fills m_Location from the running server, so it has to come before Open, which connects with
  // those values.
  void Serve(const VsftpdServer::Options& options = {}) {
    m_pServer = std::make_unique<VsftpdServer>(m_Served.Path(), options);
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
    m_Location.port = m_pServer->Port();
    m_Location.login = VsftpdServer::kUser;
    m_Location.password = VsftpdServer::kPassword;
  }

  // The checks here don't end the test: the system comes back even when OpenSession failed. The
  // information string is left as it was if the session gave no text.
  ComPtr<ISyncPhysicalSystem> Open(std::string* information = nullptr) {
    auto system = NewFtpBackend(m_Location);
    EXPECT_TRUE(system);
    ComPtr<ISyncItemCharacteristics> root;
    ComPtr<ISyncAttribute> text;
    EXPECT_EQ(system->OpenSession(root.Out(), text.Out()), S_OK) << PublishedDescription();
    if (information && text) GetStringAttributeText(text.Get(), *information);
    return system;
  }

  // Builds the path from the top down, handing the path so far to the system as the parent of the
  // next name. For {"a", "b"} the first call has a null parent and makes a, the second makes b
  // below it. An empty list gives a null path.
  ComPtr<ISyncPathAttribute> Path(ISyncPhysicalSystem* system,
                                  std::initializer_list<std::string> names) {
    ComPtr<ISyncPathAttribute> path;
    for (const std::string& name : names) {
      ComPtr<ISyncAttribute> value;
      EXPECT_EQ(MakeStringAttribute(CID(name.c_str()), name.c_str(), value), S_OK);
      ComPtr<ISyncPathAttribute> child;
      EXPECT_EQ(system->CreatePathAttribute(value.Get(), path.Get(), child.Out()), S_OK);
      path = child;
    }
    return path;
  }

  // The end of a listing is S_OK with an empty item, so the loop tests the item and not the
  // status.
  std::set<std::string> List(ISyncPhysicalSystem* system, ISyncPathAttribute* folder) {
    std::set<std::string> names;
    SyncFindHandle handle = nullptr;
    ComPtr<ISyncItemCharacteristics> item;
    EXPECT_EQ(system->FindFirstItem(folder, &handle, item.Out()), S_OK) << PublishedDescription();
    while (item) {
      ComPtr<ISyncAttribute> name;
      std::string text;
      item->GetElement(kItemFileName, name.Out());
      GetStringAttributeText(name.Get(), text);
      // The metadata folder is left out, so that callers compare the names they made themselves.
      if (text != "_QUELVAR") names.insert(text);
      EXPECT_EQ(system->FindNextItem(&handle, item.Out()), S_OK);
    }
    if (handle) system->FindCloseItem(handle);
    return names;
  }

  ScratchFolder m_Served;
  std::unique_ptr<VsftpdServer> m_pServer;
  FtpLocation m_Location;
};

// The order is judged by where the commands first stand in the server's log.
TEST_F(FtpBackend, ASessionStartsWithTheUtf8CommandsInOrder) {
  Serve();
  std::string information;
  const auto system = Open(&information);
  EXPECT_EQ(information, " Login successful. (UTF8)");
  const std::string log = m_pServer->ProtocolLog();
  const size_t feat = log.find("\"FEAT\"");
  const size_t client = log.find("\"CLNT ");
  const size_t utf8 = log.find("\"OPTS UTF8 ON\"");
  // These checks must precede the comparisons: npos is larger than any position, so a missing OPTS
  // command would pass as the last one.
  ASSERT_NE(feat, std::string::npos) << log;
  ASSERT_NE(client, std::string::npos) << log;
  ASSERT_NE(utf8, std::string::npos) << log;
  EXPECT_LT(feat, client);
  EXPECT_LT(client, utf8);
  EXPECT_EQ(log.find(VsftpdServer::kPassword), std::string::npos);
}

}  // namespace
}  // namespace qv::test
