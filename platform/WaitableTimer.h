// A waitable timer that resets when a wait takes its signal. Times are in
// 100-nanosecond units; absolute due times are UTC FILETIME values (since
// 1601) and follow the wall clock, relative ones run on a clock that the wall
// clock's changes do not move. Belongs to one thread, like the wait set that
// holds it.
#pragma once

#include <cstdint>

#include "platform/Waitable.h"

namespace qv {

class WaitableTimer final : public Waitable {
 public:
  // Starts not set. Throws std::system_error when the system refuses.
  WaitableTimer();
  ~WaitableTimer() override;

  // Setting replaces the earlier due time and drops a pending signal. A
  // period of 0 fires once.
  bool SetRelative(uint64_t delay, uint64_t period = 0);
  bool SetAbsolute(uint64_t dueFileTime, uint64_t period = 0);
  // Stops the timer and drops a pending signal.
  void Cancel();

  int WaitFd() const override { return poller_; }
  // A change of the wall clock signals a timer set to an absolute time too,
  // so its owner can look at the time again; the timer stays set.
  bool ClaimSignal() override;

 private:
  void CloseAll();

  int monotonic_ = -1;
  int wallClock_ = -1;
  int poller_ = -1;  // ready when either clock's timer is
};

}  // namespace qv
