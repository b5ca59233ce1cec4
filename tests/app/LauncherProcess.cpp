#include "tests/app/LauncherProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace qv::test {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

namespace {

// A descriptor that becomes readable once the process has ended, so a wait
// for its end sleeps until then instead of asking again and again: on a
// small machine the asking takes the cores the launcher runs on.
class ProcessEnd {
 public:
  explicit ProcessEnd(pid_t pid) : fd_(pidfd_open(pid, 0)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "pidfd_open");
  }
  ~ProcessEnd() { close(fd_); }
  ProcessEnd(const ProcessEnd&) = delete;
  ProcessEnd& operator=(const ProcessEnd&) = delete;

  // True once the process has ended; false when `until` came first.
  bool AwaitUntil(steady_clock::time_point until) const {
    for (;;) {
      const auto left = std::max(until - steady_clock::now(), steady_clock::duration::zero());
      const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
      const timespec timeout{seconds.count(),
                             std::chrono::nanoseconds(left - seconds).count()};
      pollfd ended{fd_, POLLIN, 0};
      const int ready = ppoll(&ended, 1, &timeout, nullptr);
      if (ready > 0) return true;
      if (ready == 0) return false;
      if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "ppoll");
    }
  }

 private:
  int fd_;
};

// Kills the process unless it has ended, and reaps it.
int KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The child allocates nothing before exec (the words are made before the
// fork): another thread of the parent may hold the allocator's lock.
pid_t Launch(const std::string& job, const std::string& outputPath,
             const std::function<void()>& inChild, bool showMessages, char* const* environment) {
  const char* program = QUELVAR_STAGE_DIR "/bin/quelvar";
  const char* const withMessages[] = {program, "-e", "-l", "-s", job.c_str(), nullptr};
  const char* const quiet[] = {program, "-e", "-m", "-l", "-s", job.c_str(), nullptr};
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  if (inChild) inChild();
  execve(program, const_cast<char* const*>(showMessages ? withMessages : quiet), environment);
  _exit(127);
}

}  // namespace

pid_t StartLauncher(const std::string& job, const std::string& outputPath,
                    const std::function<void()>& inChild, bool showMessages) {
  return Launch(job, outputPath, inChild, showMessages, environ);
}

pid_t StartLauncherIn(const std::vector<std::string>& environment, const std::string& job,
                      const std::string& outputPath) {
  std::vector<char*> variables;
  for (const std::string& variable : environment)
    variables.push_back(const_cast<char*>(variable.c_str()));
  variables.push_back(nullptr);
  return Launch(job, outputPath, {}, false, variables.data());
}

std::optional<int> WaitForLauncher(pid_t pid, std::chrono::milliseconds limit) {
  if (!ProcessEnd(pid).AwaitUntil(steady_clock::now() + limit)) {
    KillAndReap(pid);
    return std::nullopt;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
}

bool KillLauncherWhen(pid_t pid, const std::function<bool()>& due,
                      std::chrono::milliseconds limit) {
  const ProcessEnd end(pid);
  const auto deadline = steady_clock::now() + limit;
  while (!end.AwaitUntil(steady_clock::now() + 100us)) {
    const bool late = steady_clock::now() > deadline;
    if (late || due()) {
      KillAndReap(pid);
      return !late;
    }
  }
  waitpid(pid, nullptr, 0);
  return false;
}

bool KillLauncherAt(pid_t pid, steady_clock::time_point due) {
  if (ProcessEnd(pid).AwaitUntil(due)) {
    waitpid(pid, nullptr, 0);
    return false;
  }
  KillAndReap(pid);
  return true;
}

}  // namespace qv::test
