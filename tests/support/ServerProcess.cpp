/*
 * Starts a helper program, reads the first line it writes through a pipe, and ends the program
 * when its handle goes. The constructor blocks until that line is complete, the program ends or
 * the time is up; a failure shows as an empty line. The bus and the display build on this: they
 * look for their program first, start it, and point environment variables at the address from its
 * first line only once it runs.
 */
#include "tests/support/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Programs.h"

extern char** environ;

namespace qv::test {

ServerProcess::ServerProcess(std::vector<std::string> arguments, std::chrono::milliseconds wait) {
  int fds[2];
  // Both ends close on exec, so the program keeps only the descriptor that the duplication below
  // hands it.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  bool toDescriptor = false;
  for (std::string& argument : arguments)
    if (argument == "{fd}") {
      // If the write end is descriptor 6, "-displayfd {fd}" becomes "-displayfd 6"; the number
      // holds in the program because 6 is then duplicated onto itself.
      argument = std::to_string(fds[1]);
      toDescriptor = true;
    }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A descriptor duplicated onto itself loses its close-on-exec flag.
  posix_spawn_file_actions_adddup2(&actions, fds[1], toDescriptor ? fds[1] : STDOUT_FILENO);
  // Their complaints (dbus-daemon cannot raise its descriptor limit) are no
  // part of the test's output.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process kept its own write end, the pipe would never report its end, and a program
  // that exits early would cost the whole wait.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return;
  }
  // Set before the line arrives, so that the destructor also ends a program that stayed silent.
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string line;
  for (char c = 0; line.find('\n') == std::string::npos;) {
    // Worked out anew for each byte, so slow output cannot stretch the wait: 59.5 s into 60, poll
    // gets at most 500 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    if (read(fds[0], &c, 1) != 1) break;
    line += c;
  }
  close(fds[0]);
  // A line cut off before its newline is dropped, so half an address is never used.
  if (const size_t end = line.find('\n'); end != std::string::npos)
    firstLine_ = line.substr(0, end);
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

PrivateBus::PrivateBus(bool alsoSystem) {
  if (!HasProgram("dbus-daemon")) return;
  daemon_ = std::make_unique<ServerProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--print-address", "--address=unix:path=" + scratch_ / "bus"});
  if (!daemon_->IsRunning()) return;
  address_ = daemon_->FirstLine();
  // Members go in reverse order of declaration: the variables first, then the daemon, and the
  // folder with its socket last.
  variables_.push_back(std::make_unique<ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", address_));
  if (alsoSystem)
    variables_.push_back(std::make_unique<ScopedEnvironment>("DBUS_SYSTEM_BUS_ADDRESS", address_));
}

std::string PrivateBus::SkipReason() const {
  if (IsRunning()) return {};
  return daemon_ ? "dbus-daemon did not start" : "dbus-daemon is not installed";
}

VirtualDisplay::VirtualDisplay() {
  if (!HasProgram("Xvfb")) return;
  // Without -noreset the server resets when its last client leaves and
  // refuses the clients that connect meanwhile.
  server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
      "Xvfb", "-displayfd", "{fd}", "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
  if (!server_->IsRunning()) return;
  // Xvfb writes the bare number: "99" gives the display ":99".
  name_ = ":" + server_->FirstLine();
  display_ = std::make_unique<ScopedEnvironment>("DISPLAY", name_);
}

std::string VirtualDisplay::SkipReason() const {
  if (IsRunning()) return {};
  return server_ ? "Xvfb could not start a display" : "Xvfb is not installed";
}

}  // namespace qv::test
