// OpenSSH's sftp in batch mode against an sshd of its own on loopback, the
// nearest standard client the backends are timed beside: the server serves a
// folder, logs in the test user by a new ed25519 key (sftp cannot give a
// password in batch mode) and has its host key trusted in a known-hosts file
// of the scratch folder.
#pragma once

#include <memory>
#include <string>

#include "bench/RunTool.h"
#include "platform/Text.h"
#include "tests/remote/SftpTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SshdServer.h"

namespace qv::bench {

class OpenSshSftp {
 public:
  explicit OpenSshSftp(const std::string& served) {
    if (test::HasProgram("ssh-keygen"))
      RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", m_StrKey.c_str()});
    m_pServer = std::make_unique<test::SshdServer>(served, test::ReadFile(m_StrKey + ".pub"));
    if (m_pServer->Started())
      test::TrustHostKey(m_StrKnownHosts, m_pServer->Port(), m_pServer->PublicHostKey());
  }

  const test::SshdServer& Server() const { return *m_pServer; }
  const std::string& Key() const { return m_StrKey; }
  const std::string& KnownHosts() const { return m_StrKnownHosts; }

  // Seconds one sftp session took to run the commands.
  double Run(const std::string& commands) const {
    const std::string batch = m_Scratch / "batch";
    test::WriteFile(batch, commands + "\n");
    const std::string port = std::to_string(m_pServer->Port());
    const std::string knownHosts = "UserKnownHostsFile=" + m_StrKnownHosts;
    const std::string login = Concatenated(test::SshdServer::kUser, "@127.0.0.1");
    return RunTool({"sftp", "-q", "-F", "/dev/null", "-b", batch.c_str(), "-P", port.c_str(), "-i",
                    m_StrKey.c_str(), "-o", knownHosts.c_str(), "-o", "StrictHostKeyChecking=yes",
                    "-o", "IdentitiesOnly=yes", login.c_str()});
  }

 private:
  test::ScratchFolder m_Scratch;
  std::string m_StrKey = m_Scratch / "id_ed25519";
  std::string m_StrKnownHosts = m_Scratch / "known_hosts";
  std::unique_ptr<test::SshdServer> m_pServer;
};

}  // namespace qv::bench
