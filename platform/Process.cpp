/*
 * Starts programs through posix_spawn, waits for them and answers questions about processes. Shell
 * commands take the same StartProcess path as direct ones, so both get the same clean signal state
 * and closed descriptors. A started process stays a child of this one until WaitForProcess
 * collects its exit status.
 */
#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

extern char** environ;

namespace qv {
namespace {

constexpr char kShell[] = "/bin/sh";

// Owns the two posix_spawn objects for one start. Not copyable, since two owners would destroy the
// same objects twice.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // A blocked mask and ignored signals survive exec, so both are reset for the child; without
    // the flags below the two sets would have no effect.
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

Win32Code StartProcess(const std::vector<std::string>& arguments, ProcessId& process) {
  if (arguments.empty() || arguments[0].empty()) return kWin32InvalidParameter;
  std::vector<char*> argv;
  for (const auto& argument : arguments) {
    // A C string ends at its first NUL, so the program would get a shortened argument.
    if (argument.find('\0') != std::string::npos) return kWin32InvalidParameter;
    // The pointers lead into the caller's strings, which outlive the spawn call.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const SpawnSettings settings;
  pid_t pid = 0;
  const bool searchPath = arguments[0].find('/') == std::string::npos;
  const int error = (searchPath ? posix_spawnp : posix_spawn)(
      &pid, argv[0], settings.actions(), settings.attributes(), argv.data(), environ);
  // posix_spawn returns its error instead of setting errno.
  if (error != 0) return Win32ErrorFromErrno(error);
  process = pid;
  return 0;
}

Win32Code StartUserShellCommand(std::string_view commandText, ProcessId& process) {
  return StartProcess({kShell, "-c", std::string(commandText)}, process);
}

Win32Code WaitForProcess(ProcessId process, int& exitCode) {
  int status = 0;
  pid_t done;
  do {
    // A signal handled here can interrupt the wait, which then simply starts over.
    done = waitpid(process, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return Win32ErrorFromErrno(errno);
  // Exit code 3 gives 3; an end by SIGKILL (9) gives 137.
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return 0;
}

ProcessId CurrentProcessId() { return getpid(); }

bool IsProcessAlive(ProcessId process) {
  // Zero and negative ids would address process groups. EPERM means that the process exists but
  // belongs to someone else.
  return process > 0 && (kill(process, 0) == 0 || errno == EPERM);
}

HRESULT ProgramFilePath(std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length < 0) return HResultFromErrno(errno);
  // readlink cuts a long path without an error and adds no NUL, so a full buffer counts as too
  // long.
  if (static_cast<size_t>(length) == sizeof buffer) return HResultFromErrno(ENAMETOOLONG);
  path.assign(buffer, static_cast<size_t>(length));
  return S_OK;
}

}  // namespace qv
