// A certificate authority of a test and the server certificates it signs,
// made with the openssl program in the test's scratch folder.
#pragma once

#include <string>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"

namespace qv::test {

class TestCertificateAuthority {
 public:
  // False from Made() when openssl is missing or fails.
  explicit TestCertificateAuthority(std::string folder);
  bool Made() const { return m_bMade; }
  // The authority's certificate, the file a client trusts.
  const std::string& CertificateFile() const { return m_StrCertificate; }

  // A server certificate for the name (a DNS name, or IP:127.0.0.1); with
  // `expired` its validity ended years ago.
  bool Issue(const std::string& name, bool expired, LoopbackHttpServer::Certificate& made);
  // One certificate for all the names, the first its subject.
  bool Issue(const std::vector<std::string>& names, bool expired,
             LoopbackHttpServer::Certificate& made);

 private:
  std::string m_StrFolder;
  std::string m_StrCertificate;
  std::string m_StrKey;
  int m_nIssued = 0;
  bool m_bMade = false;
};

}  // namespace qv::test
