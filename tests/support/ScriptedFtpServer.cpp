#include "tests/support/ScriptedFtpServer.h"

#include <cstdlib>

#include "tests/support/Programs.h"

namespace qv::test {

ScriptedFtpServer::ScriptedFtpServer(const std::string& folder, const std::string& behaviour) {
  if (RunProgram({kPython, "-c", "import pyftpdlib"}) != 0) return;
  m_pProcess = std::make_unique<ServerProcess>(std::vector<std::string>{
      kPython, QUELVAR_SOURCE_DIR "/tests/support/ScriptedFtpServer.py", folder, kUser,
      kPassword, behaviour});
}

std::string ScriptedFtpServer::SkipReason() const {
  if (!m_pProcess) return "python3-pyftpdlib is not installed";
  return Started() ? std::string() : "the scripted FTP server did not start";
}

int ScriptedFtpServer::Port() const { return Started() ? std::atoi(m_pProcess->FirstLine().c_str()) : 0; }

}  // namespace qv::test
