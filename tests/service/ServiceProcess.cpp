/*
 * Gives the tests the receiving end of a Unix datagram socket and a bounded wait for a child
 * process. Each Next call takes one datagram, so messages stay separate.
 */
#include "tests/service/ServiceProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace qv::test {

using namespace std::chrono_literals;

// A failed bind doesn't throw; it only leaves bound_ false, so check IsBound before relying on
// Next.
NotifySocket::NotifySocket(const std::string& path) {
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

NotifySocket::~NotifySocket() { close(fd_); }

std::string NotifySocket::Next() {
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, 20000) != 1) return {};
  char text[512];
  const ssize_t got = recv(fd_, text, sizeof text, 0);
  return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
}

int WaitForExit(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + 40s;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // SIGKILL can't be ignored, so this blocking wait ends and reaps the child.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  // Death by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qv::test
