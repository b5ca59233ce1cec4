/*
 * Runs real server programs for tests on the loopback interface. A test picks a port, starts the
 * server with SpawnServer, lets WaitUntilListening probe it and ends it with StopServer; a server
 * with logins also needs MakeTestUser, then HandOverToUser for its folder. The process id links
 * these steps: -1 means that no process is left to signal or wait for, and the functions that reap
 * the server set it so.
 */
#include "tests/support/LocalServerTools.h"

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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/Programs.h"

extern char** environ;

namespace qv::test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

// The first login shell the system lists: PAM and sshd let only such users in.
std::string LoginShell() {
  // When the list cannot be opened the loop does not run and "/bin/sh" is the answer.
  std::ifstream shells("/etc/shells");
  for (std::string line; std::getline(shells, line);)
    if (line.starts_with('/') && access(line.c_str(), X_OK) == 0) return line;
  return "/bin/sh";
}

// Takes one snapshot of pid and parent pairs from /proc, then walks it level by level. With root
// 100 and the pairs (101, 100) and (102, 101), the list grows to 100, 101, 102 and the root is
// dropped at the end.
std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: its file then reads as nothing.
    std::string stat;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    // The program's name stands in parentheses and may itself hold spaces or a ")", so the fields
    // are read after the last one: "42 (a) b) S 7" gives parent 7.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) == 1)
      parents.emplace_back(std::atoi(name.c_str()), parent);
  }
  std::vector<pid_t> found = {root};
  // By index, because the list grows inside the loop and an iterator would not survive that.
  for (size_t at = 0; at < found.size(); ++at)
    for (const auto& [pid, parent] : parents)
      if (parent == found[at]) found.push_back(pid);
  found.erase(found.begin());
  return found;
}

}  // namespace

// Binding to port 0 lets the kernel choose, and getsockname tells which port it took. The socket
// is closed again so that the server can bind the port itself; 0 means failure.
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

// The probe is a real connection, dropped at once, so the server sees one short client for each
// successful call.
bool AcceptsOnLoopback(int port) {
  const int fd = ConnectToLoopback(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// Unlike FreeLoopbackPort this keeps the socket: the caller owns it and must close it. The port is
// written only on success.
int ListenOnLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

int ConnectToLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0) close(fd);
  return -1;
}

std::string MakeTestUser(const std::string& user, const std::string& password) {
  if (geteuid() != 0) return "the test user of the system can only be made as root";
  // Once per binary run: chpasswd takes a good part of a second, and every
  // server of a test asks.
  static std::mutex mutex;
  static std::set<std::string> made;
  // Held while the programs run, so a second thread waits for the user instead of making it at the
  // same time.
  const std::lock_guard lock(mutex);
  // The zero byte keeps the pairs apart: "ab" with "c" and "a" with "bc" would otherwise be the
  // same entry.
  if (made.contains(user + '\0' + password)) return {};
  // vsftpd goes into the home folder before the served one: "/" is there.
  if (!getpwnam(user.c_str()) &&
      RunProgram({"useradd", "--no-create-home", "--home-dir", "/", "--shell", LoginShell(),
                  user}) != 0)
    return "useradd cannot make the test user";
  std::string output;
  if (RunProgramWithInput({"chpasswd"}, user + ":" + password + "\n", output) != 0)
    return "chpasswd cannot set the test user's password: " + output;
  // Noted only after both steps worked, so a failed attempt is tried again by the next caller.
  made.insert(user + '\0' + password);
  return {};
}

void HandOverToUser(const std::string& name, const std::string& path) {
  // Threads of a test hand folders over side by side: getpwnam's one record
  // of the process would change under another's walk.
  passwd record{};
  passwd* user = nullptr;
  char text[4096];
  if (getpwnam_r(name.c_str(), &record, text, sizeof text, &user) != 0 || !user) return;
  // The user must be able to pass through the folders above, so each gets the execute bit for
  // others where it lacks it. For "/tmp/a/b" these are "/tmp/a" and "/tmp"; the walk stops at "/",
  // which has no relative part.
  for (std::filesystem::path above = std::filesystem::path(path).parent_path();
       above.has_relative_path(); above = above.parent_path()) {
    struct stat status {};
    if (stat(above.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0)
      chmod(above.c_str(), status.st_mode | S_IXOTH);
  }
  [[maybe_unused]] const int own = chown(path.c_str(), user->pw_uid, user->pw_gid);
  std::error_code error;
  // lchown changes a symbolic link itself, not the file it points to, which may lie outside the
  // folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
    [[maybe_unused]] const int owned = lchown(entry.path().c_str(), user->pw_uid, user->pw_gid);
}

// The first argument must be the program's path, as posix_spawn does not search PATH. The pointers
// in argv reach into `arguments`, which therefore has to stay unchanged until the spawn.
pid_t SpawnServer(std::vector<std::string> arguments, const std::string& output) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open action, so that errors land in the same output file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The server leads a group whose number is its own pid; StopServer relies on that when it
  // signals -pid.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

bool WaitUntilListening(pid_t& pid, int port, const std::string& output, std::string& why) {
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < limit) {
    if (AcceptsOnLoopback(port)) return true;
    int status = 0;
    // A server that puts itself in the background counts as stopped, since its first process ends;
    // it has to run in the foreground. waitpid has reaped it here, so the pid is cleared before
    // its number can belong to another process.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      why = "the server stopped at once: " + ReadFile(output);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = "the server did not listen within 20 seconds";
  StopServer(pid);
  return false;
}

// Reaches only the processes below the server, not the server itself, and finds them by parent, so
// also those that moved to a group of their own.
void SignalSessions(pid_t pid, int signal) {
  if (pid <= 0) return;
  for (const pid_t session : Descendants(pid)) kill(session, signal);
}

void StopServer(pid_t& pid) {
  if (pid <= 0) return;
  // Comes first, while the server is still their parent: once it has ended, its children get
  // another parent and can no longer be found from its pid.
  SignalSessions(pid, SIGKILL);
  kill(-pid, SIGTERM);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  // Zero means still running. After 20 seconds the group is killed, and the blocking wait then
  // reaps the server so that no zombie stays.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

}  // namespace qv::test
