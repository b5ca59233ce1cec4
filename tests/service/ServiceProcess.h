// The service program run as the service manager runs it: told of its state
// over a notify socket of the test's, stopped by SIGTERM.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv::test {

// The socket the service manager listens on for a service's state.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path);
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  bool IsBound() const { return bound_; }
  // The next message, waiting at most 20 seconds; empty when none came.
  std::string Next();

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// The exit code, or -1 when the process did not end within 40 seconds (it is
// killed then).
int WaitForExit(pid_t pid);

}  // namespace qv::test
