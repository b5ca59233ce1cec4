// The S3 peer of the tests on 127.0.0.1: s3rver with its data in a scratch
// folder, behind the signing front over HTTPS (s3_front.py) with a
// certificate of the test authority for the S3 hosts. While it lives, every
// HTTPS connection of this process and its children goes to the front and
// every plain HTTP one to s3rver itself (QUELVAR_CONNECT_TO), and the
// authority is trusted (QUELVAR_CA_FILE).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerHost.h"
#include "tests/support/TestCertificates.h"

namespace qv::test {

class S3TestServer {
 public:
  // The account the front knows.
  static constexpr const char* kAccessKeyId = "AKIDQUELVARTEST";
  static constexpr const char* kSecretKey = "fr0nt/Secret+Key=Value";

  // s3rver's own account, the one a client without the front signs with.
  static constexpr const char* kStoreAccessKeyId = "S3RVER";
  static constexpr const char* kStoreSecretKey = "S3RVER";

  // The certificate comes from the authority given (one a test binary
  // trusts for its whole run), else from one of the server's own. Without
  // `front`, s3rver itself speaks TLS on the HTTPS port, unchecked, as the
  // benchmarks measure it; it then also lets in clients that sign with
  // `storeKeyId` and its own secret as its own account.
  explicit S3TestServer(TestCertificateAuthority* authority = nullptr, bool front = true,
                        const std::string& storeKeyId = kStoreAccessKeyId);

  bool Started() const { return m_bStarted; }
  // Points the routes and the trust at this server again, where another
  // server of the binary pointed them elsewhere since it started.
  void Route();
  const std::string& SkipReason() const { return m_StrSkip; }
  // The port HTTPS requests go to.
  int Port() const { return m_nPort; }
  // s3rver's data folder.
  std::string DataFolder() const { return m_Scratch.Path() + "/data"; }
  // Puts an object of the bucket into the data folder as s3rver stores one,
  // for a test that needs many objects but tests none of their uploads.
  void PlaceObject(const std::string& bucket, const std::string& key, std::string_view bytes) const;
  const std::string& CaFile() const { return m_pAuthority->CertificateFile(); }

  // The front's requests so far, one JSON object a line.
  std::vector<std::string> Requests() const;
  // Answers the next `times` requests whose "METHOD /path?query" the regular
  // expression matches with the status, headers and body instead; `kind`
  // "stall" keeps the connection silent, "short" sends less than announced.
  void AddFault(const std::string& match, int status, const std::string& body,
                const std::string& kind = "", int times = 1,
                const std::vector<std::pair<std::string, std::string>>& headers = {});
  // Drops the faults not yet spent.
  void ClearFaults();

 private:
  ScratchFolder m_Scratch;
  std::unique_ptr<TestCertificateAuthority> m_pOwnAuthority;
  TestCertificateAuthority* m_pAuthority;
  LoopbackHttpServer::Certificate m_Certificate;
  std::unique_ptr<HostedServer> m_pStore;
  std::unique_ptr<HostedServer> m_pFront;
  std::string m_StrRoute;
  std::unique_ptr<ScopedEnvironment> m_pConnectTo;
  std::unique_ptr<ScopedEnvironment> m_pCaFile;
  int m_nPort = 0;
  bool m_bStarted = false;
  std::string m_StrSkip;
};

}  // namespace qv::test
