// The storage contract on every remote backend against a server of its own
// on loopback: WebDAV on Apache over HTTP and HTTPS, FTP on vsftpd, SFTP on
// sshd, the storage server, S3 and the cloud services on their fixtures.
#include <sys/stat.h>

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
#include "tests/support/CuttingRelay.h"
#include "tests/support/Files.h"
#include "RemoteBackendSupport.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/ServerHost.h"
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

// The bytes of a misbehaving peer's reply that still pass: some of a
// download's body, none of its end.
constexpr uint64_t kCutAfter = 64 * 1024;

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

// The tests' own WebDAV server over the same folder, misbehaving as asked
// about the folder "fault".
MisbehavingPeer WebDavFault(const std::string& folder, PeerFault fault) {
  const char* behaviour = fault == PeerFault::kDownloadCutShort  ? "short"
                          : fault == PeerFault::kDownloadRefused ? "refused"
                                                                 : "lookup-refused";
  auto server = std::make_shared<HostedServer>(ServerHost::Python(), "oversized_dav",
                                               std::vector<std::string>{folder, behaviour});
  if (!server->IsRunning()) {
    ADD_FAILURE() << "the misbehaving WebDAV server did not start: " << server->Failure();
    return {};
  }
  WebDavLocation location;
  location.port = std::atoi(server->FirstLine().c_str());
  location.secure = 0;
  return {Opened(NewWebDavBackend(location, {})), server};
}

INSTANTIATE_TEST_SUITE_P(WebDav, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "Http",
                                                           .make = WebDavHttp,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = WebDavFault},
                                         ConformanceTarget{.name = "Https",
                                                           .make = WebDavHttps,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = WebDavFault}),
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

// pyftpdlib over the same folder, misbehaving as asked.
MisbehavingPeer FtpFault(const std::string& folder, PeerFault fault) {
  const char* behaviour = fault == PeerFault::kDownloadCutShort  ? "short"
                          : fault == PeerFault::kDownloadRefused ? "refused"
                                                                 : "nolist";
  auto server = std::make_shared<ScriptedFtpServer>(folder, behaviour);
  if (!server->Started()) {
    SkipCase(server->SkipReason());
    return {};
  }
  FtpLocation location;
  location.port = server->Port();
  location.passive = 1;
  location.login = ScriptedFtpServer::kUser;
  location.password = ScriptedFtpServer::kPassword;
  return {Opened(NewFtpBackend(location)), server};
}

INSTANTIATE_TEST_SUITE_P(Ftp, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "Passive",
                                                           .make = FtpPassive,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = FtpFault},
                                         ConformanceTarget{.name = "Active",
                                                           .make = FtpActive,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = FtpFault}),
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

// The case's sshd behind a relay that cuts its replies short, or with the
// folder "fault" shut to the server's user, so that it refuses what is in it.
MisbehavingPeer SftpFault(const std::string& folder, PeerFault fault) {
  SftpLocation location;
  location.port = g_Sshd->Port();
  location.login = SshdServer::kUser;
  location.password = SshdServer::kPassword;
  if (fault != PeerFault::kDownloadCutShort) {
    const std::string shut = folder + "/fault";
    EXPECT_EQ(chmod(shut.c_str(), 0), 0) << shut;
    return {Opened(NewSftpBackend(location)),
            UndoneOnRelease([shut] { chmod(shut.c_str(), 0755); })};
  }
  auto relay = std::make_shared<CuttingRelay>(g_Sshd->Port());
  if (!relay->Started()) {
    SkipCase("no loopback socket could be had for the relay");
    return {};
  }
  const std::string key = " " + g_Sshd->PublicHostKey() + "\n";
  WriteFile(g_KnownHostsFolder / "known_hosts",
            "[127.0.0.1]:" + std::to_string(g_Sshd->Port()) + key + "[127.0.0.1]:" +
                std::to_string(relay->Port()) + key);
  location.port = relay->Port();
  auto backend = Opened(NewSftpBackend(location));
  relay->CutAfter(kCutAfter);
  return {backend, relay};
}

