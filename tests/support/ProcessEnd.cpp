/*
 * Opens a descriptor for a process and polls it against a deadline on the steady clock.
 */
#include "tests/support/ProcessEnd.h"

#include <poll.h>
#include <sys/pidfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace qv::test {

using std::chrono::steady_clock;

ProcessEnd::ProcessEnd(pid_t pid) : fd_(pidfd_open(pid, 0)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "pidfd_open");
}

ProcessEnd::~ProcessEnd() { close(fd_); }

bool ProcessEnd::AwaitUntil(steady_clock::time_point until) const {
  for (;;) {
    const auto left = std::max(until - steady_clock::now(), steady_clock::duration::zero());
    // Rounding down leaves a nanosecond part below one second, as ppoll demands: 2.3 s becomes {2,
    // 300000000}. A deadline already past becomes {0, 0}, which still checks once.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
    const timespec timeout{seconds.count(), std::chrono::nanoseconds(left - seconds).count()};
    pollfd ended{fd_, POLLIN, 0};
    const int ready = ppoll(&ended, 1, &timeout, nullptr);
    if (ready > 0) return true;
    if (ready == 0) return false;
    // After a signal the loop works out the remaining time anew, so interruptions do not lengthen
    // the wait.
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "ppoll");
  }
}

}  // namespace qv::test
