// An FTP server of pyftpdlib that misbehaves as a test asks (see
// ScriptedFtpServer.py for the cases), on 127.0.0.1 and a free port in the
// binary's Python server host, serving a folder with one login; it needs no
// root. It stops with the test.
#pragma once

#include <memory>
#include <string>

#include "tests/support/ServerHost.h"

namespace qv::test {

class ScriptedFtpServer {
 public:
  static constexpr const char* kUser = "scripted";
  static constexpr const char* kPassword = "scripted secret";

  ScriptedFtpServer(const std::string& folder, const std::string& behaviour);

  bool Started() const { return m_pServer && m_pServer->IsRunning(); }
  std::string SkipReason() const;
  int Port() const;

 private:
  std::unique_ptr<HostedServer> m_pServer;
};

}  // namespace qv::test