INSTANTIATE_TEST_SUITE_P(Sftp, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "Password",
                                                           .make = SftpPassword,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = SftpFault},
                                         ConformanceTarget{.name = "Ed25519Key",
                                                           .make = SftpKey,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = SftpFault}),
                         ConformanceTargetName);

void PlaceInCorvanelStore(const std::string& folder, const std::string& path,
                          std::string_view bytes) {
  PlaceInServedFolder(folder + "/store", path, bytes);
}

// A server of its own over the same folder that ends a download after its
// first piece, or refuses to read the items of the folder "fault".
MisbehavingPeer CorvanelFault(const std::string& folder, PeerFault fault) {
  CorvanelServerOptions misbehaviour;
  if (fault == PeerFault::kDownloadCutShort)
    misbehaviour.closeMidTransfer = true;
  else
    misbehaviour.refuseFolder = "fault";
  CorvanelConformance started = StartCorvanelConformance(folder, misbehaviour);
  if (!started.server->Started()) {
    ADD_FAILURE() << started.server->SkipReason();
    return {};
  }
  return {Opened(started.backend), started.server};
}

INSTANTIATE_TEST_SUITE_P(
    Corvanel, StorageConformance,
    testing::Values(ConformanceTarget{
        .name = "Server",
        .make = CorvanelConformanceBackend,
        .place = PlaceInCorvanelStore,
        .misbehaving = CorvanelFault,
        .unmet = {{Clause::kListedSize,
                   "its protocol announces the file's size with each piece, and the client "
                   "holds the download to that"}}}),
    ConformanceTargetName);

// s3rver behind the signing front; the folder the suite gives stays unused,
// as the data lives in s3rver's own. Its HTTPS port 443 and HTTP port 80 lead
// to the front and s3rver while it lives: no other case uses them. One server
// serves every case, each in a bucket of its own that the backend makes, as
// it would on a fresh server: starting the server takes longer than a case.
std::unique_ptr<S3TestServer> g_S3;
std::string g_S3Bucket;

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
  location.bucket = g_S3Bucket = "quelvar-conformance-" + std::to_string(++cases);
  return NewS3Backend(location, {"conformance"});
}

void PlaceInS3Bucket(const std::string&, const std::string& path, std::string_view bytes) {
  g_S3->PlaceObject(g_S3Bucket, "conformance/" + path, bytes);
}

// The signing front answers the requests about the folder "fault" as the
// fault says, often enough to outlast the client's retries.
MisbehavingPeer S3Fault(const std::string&, PeerFault fault) {
  const std::string refusal =
      "<Error><Code>ServiceUnavailable</Code><Message>Not now</Message></Error>";
  if (fault == PeerFault::kDownloadCutShort)
    g_S3->AddFault("^GET /conformance/fault/", 200, std::string(1000, 'x'), "short", 20);
  else if (fault == PeerFault::kDownloadRefused)
    g_S3->AddFault("^GET /conformance/fault/", 503, refusal, "", 20);
  else
    g_S3->AddFault("fault", 503, refusal, "", 20);
  S3Location location;
  location.bucket = g_S3Bucket;
  return {Opened(NewS3Backend(location, {"conformance"})),
          UndoneOnRelease([] { g_S3->ClearFaults(); })};
}

INSTANTIATE_TEST_SUITE_P(S3, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "Bucket",
                                                           .make = S3Bucket,
                                                           .place = PlaceInS3Bucket,
                                                           .misbehaving = S3Fault}),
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

// The requests of a service's kind that the fixture's faults single out.
struct ServiceRequests {
  const char* download;
  const char* lookUp;
};

