/*
 * Runs a vsftpd process on a loopback port with a configuration written for the test. The
 * constructor checks for the program, makes the test user and then calls Start, which picks a
 * port, writes the configuration, spawns the server and waits until it listens. m_nPid links Start
 * to Stop, and a failure is reported as text in m_StrSkipReason.
 */
#include "tests/support/VsftpdServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/Files.h"
#include "tests/support/LocalServerTools.h"

namespace qv::test {
namespace {

constexpr const char* kVsftpd = "/usr/sbin/vsftpd";

}  // namespace

VsftpdServer::VsftpdServer(const std::string& folder, const Options& options) {
  if (access(kVsftpd, X_OK) != 0) {
    m_StrSkipReason = "vsftpd is not installed";
    return;
  }
  // vsftpd logs in system users only.
  if (m_StrSkipReason = MakeTestUser(kUser, kPassword); !m_StrSkipReason.empty()) return;
  // Each attempt picks a port anew, since another process can take one between the choice and
  // vsftpd's bind.
  for (int attempt = 0; attempt < 3 && !Start(folder, options); ++attempt) {
  }
}

VsftpdServer::~VsftpdServer() { Stop(); }

std::string VsftpdServer::ProtocolLog() const { return ReadFile(m_Run / "vsftpd.log"); }

bool VsftpdServer::Start(const std::string& folder, const Options& options) {
  m_nPort = FreeLoopbackPort();
  if (m_nPort == 0) {
    m_StrSkipReason = "no loopback port is free";
    return false;
  }
  const std::string empty = m_Run / "empty";
  std::filesystem::create_directories(empty);
  chmod(empty.c_str(), 0755);
  // background=NO keeps the server in the spawned process, so m_nPid remains the one to stop.
  const std::string conf =
      "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" +
      std::to_string(m_nPort) +
      "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
      "local_umask=022\nchroot_local_user=YES\nallow_writeable_chroot=YES\nlocal_root=" +
      folder + "\nsecure_chroot_dir=" + empty +
      "\npam_service_name=vsftpd\nseccomp_sandbox=NO\nforce_dot_files=YES\n"
      "pasv_enable=YES\npasv_address=127.0.0.1\nport_enable=YES\nconnect_from_port_20=NO\n"
      "utf8_filesystem=" +
      (options.utf8 ? "YES" : "NO") +
      "\nlog_ftp_protocol=YES\nxferlog_enable=YES\nxferlog_std_format=NO\nvsftpd_log_file=" +
      (m_Run / "vsftpd.log") + "\n";
  WriteFile(m_Run / "vsftpd.conf", conf);
  chmod((m_Run / "vsftpd.conf").c_str(), 0600);
  HandOverToUser(kUser, folder);

  const std::string output = m_Run / "output.log";
  m_nPid = SpawnServer({kVsftpd, m_Run / "vsftpd.conf"}, output);
  if (m_nPid <= 0) {
    m_StrSkipReason = "vsftpd cannot be started";
    return false;
  }
  if (!WaitUntilListening(m_nPid, m_nPort, output, m_StrSkipReason)) return false;
  // Clears what an earlier failed attempt may have left.
  m_StrSkipReason.clear();
  return true;
}

void VsftpdServer::Stop() { StopServer(m_nPid); }

}  // namespace qv::test
