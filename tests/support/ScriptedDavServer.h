// A WebDAV server that opens a folder and then fails its listing the way a
// test asks (see ScriptedDavServer.py for the cases), on 127.0.0.1 and a
// free port in the binary's Python server host. It stops with the test.
#pragma once

#include <memory>
#include <string>

#include "tests/support/ServerHost.h"

namespace qv::test {

class ScriptedDavServer {
 public:
  // With a gate file the failure waits until that file exists.
  explicit ScriptedDavServer(const std::string& behaviour, const std::string& gate = {});

  bool Started() const { return m_pServer->IsRunning(); }
  std::string SkipReason() const;
  // "http://127.0.0.1:<port>/dav".
  std::string Address() const;

 private:
  std::unique_ptr<HostedServer> m_pServer;
};

}  // namespace qv::test
