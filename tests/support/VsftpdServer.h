// vsftpd for one test, on 127.0.0.1 and a free port, from a configuration of
// its own in a scratch folder: a test user (made with useradd and chpasswd,
// so only as root) logs in with a password and is shut in the given folder,
// which it owns. UTF-8 names are offered unless told otherwise; the protocol
// log shows every command and reply. It stops with the test.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/ScratchFolder.h"

namespace qv::test {

class VsftpdServer {
 public:
  struct Options {
    bool utf8 = true;
  };

  // The test user's name and password.
  static constexpr const char* kUser = "qvftptest";
  static constexpr const char* kPassword = "ftp test secret 7";

  VsftpdServer(const std::string& folder, const Options& options);
  ~VsftpdServer();
  VsftpdServer(const VsftpdServer&) = delete;
  VsftpdServer& operator=(const VsftpdServer&) = delete;

  bool Started() const { return m_nPid > 0; }
  // Why it did not start; empty when it runs.
  const std::string& SkipReason() const { return m_StrSkipReason; }
  int Port() const { return m_nPort; }
  std::string ProtocolLog() const;

 private:
  bool Start(const std::string& folder, const Options& options);
  void Stop();

  ScratchFolder m_Run;
  pid_t m_nPid = -1;
  int m_nPort = 0;
  std::string m_StrSkipReason;
};

}  // namespace qv::test
