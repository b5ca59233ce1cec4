// The storage contract on every remote backend against a server of its own
// on loopback: WebDAV on Apache over HTTP and HTTPS, FTP on vsftpd, SFTP on
// sshd, the storage server, S3 and the cloud services on their fixtures.
#include <memory>

#include "AzureTestSupport.h"
#include "CloudTestSupport.h"
#include "FtpTestSupport.h"
#include "S3TestSupport.h"
#include "SftpTestSupport.h"
#include "WebDavTestSupport.h"
#include "storage/StorageKinds.h"
#include "storage/backend/BackendFactory.h"
#include "tests/support/ApacheDavServer.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/CorvanelTestServer.h"
#include "tests/support/Files.h"
#include "tests/support/SshdServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/VsftpdServer.h"
#include "tests/support/conformance/StorageConformance.h"

namespace qv::test {
namespace {

// The binary's test authority and its certificate for 127.0.0.1, trusted by
// the HTTP clients for the whole run.
class TestAuthority final : public testing::Environment {
 public:
  void SetUp() override {
    m_pAuthority = std::make_unique<TestCertificateAuthority>(m_Folder.Path());
    if (!m_pAuthority->Made() || !m_pAuthority->Issue("IP:127.0.0.1", false, m_Certificate))
      return;
    m_pTrust = std::make_unique<ScopedEnvironment>("QUELVAR_CA_FILE",
                                                   m_pAuthority->CertificateFile());
  }
  void TearDown() override { m_pTrust.reset(); }
  TestCertificateAuthority* Authority() const { return m_pTrust ? m_pAuthority.get() : nullptr; }
  const LoopbackHttpServer::Certificate* Certificate() const {
    return m_pTrust ? &m_Certificate : nullptr;
  }

 private:
  ScratchFolder m_Folder;
  std::unique_ptr<TestCertificateAuthority> m_pAuthority;
  LoopbackHttpServer::Certificate m_Certificate;
  std::unique_ptr<ScopedEnvironment> m_pTrust;
};

TestAuthority* const g_Authority =
    static_cast<TestAuthority*>(testing::AddGlobalTestEnvironment(new TestAuthority));

// The server of the running case; the next case's replaces it.
std::unique_ptr<ApacheDavServer> g_Apache;

ComPtr<ISyncPhysicalSystem> WebDavFolder(const std::string& folder, bool secure) {
  ApacheDavServer::Options options;
  options.certificate = secure ? g_Authority->Certificate() : nullptr;
  if (secure && !options.certificate) {
    ADD_FAILURE() << "openssl cannot make the test certificate";
    return {};
  }
  g_Apache = std::make_unique<ApacheDavServer>(folder, options);
  if (!g_Apache->Started()) {
    ADD_FAILURE() << g_Apache->SkipReason();
    return {};
  }
  WebDavLocation location;
  location.port = g_Apache->Port();
  location.secure = secure ? 1 : 0;
  return NewWebDavBackend(location, {"dav"});
}

ComPtr<ISyncPhysicalSystem> WebDavHttp(const std::string& folder) {
  return WebDavFolder(folder, false);
}
ComPtr<ISyncPhysicalSystem> WebDavHttps(const std::string& folder) {
  return WebDavFolder(folder, true);
}

INSTANTIATE_TEST_SUITE_P(WebDav, StorageConformance,
                         testing::Values(ConformanceTarget{"Http", WebDavHttp},
                                         ConformanceTarget{"Https", WebDavHttps}),
                         ConformanceTargetName);
void SkipCase(const std::string& why) { GTEST_SKIP() << why; }

std::unique_ptr<VsftpdServer> g_Vsftpd;

ComPtr<ISyncPhysicalSystem> FtpFolder(const std::string& folder, bool passive) {
  g_Vsftpd.reset();
  g_Vsftpd = std::make_unique<VsftpdServer>(folder, VsftpdServer::Options{});
  if (!g_Vsftpd->Started()) {
    SkipCase(g_Vsftpd->SkipReason());
    return {};
  }
  FtpLocation location;
  location.port = g_Vsftpd->Port();
  location.passive = passive ? 1 : 0;
  location.login = VsftpdServer::kUser;
  location.password = VsftpdServer::kPassword;
  return NewFtpBackend(location);
}

ComPtr<ISyncPhysicalSystem> FtpPassive(const std::string& folder) { return FtpFolder(folder, true); }
ComPtr<ISyncPhysicalSystem> FtpActive(const std::string& folder) { return FtpFolder(folder, false); }

INSTANTIATE_TEST_SUITE_P(Ftp, StorageConformance,
                         testing::Values(ConformanceTarget{"Passive", FtpPassive},
                                         ConformanceTarget{"Active", FtpActive}),
                         ConformanceTargetName);
std::unique_ptr<SshdServer> g_Sshd;
ScratchFolder g_KnownHostsFolder;
std::unique_ptr<ScopedEnvironment> g_KnownHosts;

ScratchFolder g_UserKeyFolder;

// A passphrase-protected ed25519 key of the test user, made once.
const std::string& UserKey() {
  static const std::string key = [] {
    const std::string path = g_UserKeyFolder / "id_ed25519";
    RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "conformance phrase", "-f", path});
    return path;
  }();
  return key;
}

