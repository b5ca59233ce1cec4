// SIGTERM, SIGHUP and SIGINT as a handle of the message loop's wait set: the
// signals are blocked for the whole process and read from a signalfd, so the
// application ends through its own shutdown rather than being killed.
#pragma once

#include "platform/Waitable.h"

namespace qv {

class TerminationSignals final : public Waitable {
 public:
  // Blocks the signals in the calling thread, which threads started later
  // inherit: call it before any other thread exists. Throws
  // std::system_error when the system refuses the descriptor.
  TerminationSignals();
  ~TerminationSignals() override;

  int WaitFd() const override { return fd_; }
  // Takes one pending signal; false when there was none.
  bool ClaimSignal() override;
  // The signal the last claim took; 0 before any.
  int LastSignal() const { return last_; }

 private:
  int fd_ = -1;
  int last_ = 0;
};

}  // namespace qv
