// Keeps a process descriptor of every application the service started until
// the process ends, and reaps it then; at most 63 at a time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Event.h"

namespace qv {

class ProcessTracker {
 public:
  static constexpr size_t kMaxProcesses = 63;

  ProcessTracker();
  // Stops watching; the processes go on running and are reaped by whoever
  // inherits them.
  ~ProcessTracker();

  // Takes the child and its descriptor; false when 63 are tracked already,
  // and then the child is still reaped when it ends.
  bool AddProcess(pid_t pid, int pidfd);
  size_t Count();

 private:
  struct Tracked {
    pid_t pid;
    int pidfd;
  };
  void Run();

  std::mutex lock_;
  std::vector<Tracked> tracked_;
  std::atomic<bool> stopping_{false};
  Event wake_{EventReset::kAuto};
  std::thread thread_;
};

}  // namespace qv
