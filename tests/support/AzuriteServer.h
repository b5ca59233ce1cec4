// azurite's blob service on 127.0.0.1 for a test (in the binary's node
// server host), in memory, over TLS with a certificate of the test's own
// authority for "<account>.blob.test". While it lives that host goes to it
// (QUELVAR_CONNECT_TO) and the authority is trusted (QUELVAR_CA_FILE). Its
// one account is the cloud fixture's.
#pragma once

#include <memory>
#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerHost.h"
#include "tests/support/TestCertificates.h"

namespace qv::test {

class AzuriteServer {
 public:
  static constexpr const char* kAccount = "quelvar";
  static constexpr const char* kKey = "dGhlIGZpeHR1cmUncyBzaGFyZWQga2V5IG9mIHF1ZWx2YXIh";
  static constexpr const char* kDomain = "blob.test";

  AzuriteServer();

  bool Started() const { return m_pServer && m_pServer->IsRunning(); }
  const std::string& SkipReason() const { return m_StrSkip; }
  int Port() const { return m_nPort; }
  // The authority's certificate, for the tools that reach it beside the client.
  const std::string& AuthorityFile() const { return m_Authority.CertificateFile(); }
  // Creates the container with a signature azurite checks: its empty
  // length signed as an empty line, which the client's version never does.
  bool CreateContainer(const std::string& name);

 private:
  ScratchFolder m_Scratch;
  TestCertificateAuthority m_Authority{m_Scratch.Path()};
  std::unique_ptr<HostedServer> m_pServer;
  std::unique_ptr<ScopedEnvironment> m_pConnectTo;
  std::unique_ptr<ScopedEnvironment> m_pTrust;
  std::string m_StrSkip;
  int m_nPort = 0;
};

}  // namespace qv::test
