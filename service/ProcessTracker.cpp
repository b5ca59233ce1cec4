/*
 * Waits on one thread for tracked child processes to end, then reaps them and closes their
 * descriptors. AddProcess and Run share tracked_ under lock_, and wake_ makes the thread rebuild
 * its poll list after an addition or a stop.
 */
#include "service/ProcessTracker.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

// thread_ is the last member declared, so the others exist before Run uses them.
ProcessTracker::ProcessTracker() : thread_([this] { Run(); }) {}

ProcessTracker::~ProcessTracker() {
  stopping_ = true;
  wake_.Set();
  thread_.join();
  for (const Tracked& process : tracked_) close(process.pidfd);
}

bool ProcessTracker::AddProcess(pid_t pid, int pidfd) {
  {
    std::lock_guard hold(lock_);
    if (tracked_.size() < kMaxProcesses) {
      tracked_.push_back({pid, pidfd});
      wake_.Set();
      return true;
    }
  }
  // Untracked, but no zombie is left behind.
  std::thread([pidfd] {
    siginfo_t info{};
    while (waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) != 0 && errno == EINTR) {
    }
    close(pidfd);
  }).detach();
  return false;
}

size_t ProcessTracker::Count() {
  std::lock_guard hold(lock_);
  return tracked_.size();
}

void ProcessTracker::Run() {
  std::vector<pollfd> waits;
  while (!stopping_) {
    {
      std::lock_guard hold(lock_);
      // Entry 0 is the wake event; the processes follow from 1.
      waits.assign(1, {wake_.WaitFd(), POLLIN, 0});
      for (const Tracked& process : tracked_) waits.push_back({process.pidfd, POLLIN, 0});
    }
    if (poll(waits.data(), waits.size(), -1) < 0) continue;
    if (waits[0].revents) wake_.ClaimSignal();
    std::lock_guard hold(lock_);
    for (size_t at = 1; at < waits.size(); ++at) {
      if (!waits[at].revents) continue;
      const int pidfd = waits[at].fd;
      siginfo_t info{};
      // WNOHANG keeps this from blocking while lock_ is held.
      waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG);
      std::erase_if(tracked_, [&](const Tracked& process) { return process.pidfd == pidfd; });
      close(pidfd);
    }
  }
}

}  // namespace qv
