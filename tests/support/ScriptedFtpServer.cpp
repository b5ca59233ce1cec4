/*
 * Starts the scripted FTP server in the Python host if pyftpdlib loads there.
 */
#include "tests/support/ScriptedFtpServer.h"

#include <cstdlib>

namespace qv::test {
namespace {

// Asked once per test binary.
bool HasPyftpdlib() {
  // The first answer holds for the whole binary, a failed one too.
  static const bool has = ServerHost::Python().Loads("pyftpdlib");
  return has;
}

}  // namespace

ScriptedFtpServer::ScriptedFtpServer(const std::string& folder, const std::string& behaviour) {
  // m_pServer stays null, by which SkipReason() tells a missing library from a failed start.
  if (!HasPyftpdlib()) return;
  m_pServer =
      std::make_unique<HostedServer>(ServerHost::Python(), "ScriptedFtpServer",
                                     std::vector<std::string>{folder, kUser, kPassword, behaviour});
}

std::string ScriptedFtpServer::SkipReason() const {
  if (!m_pServer) return "python3-pyftpdlib is not installed";
  return Started() ? std::string()
                   : "the scripted FTP server did not start: " + m_pServer->Failure();
}

int ScriptedFtpServer::Port() const {
  // Port 0 means that no server runs.
  return Started() ? std::atoi(m_pServer->FirstLine().c_str()) : 0;
}

}  // namespace qv::test
