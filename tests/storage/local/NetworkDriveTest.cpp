/*
 * Tests the network drive's sessions against a connector that answers from a scratch folder
 * instead of a real server. The connector registers itself on construction; a share it reports as
 * mounted is used as found, and otherwise the drive mounts it with the login and password given
 * with its first leg. The cases cover which of the two happened, whether the session unmounts,
 * that its clean-up comes before the unmount, and the codes and labels of failures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/ComErrorInfo.h"
#include "storage/local/NetworkConnector.h"
#include "tests/storage/local/DriveTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::Exists;
using test::PathOf;
using test::ScratchFolder;

// A share that is a scratch folder; it needs "me" / "secret" to mount.
class FakeConnector final : public INetworkConnector {
 public:
  // Drives reach the connector through this global registration, so one fake can be in place at a
  // time and it must outlive the sessions of its test. The tests declare it before their drives,
  // which are thus destroyed first.
  explicit FakeConnector(std::string folder) : folder_(std::move(folder)) {
    SetNetworkConnectorForTests(this);
  }
  ~FakeConnector() override { SetNetworkConnectorForTests(nullptr); }

  HRESULT FindShare(const std::string&, const std::string&, std::string& folder) override {
    if (!mounted) return E_FAIL;
    folder = folder_;
    return S_OK;
  }
  HRESULT MountShare(const std::string& server, const std::string& share, const std::string& login,
                     const std::string& password, std::string& folder) override {
    if (server != "srv" || share != "docs") return static_cast<HRESULT>(0x80070035);
    if (login != "me" || password != "secret") return static_cast<HRESULT>(0x8007052E);
    mounted = true;
    folder = folder_;
    return S_OK;
  }
  HRESULT UnmountShare(const std::string&, const std::string&) override {
    // Looked at during the call, since the share would be out of reach after a real unmount: the
    // session's temp folder must be gone by now.
    tempLeftAtUnmount = Exists(folder_ + "/dir/_QUELVAR/temp");
    mounted = false;
    ++unmounts;
    return S_OK;
  }

  bool mounted = false;
  // Starts as true, so a session that skips the unmount cannot pass for one that cleaned up first.
  bool tempLeftAtUnmount = true;
  int unmounts = 0;

 private:
  std::string folder_;
};

ComPtr<ISyncAttributeMap> Credentials(const char* login, const char* password) {
  ISyncAttributeMap* raw = nullptr;
  EXPECT_EQ(CreateAttributeMap(&raw), S_OK);
  ComPtr<ISyncAttributeMap> map(raw);
  for (const auto& [key, text] : {std::pair{"LoginName", login}, std::pair{"Password", password}}) {
    ComPtr<ISyncAttribute> value;
    MakeStringAttribute(CID(key), text, value);
    map->SetElement(CID(key), value.Get());
  }
  return map;
}

ComPtr<ISyncPhysicalSystem> NetworkDrive(ISyncAttributeMap* credentials) {
  ISyncPhysicalSystem* drive = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(3, &drive), S_OK);
  // The first leg names the server and carries the credentials, the second names the share; what
  // follows is a folder inside it, so the drive's root is "dir" below the connector's folder.
  drive->AddLegToPathDefinition("srv", credentials);
  drive->AddLegToPathDefinition("docs", nullptr);
  drive->AddLegToPathDefinition("dir", nullptr);
  return ComPtr<ISyncPhysicalSystem>::Adopt(drive);
}

using test::LastLabel;

TEST(NetworkDrive, MountsWithTheCredentialsAndUnmountsAfterItsCleanUp) {
  ScratchFolder share;
  mkdir((share / "dir").c_str(), 0755);
  test::WriteFile(share / "dir/a.txt", "on the share");
  FakeConnector connector(share.Path());
  const ComPtr<ISyncPhysicalSystem> drive = NetworkDrive(Credentials("me", "secret").Get());
  ComPtr<ISyncItemCharacteristics> root;
  ASSERT_EQ(drive->OpenSession(root.Out(), nullptr), S_OK);
  ComPtr<ISyncAttribute> id;
  ASSERT_EQ(drive->GetPathID(PathOf(drive.Get(), "a.txt").Get(), id.Out()), S_OK);
  EXPECT_EQ(test::TextOf(id.Get()), share / "dir/a.txt");
  test::WriteFile(share / "local", "put");
  ASSERT_EQ(drive->PutItem((share / "local").c_str(), PathOf(drive.Get(), "b.txt").Get()), S_OK);
  // The put leaves the temp folder behind until the session closes; this proves there was
  // something to clean up.
  EXPECT_TRUE(Exists(share / "dir/_QUELVAR/temp"));
  ASSERT_EQ(drive->CloseSession(1), S_OK);
  EXPECT_EQ(connector.unmounts, 1);
  EXPECT_FALSE(connector.tempLeftAtUnmount);
}

TEST(NetworkDrive, AMountedShareIsUsedAsItIsAndLeftMounted) {
  ScratchFolder share;
  mkdir((share / "dir").c_str(), 0755);
  FakeConnector connector(share.Path());
  connector.mounted = true;
  const ComPtr<ISyncPhysicalSystem> drive = NetworkDrive(nullptr);
  ComPtr<ISyncItemCharacteristics> root;
  ASSERT_EQ(drive->OpenSession(root.Out(), nullptr), S_OK);
  ASSERT_EQ(drive->CloseSession(1), S_OK);
  EXPECT_EQ(connector.unmounts, 0);
}

TEST(NetworkDrive, RefusedMountsAnswerTheirCodes) {
  ScratchFolder share;
  FakeConnector connector(share.Path());
  // An empty login and a wrong password answer the same code, so the label is what tells them
  // apart.
  const struct {
    const char* login;
    const char* password;
    HRESULT code;
    const char* label;
  } cases[] = {{"", "", static_cast<HRESULT>(0x8007052E), "nfs::OpenSession::null_login"},
               {"me", "wrong", static_cast<HRESULT>(0x8007052E), "nfs::OpenSession::connection"}};
  for (const auto& c : cases) {
    const ComPtr<ISyncPhysicalSystem> drive = NetworkDrive(Credentials(c.login, c.password).Get());
    ComPtr<ISyncItemCharacteristics> root;
    EXPECT_EQ(drive->OpenSession(root.Out(), nullptr), c.code);
    EXPECT_EQ(LastLabel(), c.label);
    int32_t opened = 1;
    drive->IsSessionOpened(&opened);
    EXPECT_EQ(opened, 0);
  }
}

TEST(NetworkDrive, AVanishedShareIsReportedAsSuch) {
  ScratchFolder scratch;
  // The share is a folder below the scratch folder, so the test can delete it whole and leave the
  // scratch folder itself in place.
  const std::string share = scratch / "share";
  mkdir(share.c_str(), 0755);
  mkdir((share + "/dir").c_str(), 0755);
  FakeConnector connector(share);
  connector.mounted = true;
  const ComPtr<ISyncPhysicalSystem> drive = NetworkDrive(nullptr);
  ComPtr<ISyncItemCharacteristics> root;
  ASSERT_EQ(drive->OpenSession(root.Out(), nullptr), S_OK);
  test::RunProgram({"rm", "-rf", share});
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(drive->FindFirstItem(PathOf(drive.Get(), "sub").Get(), &handle, item.Out()),
            static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(LastLabel(), "nfs::unavailable_device:80070002");
}

}  // namespace
}  // namespace qv
