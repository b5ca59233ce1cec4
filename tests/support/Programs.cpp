#include "tests/support/Programs.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

extern char** environ;

namespace qv::test {

int RunProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgramWithInput(std::vector<std::string> arguments, const std::string& input,
                        std::string& output) {
  // The input waits in a memory file, so a program that never reads it cannot block us.
  const int inputFd = memfd_create("input", MFD_CLOEXEC);
  int fromChild[2];
  if (inputFd < 0) return -1;
  if (write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
      lseek(inputFd, 0, SEEK_SET) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    close(inputFd);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(inputFd);
  close(fromChild[1]);
  char chunk[4096];
  for (ssize_t n; (n = read(fromChild[0], chunk, sizeof chunk)) > 0;) output.append(chunk, n);
  close(fromChild[0]);
  if (!started) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ToolOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
  }
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

bool HasProgram(const std::string& name) {
  // Asked before every server a test starts: the shell looks once for each
  // name on each PATH.
  static std::mutex mutex;
  static std::map<std::string, bool> found;
  const char* path = std::getenv("PATH");
  const std::string key = name + '\0' + (path ? path : "");
  const std::lock_guard lock(mutex);
  const auto known = found.find(key);
  if (known != found.end()) return known->second;
  return found[key] = !ToolOutput("command -v '" + name + "' 2>/dev/null").empty();
}

int RunWithPrivateMounts(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(kNoMountNamespace);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace qv::test
