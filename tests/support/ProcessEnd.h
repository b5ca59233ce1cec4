// The end of a child process, waited for with a limit: a descriptor that
// becomes readable once the process has ended, so a wait sleeps until then
// instead of asking again and again (on a small machine the asking takes the
// cores the child runs on).
#pragma once

#include <sys/types.h>

#include <chrono>

namespace qv::test {

class ProcessEnd {
 public:
  explicit ProcessEnd(pid_t pid);
  ~ProcessEnd();
  ProcessEnd(const ProcessEnd&) = delete;
  ProcessEnd& operator=(const ProcessEnd&) = delete;

  // True once the process has ended; false when `until` came first.
  bool AwaitUntil(std::chrono::steady_clock::time_point until) const;

 private:
  int fd_;
};

}  // namespace qv::test
