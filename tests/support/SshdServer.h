// sshd for one test, on 127.0.0.1 and a free port, from a configuration of
// its own in a scratch folder: an ed25519 host key for each start (the n-th
// of the binary's run, so a restart shows another key), SFTP only
// (internal-sftp starting in the given folder), a test
// user of the system (made as root only) with a password and with the
// authorised public keys given. Its log (debug level) shows each login
// attempt. It stops with the test; Restart starts it again with another key.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/ScratchFolder.h"

namespace qv::test {

class SshdServer {
 public:
  static constexpr const char* kUser = "qvsftptest";
  static constexpr const char* kPassword = "sftp test secret 9";

  SshdServer(const std::string& folder, const std::string& authorizedKeys = {});
  ~SshdServer();
  SshdServer(const SshdServer&) = delete;
  SshdServer& operator=(const SshdServer&) = delete;

  bool Started() const { return m_nPid > 0; }
  const std::string& SkipReason() const { return m_StrSkipReason; }
  int Port() const { return m_nPort; }
  std::string Log() const;
  // The host key's public line ("ssh-ed25519 AAAA…").
  std::string PublicHostKey() const;
  // Kills the processes of the open sessions; the server listens on.
  void KillSessions();
  // Stops the processes of the open sessions, or lets them go on: a server
  // that stops answering in the middle of a session, and comes back.
  void FreezeSessions(bool frozen);
  // Stops it and starts it on the same port with a new host key.
  bool Restart();

 private:
  bool Start();

  ScratchFolder m_Run;
  std::string m_StrFolder;
  pid_t m_nPid = -1;
  int m_nPort = 0;
  int m_nStarts = 0;
  std::string m_StrSkipReason;
};

}  // namespace qv::test
