#include "tests/support/SshdServer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/LocalServerTools.h"
#include "tests/support/Programs.h"

namespace qv::test {
namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

struct HostKey {
  std::string privateKey;
  std::string publicLine;
};

// The host key of a server's n-th start, made once per binary run (the first
// server that needs it makes it in its own folder) and written into the
// server's folder as `path` and `path`.pub: a restarted server shows another
// key, and ssh-keygen runs once for all the servers.
bool WriteHostKey(size_t start, const std::string& path) {
  static std::mutex mutex;
  static std::vector<HostKey> keys;
  const std::lock_guard lock(mutex);
  if (start < keys.size()) {
    WriteFile(path, keys[start].privateKey);
    WriteFile(path + ".pub", keys[start].publicLine);
  } else if (RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path}) != 0) {
    return false;
  }
  // sshd takes only a private key that no one else may read.
  if (chmod(path.c_str(), 0600) != 0) return false;
  while (keys.size() <= start) keys.push_back({ReadFile(path), ReadFile(path + ".pub")});
  return true;
}

}  // namespace

SshdServer::SshdServer(const std::string& folder, const std::string& authorizedKeys)
    : m_StrFolder(folder) {
  if (access(kSshd, X_OK) != 0) {
    m_StrSkipReason = "sshd (openssh-server) is not installed";
    return;
  }
  if (m_StrSkipReason = MakeTestUser(kUser, kPassword); !m_StrSkipReason.empty()) return;
  // sshd wants its privilege separation folder.
  std::error_code error;
  std::filesystem::create_directories("/run/sshd", error);
  // sshd reads the authorised keys as the user.
  std::filesystem::create_directories(m_Run / "keys");
  WriteFile(m_Run / "keys/authorized_keys", authorizedKeys);
  HandOverToUser(kUser, m_Run / "keys");
  HandOverToUser(kUser, folder);
  m_nPort = FreeLoopbackPort();
  for (int attempt = 0; attempt < 3 && !Start(); ++attempt) m_nPort = FreeLoopbackPort();
}

SshdServer::~SshdServer() { StopServer(m_nPid); }

std::string SshdServer::Log() const { return ReadFile(m_Run / "sshd.log"); }

std::string SshdServer::PublicHostKey() const {
  return ReadFile(m_Run / ("host_key" + std::to_string(m_nStarts) + ".pub"));
}

void SshdServer::KillSessions() { SignalSessions(m_nPid, SIGKILL); }

void SshdServer::FreezeSessions(bool frozen) { SignalSessions(m_nPid, frozen ? SIGSTOP : SIGCONT); }

bool SshdServer::Restart() {
  StopServer(m_nPid);
  return Start();
}

bool SshdServer::Start() {
  if (m_nPort == 0) {
    m_StrSkipReason = "no loopback port is free";
    return false;
  }
  ++m_nStarts;
  const std::string key = m_Run / ("host_key" + std::to_string(m_nStarts));
  if (!WriteHostKey(m_nStarts - 1, key)) {
    m_StrSkipReason = "ssh-keygen cannot make the host key";
    return false;
  }
  const std::string conf = "Port " + std::to_string(m_nPort) +
                           "\nListenAddress 127.0.0.1\nHostKey " + key +
                           "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\n"
                           "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                           "AuthorizedKeysFile " + (m_Run / "keys/authorized_keys") +
                           "\nStrictModes no\nPermitRootLogin no\nAllowUsers " + kUser +
                           "\nSubsystem sftp internal-sftp\nForceCommand internal-sftp -d " +
                           m_StrFolder + "\nLogLevel DEBUG1\n";
  WriteFile(m_Run / "sshd.conf", conf);
  const std::string output = m_Run / "sshd.log";
  m_nPid = SpawnServer({kSshd, "-D", "-e", "-f", m_Run / "sshd.conf"}, output);
  if (m_nPid <= 0) {
    m_StrSkipReason = "sshd cannot be started";
    return false;
  }
  if (!WaitUntilListening(m_nPid, m_nPort, output, m_StrSkipReason)) return false;
  m_StrSkipReason.clear();
  return true;
}

}  // namespace qv::test
