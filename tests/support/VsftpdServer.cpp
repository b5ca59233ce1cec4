#include "tests/support/VsftpdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Programs.h"

extern char** environ;

namespace qv::test {
namespace {

constexpr const char* kVsftpd = "/usr/sbin/vsftpd";
constexpr auto kStartLimit = std::chrono::seconds(20);

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected =
      fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return connected;
}

// The first login shell the system lists: PAM lets only such users in.
std::string LoginShell() {
  std::ifstream shells("/etc/shells");
  for (std::string line; std::getline(shells, line);)
    if (line.starts_with('/') && access(line.c_str(), X_OK) == 0) return line;
  return "/bin/sh";
}

// The test user, made once; its password set every time.
std::string MakeUser() {
  // vsftpd goes into the home folder before the served one: "/" is there.
  if (!getpwnam(VsftpdServer::kUser) &&
      RunProgram({"useradd", "--no-create-home", "--home-dir", "/", "--shell", LoginShell(),
                  VsftpdServer::kUser}) != 0)
    return "useradd cannot make the test user";
  std::string output;
  if (RunProgramWithInput({"chpasswd"},
                          std::string(VsftpdServer::kUser) + ":" + VsftpdServer::kPassword + "\n",
                          output) != 0)
    return "chpasswd cannot set the test user's password: " + output;
  return {};
}

// The user must own the folder and reach it through every folder above it.
void HandOver(const std::string& path) {
  const passwd* user = getpwnam(VsftpdServer::kUser);
  if (!user) return;
  for (std::filesystem::path above = std::filesystem::path(path).parent_path();
       above.has_relative_path(); above = above.parent_path()) {
    struct stat status {};
    if (stat(above.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0)
      chmod(above.c_str(), status.st_mode | S_IXOTH);
  }
  [[maybe_unused]] const int own = chown(path.c_str(), user->pw_uid, user->pw_gid);
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
    [[maybe_unused]] const int owned = lchown(entry.path().c_str(), user->pw_uid, user->pw_gid);
}

// The processes below `root`, from /proc: vsftpd's sessions leave its group.
std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) == 1)
      parents.emplace_back(std::atoi(name.c_str()), parent);
  }
  std::vector<pid_t> found = {root};
  for (size_t at = 0; at < found.size(); ++at)
    for (const auto& [pid, parent] : parents)
      if (parent == found[at]) found.push_back(pid);
  found.erase(found.begin());
  return found;
}

}  // namespace

VsftpdServer::VsftpdServer(const std::string& folder, const Options& options) {
  if (access(kVsftpd, X_OK) != 0) {
    m_StrSkipReason = "vsftpd is not installed";
    return;
  }
  if (geteuid() != 0) {
    m_StrSkipReason = "vsftpd logs in system users only: the test user needs root to be made";
    return;
  }
  if (m_StrSkipReason = MakeUser(); !m_StrSkipReason.empty()) return;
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
  HandOver(folder);

  std::vector<std::string> arguments = {kVsftpd, m_Run / "vsftpd.conf"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = m_Run / "output.log";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // A group of its own, so that a stop ends the sessions with the listener.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kVsftpd, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    m_StrSkipReason = "vsftpd cannot be started";
    return false;
  }
  m_nPid = pid;
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < limit) {
    if (Accepts(m_nPort)) {
      m_StrSkipReason.clear();
      return true;
    }
    int status = 0;
    if (waitpid(m_nPid, &status, WNOHANG) == m_nPid) {
      m_nPid = -1;
      m_StrSkipReason = "vsftpd stopped at once: " + ReadFile(output);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_StrSkipReason = "vsftpd did not listen within 20 seconds";
  Stop();
  return false;
}

void VsftpdServer::Stop() {
  if (m_nPid <= 0) return;
  // The listener's children serve the sessions: they end with it.
  for (const pid_t session : Descendants(m_nPid)) kill(session, SIGKILL);
  kill(-m_nPid, SIGTERM);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(m_nPid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(-m_nPid, SIGKILL);
      waitpid(m_nPid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_nPid = -1;
}

}  // namespace qv::test
