#include "tests/support/Programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "tests/support/ProcessEnd.h"

extern char** environ;

namespace qv::test {

namespace {

using std::chrono::steady_clock;

// The program in a process group of its own, so that what it starts ends
// with it when it has to be killed; false when it could not start.
bool SpawnInOwnGroup(std::vector<std::string>& arguments,
                     const posix_spawn_file_actions_t* actions, pid_t& pid) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const bool started =
      posix_spawnp(&pid, argv[0], actions, &attributes, argv.data(), environ) == 0;
  posix_spawnattr_destroy(&attributes);
  return started;
}

std::string CommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
  return line;
}

// The program's exit status once it ended before `until`; -1 when it ended
// by a signal. Past `until` it and its process group are killed, and the
// test fails naming it.
int AwaitExit(pid_t pid, const std::vector<std::string>& arguments,
              steady_clock::time_point until, std::chrono::seconds limit) {
  if (!ProcessEnd(pid).AwaitUntil(until)) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "\"" << CommandLine(arguments) << "\" did not end within " << limit.count()
                  << " s and was killed";
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads each pipe into its text until all have closed or the time is up,
// whatever holds them open; closes them.
void ReadUntilClosed(std::vector<std::pair<int, std::string*>> pipes,
                     steady_clock::time_point until) {
  char chunk[4096];
  while (!pipes.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady_clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> readable;
    for (const auto& [fd, text] : pipes) readable.push_back({fd, POLLIN, 0});
    const int ready = poll(readable.data(), readable.size(), static_cast<int>(left.count()));
    if (ready == 0 || (ready < 0 && errno != EINTR)) break;
    if (ready < 0) continue;
    for (size_t i = readable.size(); i-- > 0;) {
      if (readable[i].revents == 0) continue;
      const ssize_t n = read(pipes[i].first, chunk, sizeof chunk);
      if (n > 0) {
        pipes[i].second->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(pipes[i].first);
        pipes.erase(pipes.begin() + static_cast<ptrdiff_t>(i));
      }
    }
  }
  for (const auto& [fd, text] : pipes) close(fd);
}

// The program with `input` as its standard input, its standard output into
// `output` and its standard error into `errors`, or into `output` too
// without it.
int RunCapturing(std::vector<std::string> arguments, const std::string& input,
                 std::string& output, std::string* errors, std::chrono::seconds limit) {
  const auto until = steady_clock::now() + limit;
  // The input waits in a memory file, so a program that never reads it cannot block us.
  const int inputFd = memfd_create("input", MFD_CLOEXEC);
  if (inputFd < 0) return -1;
  int fromOutput[2] = {-1, -1}, fromErrors[2] = {-1, -1};
  if (write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
      lseek(inputFd, 0, SEEK_SET) != 0 || pipe2(fromOutput, O_CLOEXEC) != 0 ||
      (errors && pipe2(fromErrors, O_CLOEXEC) != 0)) {
    for (const int fd : {inputFd, fromOutput[0], fromOutput[1]})
      if (fd >= 0) close(fd);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromOutput[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors ? fromErrors[1] : fromOutput[1],
                                   STDERR_FILENO);
  pid_t pid;
  const bool started = SpawnInOwnGroup(arguments, &actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  for (const int fd : {inputFd, fromOutput[1], fromErrors[1]})
    if (fd >= 0) close(fd);
  std::vector<std::pair<int, std::string*>> pipes{{fromOutput[0], &output}};
  if (errors) pipes.emplace_back(fromErrors[0], errors);
  if (!started) {
    for (const auto& [fd, text] : pipes) close(fd);
    return -1;
  }
  ReadUntilClosed(std::move(pipes), until);
  return AwaitExit(pid, arguments, until, limit);
}

}  // namespace

int RunProgram(std::vector<std::string> arguments, std::chrono::seconds limit) {
  const auto until = steady_clock::now() + limit;
  pid_t pid;
  if (!SpawnInOwnGroup(arguments, nullptr, pid)) return -1;
  return AwaitExit(pid, arguments, until, limit);
}

int RunProgramWithInput(std::vector<std::string> arguments, const std::string& input,
                        std::string& output, std::chrono::seconds limit) {
  return RunCapturing(std::move(arguments), input, output, nullptr, limit);
}

int RunProgramApart(std::vector<std::string> arguments, std::string& output, std::string& errors,
                    std::chrono::seconds limit) {
  return RunCapturing(std::move(arguments), "", output, &errors, limit);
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