// An open backend on the fixture, whose requests of the fault's kind the
// fixture then answers as it says, often enough to outlast the client's
// retries; the fixture serves the folder anew once the peer is released.
MisbehavingPeer CloudFault(ComPtr<ISyncPhysicalSystem> backend, const std::string& folder,
                           PeerFault fault, const ServiceRequests& requests) {
  auto opened = Opened(std::move(backend));
  const char* kind = fault == PeerFault::kDownloadCutShort ? "short" : "status";
  const char* match = fault == PeerFault::kLookUpRefused ? requests.lookUp : requests.download;
  TheCloudFixture().Control(std::string(R"("faults": [{"kind": ")") + kind +
                            R"(", "status": 503, "count": 20, "match": ")" + match + "\"}]");
  return {opened, UndoneOnRelease([folder] { TheCloudFixture().Reset(folder); })};
}

ComPtr<ISyncPhysicalSystem> OneDriveFolder(const std::string& folder) {
  return CloudFolder(folder, storage_type::kOneDrive);
}
MisbehavingPeer OneDriveFault(const std::string& folder, PeerFault fault) {
  return CloudFault(NewCloudBackend(storage_type::kOneDrive), folder, fault, {"/dl/", "fault"});
}

ComPtr<ISyncPhysicalSystem> DropboxFolder(const std::string& folder) {
  return CloudFolder(folder, storage_type::kDropbox);
}
MisbehavingPeer DropboxFault(const std::string& folder, PeerFault fault) {
  return CloudFault(NewCloudBackend(storage_type::kDropbox), folder, fault,
                    {"/2/files/download", "/2/files/get_metadata"});
}

INSTANTIATE_TEST_SUITE_P(Cloud, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "OneDrive",
                                                           .make = OneDriveFolder,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = OneDriveFault},
                                         ConformanceTarget{.name = "Dropbox",
                                                           .make = DropboxFolder,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = DropboxFault}),
                         ConformanceTargetName);

// A container of the fixture's blob service: the folder below the fixture's
// root of the container's name.
ComPtr<ISyncPhysicalSystem> AzureContainer(const std::string& folder) {
  if (!ServeFromCloudFixture(folder)) return {};
  return NewAzureBackend(AzureLocation{}, {});
}
void PlaceInAzureContainer(const std::string& folder, const std::string& path,
                           std::string_view bytes) {
  PlaceInServedFolder(folder + "/" + AzureLocation{}.container, path, bytes);
}
MisbehavingPeer AzureFault(const std::string& folder, PeerFault fault) {
  return CloudFault(NewAzureBackend(AzureLocation{}, {}), folder, fault, {"/fault/", "fault"});
}

INSTANTIATE_TEST_SUITE_P(
    Azure, StorageConformance,
    testing::Values(ConformanceTarget{
        .name = "Blob",
        .make = AzureContainer,
        .place = PlaceInAzureContainer,
        .misbehaving = AzureFault,
        .unmet = {{Clause::kFolderMoves,
                   "a container holds blobs, not folders: only single files move"},
                  {Clause::kListsMetadata,
                   "its listings leave out every name that holds \"_QUELVAR\", the folder of the "
                   "versions among them"}}}),
    ConformanceTargetName);

ComPtr<ISyncPhysicalSystem> BoxFolder(const std::string& folder) {
  return CloudFolder(folder, storage_type::kBox);
}
MisbehavingPeer BoxFault(const std::string& folder, PeerFault fault) {
  return CloudFault(NewCloudBackend(storage_type::kBox), folder, fault, {"/content", "/items"});
}

INSTANTIATE_TEST_SUITE_P(Box, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "Account",
                                                           .make = BoxFolder,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = BoxFault}),
                         ConformanceTargetName);

ComPtr<ISyncPhysicalSystem> GoogleDriveFolder(const std::string& folder) {
  return CloudFolder(folder, storage_type::kGoogleDrive);
}
MisbehavingPeer GoogleDriveFault(const std::string& folder, PeerFault fault) {
  return CloudFault(NewCloudBackend(storage_type::kGoogleDrive), folder, fault,
                    {"/d/", "/drive/v2/files"});
}

INSTANTIATE_TEST_SUITE_P(GoogleDrive, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "Account",
                                                           .make = GoogleDriveFolder,
                                                           .place = PlaceInServedFolder,
                                                           .misbehaving = GoogleDriveFault}),
                         ConformanceTargetName);

}  // namespace
}  // namespace qv::test