ComPtr<ISyncPhysicalSystem> SftpFolder(const std::string& folder, bool withKey) {
  g_Sshd.reset();
  g_Sshd = std::make_unique<SshdServer>(folder, withKey ? ReadFile(UserKey() + ".pub") : "");
  if (!g_Sshd->Started()) {
    SkipCase(g_Sshd->SkipReason());
    return {};
  }
  const std::string knownHosts = g_KnownHostsFolder / "known_hosts";
  if (!g_KnownHosts) g_KnownHosts = std::make_unique<ScopedEnvironment>("QUELVAR_KNOWN_HOSTS", knownHosts);
  TrustHostKey(knownHosts, g_Sshd->Port(), g_Sshd->PublicHostKey());
  SftpLocation location;
  location.port = g_Sshd->Port();
  location.login = SshdServer::kUser;
  location.password = withKey ? "conformance phrase" : SshdServer::kPassword;
  if (withKey) location.privateKeyPath = UserKey();
  return NewSftpBackend(location);
}

ComPtr<ISyncPhysicalSystem> SftpPassword(const std::string& folder) {
  return SftpFolder(folder, false);
}
ComPtr<ISyncPhysicalSystem> SftpKey(const std::string& folder) { return SftpFolder(folder, true); }

INSTANTIATE_TEST_SUITE_P(Sftp, StorageConformance,
                         testing::Values(ConformanceTarget{"Password", SftpPassword},
                                         ConformanceTarget{"Ed25519Key", SftpKey}),
                         ConformanceTargetName);
INSTANTIATE_TEST_SUITE_P(Corvanel, StorageConformance,
                         testing::Values(ConformanceTarget{"Server", CorvanelConformanceBackend}),
                         ConformanceTargetName);

// s3rver behind the signing front; the folder the suite gives stays unused,
// as the data lives in s3rver's own. Its HTTPS port 443 and HTTP port 80 lead
// to the front and s3rver while it lives: no other case uses them. One server
// serves every case, each in a bucket of its own that the backend makes, as
// it would on a fresh server: starting the server takes longer than a case.
std::unique_ptr<S3TestServer> g_S3;

ComPtr<ISyncPhysicalSystem> S3Bucket(const std::string&) {
  static int cases = 0;
  // Certificates of the binary's authority, so that the trust the server
  // sets while it lives is the one every other case expects.
  if (!g_S3) g_S3 = std::make_unique<S3TestServer>(g_Authority->Authority());
  if (!g_S3->Started()) {
    SkipCase(g_S3->SkipReason());
    return {};
  }
  g_S3->Route();
  S3Location location;
  location.bucket = "quelvar-conformance-" + std::to_string(++cases);
  return NewS3Backend(location, {"conformance"});
}

INSTANTIATE_TEST_SUITE_P(S3, StorageConformance,
                         testing::Values(ConformanceTarget{"Bucket", S3Bucket}),
                         ConformanceTargetName);

// The cloud fixture serving the folder; false when it does not run.
bool ServeFromCloudFixture(const std::string& folder) {
  CloudFixture& cloud = TheCloudFixture();
  if (!cloud.Started()) {
    // Only missing programs skip; a fixture that fails is a failure.
    if (!HasProgram(test::kPython) || !HasProgram("openssl")) SkipCase(cloud.SkipReason());
    else ADD_FAILURE() << cloud.SkipReason();
    return false;
  }
  cloud.Reset(folder);
  return true;
}

// The cloud backends on the fixture, the drive's root their location's root.
ComPtr<ISyncPhysicalSystem> CloudFolder(const std::string& folder, uint32_t type) {
  if (!ServeFromCloudFixture(folder)) return {};
  return NewCloudBackend(type);
}

ComPtr<ISyncPhysicalSystem> OneDriveFolder(const std::string& folder) {
  return CloudFolder(folder, storage_type::kOneDrive);
}

ComPtr<ISyncPhysicalSystem> DropboxFolder(const std::string& folder) {
  return CloudFolder(folder, storage_type::kDropbox);
}

INSTANTIATE_TEST_SUITE_P(Cloud, StorageConformance,
                         testing::Values(ConformanceTarget{"OneDrive", OneDriveFolder},
                                         ConformanceTarget{"Dropbox", DropboxFolder}),
                         ConformanceTargetName);

// A container of the fixture's blob service: the folder below the fixture's
// root of the container's name.
ComPtr<ISyncPhysicalSystem> AzureContainer(const std::string& folder) {
  if (!ServeFromCloudFixture(folder)) return {};
  return NewAzureBackend(AzureLocation{}, {});
}

INSTANTIATE_TEST_SUITE_P(Azure, StorageConformance,
                         testing::Values(ConformanceTarget{"Blob", AzureContainer}),
                         ConformanceTargetName);

ComPtr<ISyncPhysicalSystem> BoxFolder(const std::string& folder) {
  return CloudFolder(folder, storage_type::kBox);
}

INSTANTIATE_TEST_SUITE_P(Box, StorageConformance,
                         testing::Values(ConformanceTarget{"Account", BoxFolder}),
                         ConformanceTargetName);

ComPtr<ISyncPhysicalSystem> GoogleDriveFolder(const std::string& folder) {
  return CloudFolder(folder, storage_type::kGoogleDrive);
}

INSTANTIATE_TEST_SUITE_P(GoogleDrive, StorageConformance,
                         testing::Values(ConformanceTarget{"Account", GoogleDriveFolder}),
                         ConformanceTargetName);

}  // namespace
}  // namespace qv::test
