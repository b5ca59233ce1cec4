// Certificate authorities of the tests and the server certificates they
// sign, as PEM files in a test's folder. They are made in the process with
// OpenSSL's library: a test binary makes hundreds, and a run of the openssl
// program for each cost more than the cases that use them.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"

namespace qv::test {

struct OpenSslFree {
  void operator()(EVP_PKEY* key) const;
  void operator()(X509* certificate) const;
};

class TestCertificateAuthority {
 public:
  // Each authority has a key of its own. False from Made() when it could
  // not be made.
  explicit TestCertificateAuthority(std::string folder);
  bool Made() const { return m_pKey != nullptr; }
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
  // What the authority signs with.
  std::unique_ptr<EVP_PKEY, OpenSslFree> m_pKey;
  std::unique_ptr<X509, OpenSslFree> m_pSelf;
  int m_nIssued = 0;
};

// A self-signed certificate, an authority of its own, for one
// subjectAltName ("IP:127.0.0.1", "DNS:other.test"), valid for a day.
bool MakeSelfSigned(const std::string& commonName, const std::string& subjectAltName,
                    const LoopbackHttpServer::Certificate& files);

}  // namespace qv::test
