// Apache with WebDAV for one test, on 127.0.0.1 and a free port, started
// from a configuration of its own in a scratch folder: "/dav/" serves the
// given folder with WebDAV, "/plain/" a folder without it. With a login it
// asks for it (Basic); with a certificate it speaks only TLS. Its access log
// shows each request line with its status and its "Depth", "Destination" and
// "Translate" headers. It stops with the test.
#pragma once

#include <string>

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

class ApacheDavServer {
 public:
  struct Options {
    const LoopbackHttpServer::Certificate* certificate = nullptr;
    std::string user;  // empty: no login
    std::string password;
  };

  ApacheDavServer(const std::string& folder, const Options& options);
  ~ApacheDavServer();
  ApacheDavServer(const ApacheDavServer&) = delete;
  ApacheDavServer& operator=(const ApacheDavServer&) = delete;

  bool Started() const { return m_nPid > 0; }
  // Why it did not start; empty when it runs.
  const std::string& SkipReason() const { return m_StrSkipReason; }
  int Port() const { return m_nPort; }
  std::string AccessLog() const;
  // The access log once it holds the text: Apache writes a request's line
  // after its answer has gone. What it holds after 10 seconds otherwise.
  std::string AccessLogHolding(const std::string& text) const;

 private:
  bool Start(const std::string& folder, const Options& options);
  void Stop();

  ScratchFolder m_Run;
  int m_nPid = -1;
  int m_nPort = 0;
  std::string m_StrSkipReason;
};

}  // namespace qv::test
