#include "tests/app/LauncherProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace qv::test {

using namespace std::chrono_literals;

pid_t StartLauncher(const std::string& job, const std::string& outputPath,
                    const std::function<void()>& inChild, bool showMessages) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  if (inChild) inChild();
  const char* program = QUELVAR_STAGE_DIR "/bin/quelvar";
  if (showMessages)
    execl(program, program, "-e", "-l", "-s", job.c_str(), static_cast<char*>(nullptr));
  else
    execl(program, program, "-e", "-m", "-l", "-s", job.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

std::optional<int> WaitForLauncher(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + limit;;) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(1ms);
  }
}

bool KillLauncherWhen(pid_t pid, const std::function<bool()>& due,
                      std::chrono::milliseconds limit) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const bool late = std::chrono::steady_clock::now() > deadline;
    if (late || due()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return !late;
    }
    std::this_thread::sleep_for(100us);
  }
  return false;
}

}  // namespace qv::test
