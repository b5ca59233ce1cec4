/*
 * Runs the launcher as a child process and reaps it, whether it ends by itself, overruns a limit
 * or is killed on purpose. Each start returns a process id to be handed to just one of the waiting
 * or killing functions: after that the id is used up. The waiting rests on ProcessEnd, which sees
 * the end without reaping, so the exit status is still there for waitpid.
 */
#include "tests/app/LauncherProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/ProcessEnd.h"

namespace qv::test {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

namespace {

// Kills the process unless it has ended, and reaps it.
int KillAndReap(pid_t pid) {
  // A child that has just ended keeps its id until waitpid reaps it, so the signal cannot hit
  // another process.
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
  // Reached only when the exec fails; _exit skips the exit handlers inherited from the test
  // process.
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
    // The end of the process is checked first, about every 100 microseconds. Past the deadline due
    // is not asked any more, and the kill counts as a failure.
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
