/*
 * Starts the scripted server in the Python host and turns its first output line, the port, into an
 * address.
 */
#include "tests/support/ScriptedDavServer.h"

#include <vector>

namespace qv::test {

ScriptedDavServer::ScriptedDavServer(const std::string& behaviour, const std::string& gate) {
  std::vector<std::string> arguments{behaviour};
  // Without a gate the script gets one argument, not an empty second one.
  if (!gate.empty()) arguments.push_back(gate);
  m_pServer = std::make_unique<HostedServer>(ServerHost::Python(), "ScriptedDavServer", arguments);
}

std::string ScriptedDavServer::SkipReason() const {
  return Started() ? std::string()
                   : "the scripted WebDAV server did not start: " + m_pServer->Failure();
}

std::string ScriptedDavServer::Address() const {
  return "http://127.0.0.1:" + m_pServer->FirstLine() + "/dav";
}

}  // namespace qv::test
