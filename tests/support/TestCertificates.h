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
  // One server certificate for every name (DNS names with wildcards, or
  // IP:address), named for the first.
  bool IssueForNames(const std::vector<std::string>& names, LoopbackHttpServer::Certificate& made);

 private:
  std::string m_StrFolder;
  std::string m_StrCertificate;
  std::string m_StrKey;
  bool IssueWith(const std::string& name, const std::string& alternative, bool expired,
                 LoopbackHttpServer::Certificate& made);

  int m_nIssued = 0;
  bool m_bMade = false;
};

}  // namespace qv::test
